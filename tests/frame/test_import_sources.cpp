// The import road of every source kind, in-process, with the test reader behind the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "common/code_page.h"
#include "frame/throw_code.h"
#include "model/writer/sized_output.h"
#include "host/filter_params_builder.h"
#include "host/sources.h"
#include "com_apartment.h"
#include "fake_host_object.h"
#include "test_reader.h"

namespace {

// The alphabet repeats every 26 bytes, so a piece taken from the wrong place shows: byte 300 is
// 'o' because 300 % 26 is 14. Only a shift by a multiple of 26 would go unseen.
std::string content(DWORD size) {
    std::string text(size, '\0');
    for (DWORD i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// A free block goes through the counts 0, 1, 0 and gives false; a lock left behind makes it 1, 2,
// 1 and gives true. False also comes back when the block cannot be locked at all, so tests check
// GlobalSize beside it.
bool stillLocked(HGLOBAL block) {
    // One lock of our own: unlocking it reports whether another lock remains.
    if (!GlobalLock(block)) return false;
    return GlobalUnlock(block) != FALSE;
}

class ImportSources : public ::testing::Test {
  protected:
    // Injected failures outlast the test that set them, so they are cleared on both sides of each
    // test.
    void SetUp() override { qdFailReset(); }
    void TearDown() override {
        qdFailReset();
        // Frees whatever block the last import left. A test that frees the block itself has to set
        // result to null or import into it again, or it would be freed twice.
        if (result) GlobalFree(result);
    }

    // The outcome goes to the fixture's result and used, so a test that imports more than once has
    // to set their start values again where it checks them.
    FilterResult import(HGLOBAL xml, HANDLE file, const BYTE* bytes, FilterParams* params) {
        return filter.importDocument(xml, file, bytes, &result, params, &used);
    }

    ReaderLog log;
    TestFilter filter{log};
    // Not a real handle, only a value other than null, so a failed import that clears it can be
    // told from one that never touched it. The start value of used serves the same end.
    HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
    DWORD used = 0xDEAD;
};

struct MemoryCase {
    const char* name;
    enum Kind { Global, File, Bytes } kind;
    DWORD size;
    // The cap from the parameter record, where 0 means no cap. A bare pointer carries no length,
    // so the byte cases always state one.
    DWORD byteCount;
    DWORD position;  // file sources only
    // How many bytes the reader says it loaded at most; 0xFFFFFFFF sets no limit.
    DWORD loadAtMost;
    // The smaller of the bytes left after the position and the cap: 1000 bytes from position 300
    // leave 700, and a cap of 200 makes that 200. A cap of 5000 on 100 bytes changes nothing.
    DWORD offered;  // from the position on
    // The smaller of offered and loadAtMost: with 600 bytes offered and 500 loaded the caller is
    // told 500.
    DWORD used;
};

const MemoryCase memoryCases[] = {
    {"global, whole", MemoryCase::Global, 1000, 0, 0, 0xFFFFFFFF, 1000, 1000},
    {"global, capped", MemoryCase::Global, 1000, 600, 0, 0xFFFFFFFF, 600, 600},
    {"global, capped, loaded fewer", MemoryCase::Global, 1000, 600, 0, 500, 600, 500},
    {"global, cap above size", MemoryCase::Global, 100, 5000, 0, 0xFFFFFFFF, 100, 100},
    {"global, one byte", MemoryCase::Global, 1, 0, 0, 0xFFFFFFFF, 1, 1},
    {"file, whole", MemoryCase::File, 1000, 0, 0, 0xFFFFFFFF, 1000, 1000},
    {"file, from position", MemoryCase::File, 1000, 0, 300, 0xFFFFFFFF, 700, 700},
    {"file, from position, capped", MemoryCase::File, 1000, 200, 300, 0xFFFFFFFF, 200, 200},
    {"file, last byte", MemoryCase::File, 1000, 0, 999, 0xFFFFFFFF, 1, 1},
    {"file, loaded fewer", MemoryCase::File, 1000, 0, 300, 100, 700, 100},
    {"bytes", MemoryCase::Bytes, 1000, 1000, 0, 0xFFFFFFFF, 1000, 1000},
    {"bytes, shorter count", MemoryCase::Bytes, 1000, 10, 0, 0xFFFFFFFF, 10, 10},
};

TEST_F(ImportSources, MemorySourcesOfferTheirBytesWithinTheCap) {
    for (const MemoryCase& c : memoryCases) {
        SCOPED_TRACE(c.name);
        // One log serves all cases, so it starts afresh and shows only what this case did.
        log = ReaderLog{};
        log.loadAtMost = c.loadAtMost;
        const std::string text = content(c.size);
        FilterParams params = FilterParamsBuilder().byteCount(c.byteCount).build();
        used = 0xDEAD;
        FilterResult code = ResultFailed;
        if (c.kind == MemoryCase::Global) {
            // The block is gone at the end of this branch, so the checks on its size and locks
            // have to stand inside it. The file below is handled the same way.
            GlobalBlock block = makeGlobalSource(text);
            code = import(block.get(), INVALID_HANDLE_VALUE, nullptr, &params);
            EXPECT_EQ(GlobalSize(block.get()), c.size) << "the block stays the caller's";
            EXPECT_FALSE(stillLocked(block.get()));
        } else if (c.kind == MemoryCase::File) {
            FileSource file(text);
            file.seek(c.position);
            code = import(nullptr, file.handle(), nullptr, &params);
            // The position follows the bytes read and not the bytes loaded. In the last file case
            // the reader loads 100 of 700, used is 100, and the position is still 300 + 700 =
            // 1000.
            EXPECT_EQ(file.position(), c.position + c.offered) << "the position stays after the bytes read";
        } else {
            code = import(nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>(text.data()), &params);
        }
        ASSERT_EQ(code, ResultOk);
        EXPECT_TRUE(log.fromBuffer);
        EXPECT_EQ(log.offered, c.offered);
        EXPECT_EQ(log.seenBytes, text.substr(c.position, c.offered));
        EXPECT_EQ(used, c.used);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(log.params, &params) << "the reader works on the caller's record";
        // The next import overwrites the handle, so the block is freed now; null then keeps
        // TearDown from freeing it again after the last case.
        GlobalFree(result);
        result = nullptr;
    }
}

TEST_F(ImportSources, ResultBlockIsANewMovableBlockHoldingTheStream) {
    const std::string text = content(50);
    FilterParams params = FilterParamsBuilder().byteCount(50).build();
    ASSERT_EQ(import(nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>(text.data()), &params),
              ResultOk);
    ASSERT_NE(result, nullptr);
    // Writes the document kept in the log a second time to get the expected bytes, so the test
    // holds whatever the stream format looks like.
    const std::string expected = writtenStream(*log.document);
    // The block has exactly the stream's length, with no spare bytes from growing, so a host can
    // take its size as the document's size.
    EXPECT_EQ(GlobalSize(result), expected.size());
    EXPECT_EQ(readGlobal(result), expected);
    void* data = GlobalLock(result);
    // For a fixed block the handle and the data address are the same, so a difference shows that
    // the block is movable.
    EXPECT_NE(data, static_cast<void*>(result)) << "movable: the handle is not the data";
    GlobalUnlock(result);
}

TEST_F(ImportSources, PathWinsOverEveryOtherSourceAndIsReadByTheReader) {
    const WCHAR path[] = u"Z:\\docs\\report.xml";
    GlobalBlock block = makeGlobalSource("<a/>");
    FileSource file("<b/>");
    const BYTE bytes[] = {'<', 'c', '/', '>'};
    // All four kinds of source are offered in one call, each usable by itself, so the outcome
    // depends on their ranking alone.
    FilterParams params = FilterParamsBuilder().sourcePath(path).byteCount(4).build();
    ASSERT_EQ(import(block.get(), file.handle(), bytes, &params), ResultOk);
    EXPECT_FALSE(log.fromBuffer);
    // The pointer is not null although no buffer was read. fromBuffer and the offered count of 0
    // tell the reader not to take it as content.
    EXPECT_NE(log.bytes, nullptr);
    EXPECT_EQ(log.offered, 0u);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(log.name, "Z:\\docs\\");
    EXPECT_EQ(file.position(), 0u) << "the file is not touched";
}

TEST_F(ImportSources, GlobalBlockWinsOverFileAndBytes) {
    // The three sources have 4, 5 and 6 bytes and different names, so the text seen tells which
    // one was used. The cap of 6 is above the block's size and cuts nothing.
    GlobalBlock block = makeGlobalSource("<a/>");
    FileSource file("<bb/>");
    const BYTE bytes[] = {'<', 'c', 'c', 'c', '/', '>'};
    FilterParams params = FilterParamsBuilder().byteCount(6).build();
    ASSERT_EQ(import(block.get(), file.handle(), bytes, &params), ResultOk);
    EXPECT_EQ(log.seenBytes, "<a/>");
    EXPECT_EQ(file.position(), 0u);
}

TEST_F(ImportSources, ReaderFailuresBecomeResultCodesAndLeaveNoBlock) {
    struct Case {
        const char* name;
        std::function<void(FilterParams*)> action;
        FilterResult expected;
    };
    // A code thrown on purpose reaches the caller unchanged, while a plain C++ exception or a
    // raised system exception becomes ResultFailed. Each action runs inside the reader, in the
    // middle of the import.
    const Case cases[] = {
        {"parse error", [](FilterParams*) { throwCode(ResultParseError); }, ResultParseError},
        {"out of memory", [](FilterParams*) { throwCode(ResultNoMemory); }, ResultNoMemory},
        {"standard exception", [](FilterParams*) { throw std::runtime_error("x"); }, ResultFailed},
        {"raised access violation", [](FilterParams*) { RaiseException(0xC0000005u, 0, 0, nullptr); },
         ResultFailed},
        {"raised unknown code", [](FilterParams*) { RaiseException(0xE0000001u, 0, 0, nullptr); },
         ResultFailed},
    };
    for (const Case& c : cases) {
        log = ReaderLog{};
        log.action = c.action;
        FilterParams params = FilterParamsBuilder().byteCount(4).build();
        result = reinterpret_cast<HGLOBAL>(0x1);
        used = 0xDEAD;
        EXPECT_EQ(import(nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>("<a/>"), &params),
                  c.expected)
            << c.name;
        EXPECT_EQ(result, nullptr) << c.name;
        // used is written only by a call that succeeds, so the caller's old value survives each of
        // these failures.
        EXPECT_EQ(used, 0xDEADu) << c.name;
    }
}

TEST_F(ImportSources, GlobalSourceIsUnlockedAndKeptOnEveryWayOut) {
    struct Case {
        const char* name;
        std::function<void(FilterParams*)> action;
        bool resultBlockFails;
        FilterResult expected;
    };
    const Case cases[] = {
        {"success", nullptr, false, ResultOk},
        {"reader raises a code", [](FilterParams*) { throwCode(ResultParseError); }, false, ResultParseError},
        {"reader throws", [](FilterParams*) { throw std::runtime_error("x"); }, false, ResultFailed},
        {"result block cannot be made", nullptr, true, ResultNoMemory},
    };
    for (const Case& c : cases) {
        // Each round starts without a pending failure, so making its own source block cannot fail.
        qdFailReset();
        log = ReaderLog{};
        log.action = c.action;
        GlobalBlock block = makeGlobalSource("<a/>");
        // Armed only after the source block exists. That block needs a global allocation too and
        // would otherwise use up the failure meant for the result.
        if (c.resultBlockFails) qdFailAfter(QD_FAIL_GLOBAL_ALLOC, 1);
        result = reinterpret_cast<HGLOBAL>(0x1);
        EXPECT_EQ(import(block.get(), INVALID_HANDLE_VALUE, nullptr, nullptr), c.expected) << c.name;
        // Disarmed before the checks, since they work on global blocks themselves.
        qdFailReset();
        // The four bytes of <a/> are still there; a freed block would report a size of 0.
        EXPECT_EQ(GlobalSize(block.get()), 4u) << c.name << ": the source stays the caller's";
        EXPECT_FALSE(stillLocked(block.get())) << c.name;
        if (result) GlobalFree(result);
        result = nullptr;
    }
}

TEST_F(ImportSources, ResultBlockThatCannotBeMadeGivesNoMemory) {
    // The two points fail at different stages: the first leaves no block at all, the second leaves
    // a block that was made but cannot be locked and has to be freed by the import.
    for (QdFailPoint point : {QD_FAIL_GLOBAL_ALLOC, QD_FAIL_GLOBAL_LOCK}) {
        // Taken before the call and compared afterwards, because other blocks may be alive and the
        // count need not be 0.
        const LONGLONG blocks = qdCounterGet(QD_COUNT_GLOBAL_BLOCKS);
        qdFailAfter(point, 1);
        FilterParams params = FilterParamsBuilder().byteCount(4).build();
        used = 0xDEAD;
        EXPECT_EQ(import(nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>("<a/>"), &params),
                  ResultNoMemory);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(used, 0xDEADu);
        EXPECT_EQ(log.generateCalls, 1) << "the conversion ran; only the hand-over failed";
        EXPECT_EQ(qdCounterGet(QD_COUNT_GLOBAL_BLOCKS), blocks) << "a block that does not lock is freed";
        // The log is kept for both rounds, so the counter goes back to 0 for the second to expect
        // 1 again.
        log.generateCalls = 0;
    }
}

TEST_F(ImportSources, WithoutARecordTheReaderGetsAnEmptyOneWhoseLocationIsFreed) {
    HGLOBAL location = nullptr;
    // A failed ASSERT in here leaves only the lambda, not the test. The later check that location
    // is set catches that case.
    log.action = [&location](FilterParams* params) {
        ASSERT_NE(params, nullptr);
        FilterParams empty{};
        // Every byte has to be zero, so nothing from an earlier call or from the stack reaches the
        // reader.
        EXPECT_EQ(std::memcmp(params, &empty, sizeof empty), 0);
        location = GlobalAlloc(GMEM_FIXED, 8);
        // With a record of its own the caller would receive this handle and free it. Here the
        // record belongs to the import, so the import has to free what the reader put in it.
        params->stylesheetLocation = location;
    };
    GlobalBlock block = makeGlobalSource(content(1000));
    ASSERT_EQ(import(block.get(), INVALID_HANDLE_VALUE, nullptr, nullptr), ResultOk);
    EXPECT_EQ(log.offered, 1000u) << "no cap without a record";
    ASSERT_NE(location, nullptr);
    // GlobalSize gives 0 for a handle that is no longer valid, which is how the test sees the
    // block was freed.
    EXPECT_EQ(GlobalSize(location), 0u) << "the location nobody receives is freed";
}

// Both imports run on one filter object. The path kept from the first call must not name the
// folder of the second, which falls back to the current directory.
TEST_F(ImportSources, ACallWithoutRecordDoesNotUseTheLastCallsPath) {
    const WCHAR path[] = u"Z:\\docs\\report.xml";
    FilterParams params = FilterParamsBuilder().sourcePath(path).build();
    ASSERT_EQ(import(nullptr, INVALID_HANDLE_VALUE, nullptr, &params), ResultOk);
    EXPECT_EQ(log.name, "Z:\\docs\\");
    // The second import stores its own handle in result, so the first block has to be freed before
    // that.
    GlobalFree(result);
    GlobalBlock block = makeGlobalSource("<a/>");
    ASSERT_EQ(import(block.get(), INVALID_HANDLE_VALUE, nullptr, nullptr), ResultOk);
    EXPECT_EQ(log.name, currentDirectory());
}

}  // namespace

namespace {

TEST_F(ImportSources, HostObjectThatIsNotADomDocumentFails) {
    struct Case {
        const char* name;
        HRESULT answer;
        bool giveNull;
    };
    // The last case answers S_OK but gives no pointer, so checking the HRESULT alone is not enough
    // to tell a document from another object.
    const Case cases[] = {
        {"no such interface", E_NOINTERFACE, false},
        {"query fails", E_FAIL, false},
        {"query succeeds without a pointer", S_OK, true},
    };
    for (const Case& c : cases) {
        FakeHostObject object(c.answer, c.giveNull);
        // A usable block is offered as well. The import must still fail and not move on to it:
        // only an empty DOM document gives way to the next source, not an object of the wrong
        // kind.
        GlobalBlock block = makeGlobalSource("<a/>");
        FilterParams params = FilterParamsBuilder().hostDocument(&object).build();
        result = reinterpret_cast<HGLOBAL>(0x1);
        used = 0xDEAD;
        EXPECT_EQ(import(block.get(), INVALID_HANDLE_VALUE, nullptr, &params), ResultFailed) << c.name;
        EXPECT_EQ(result, nullptr) << c.name;
        EXPECT_EQ(used, 0xDEADu) << c.name;
        EXPECT_EQ(object.queries, 1) << c.name;
        // The object starts with one reference, the host's. The queries here hand out no pointer,
        // so nothing was added and there is nothing to release.
        EXPECT_EQ(object.references, 1) << c.name << ": the host's reference is neither taken nor released";
        EXPECT_EQ(log.generateCalls, 0) << c.name;
    }
}

}  // namespace

namespace {

TEST_F(ImportSources, HostDocumentWithContentIsImportedAsItStands) {
    // Declared before the document because locals are destroyed in reverse order: the document is
    // released first and COM is shut down after it.
    ComApartment apartment;
    _com_ptr_t<IXMLDOMDocument> document = makeHostDocument(u"<doc><p>text</p></doc>");
    GlobalBlock block = makeGlobalSource("<other/>");
    FilterParams params = FilterParamsBuilder().hostDocument(document).build();
    ASSERT_EQ(import(block.get(), INVALID_HANDLE_VALUE, nullptr, &params), ResultOk);
    EXPECT_FALSE(log.fromBuffer);
    EXPECT_NE(log.bytes, nullptr);
    // A document that is already loaded has no bytes to offer, so used comes back as 0, as it does
    // for a path. The block beside it is not read.
    EXPECT_EQ(log.offered, 0u);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(log.params, &params);
}

TEST_F(ImportSources, EmptyHostDocumentLetsTheNextSourceBeImported) {
    ComApartment apartment;
    _com_ptr_t<IXMLDOMDocument> document = makeHostDocument();
    GlobalBlock block = makeGlobalSource("<other/>");
    FilterParams params = FilterParamsBuilder().hostDocument(document).build();
    ASSERT_EQ(import(block.get(), INVALID_HANDLE_VALUE, nullptr, &params), ResultOk);
    EXPECT_TRUE(log.fromBuffer);
    EXPECT_EQ(log.seenBytes, "<other/>");
    // All eight bytes of <other/> were loaded, so the count comes from the block and not from the
    // host's document.
    EXPECT_EQ(used, 8u);
}

}  // namespace

namespace {

// A writer whose output fails after the document was written, as an in-memory stream does when memory
// runs out while it grows: the bytes written so far are there, but not all of them.
class FailingStreamWriter : public QDFmtWriter {
  public:
    explicit FailingStreamWriter(std::ostream& stream) : QDFmtWriter(stream), stream_(stream) {}
    // The whole document is written first and the stream is marked bad afterwards, so the bytes
    // look complete. The stream's state is what gives the failure away, as the frame does not look
    // at the value returned.
    bool visitFmtObject(FmtObject& document) override {
        QDFmtWriter::visitFmtObject(document);
        stream_.setstate(std::ios::badbit);
        return false;
    }

  private:
    std::ostream& stream_;
};

class FailingStreamFactory : public TestFactory {
  public:
    using TestFactory::TestFactory;
    // The filter asks its factory for the writer and passes in the stream it will hand over.
    // Replacing the writer here leaves the reader and the rest of the import as they are.
    std::unique_ptr<FmtVisitor> createWriter(std::ostream* stream) override {
        return std::make_unique<FailingStreamWriter>(*stream);
    }
};

class FailingStreamFilter : public XMLFilter {
  public:
    // The filter owns the factory, but the log belongs to the test and has to be declared before
    // the filter.
    explicit FailingStreamFilter(ReaderLog& log) : XMLFilter(std::make_unique<FailingStreamFactory>(log)) {}
};

TEST(ImportOutput, AStreamThatFailedIsNotHandedOverAsADocument) {
    ReaderLog log;
    FailingStreamFilter filter(log);
    FilterParams params = FilterParamsBuilder().byteCount(4).build();
    HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
    DWORD used = 0xDEAD;
    // The reader ran to its end, yet the call gives ResultNoMemory with a null result and leaves
    // used alone, as a failed allocation does.
    EXPECT_EQ(filter.importDocument(nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>("<a/>"),
                                    &result, &params, &used),
              ResultNoMemory);
    EXPECT_EQ(log.generateCalls, 1);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(used, 0xDEADu);
}

// Writers that hand the frame less than a whole document: one announces more bytes than it writes, one
// writes nothing at all.
class ShortWriter : public QDFmtWriter {
  public:
    ShortWriter(std::ostream& stream, bool announces)
        : QDFmtWriter(stream), stream_(stream), announces_(announces) {}
    // With announces set it reserves 100 bytes and writes 10, so 90 are missing. Without it
    // nothing is written and the visit still reports success. Neither way marks the stream as bad,
    // unlike the writer above.
    bool visitFmtObject(FmtObject&) override {
        if (!announces_) return true;
        // The length is announced through the stream's buffer and not through the stream, so the
        // buffer has to offer SizedOutput.
        auto* sized = dynamic_cast<SizedOutput*>(stream_.rdbuf());
        if (!sized || !sized->reserve(100)) return false;
        stream_.write("0123456789", 10);
        return stream_.good();
    }

  private:
    std::ostream& stream_;
    bool announces_;
};

class ShortWriterFactory : public TestFactory {
  public:
    // Only carries the flag from the filter to each writer it makes, so one set of classes serves
    // both cases.
    ShortWriterFactory(ReaderLog& log, bool announces) : TestFactory(log), announces_(announces) {}
    std::unique_ptr<FmtVisitor> createWriter(std::ostream* stream) override {
        return std::make_unique<ShortWriter>(*stream, announces_);
    }

  private:
    bool announces_;
};

class ShortWriterFilter : public XMLFilter {
  public:
    ShortWriterFilter(ReaderLog& log, bool announces)
        : XMLFilter(std::make_unique<ShortWriterFactory>(log, announces)) {}
};

TEST(ImportOutput, AStreamShorterThanItsAnnouncedLengthIsNotHandedOver) {
    for (const bool announces : {true, false}) {
        ReaderLog log;
        ShortWriterFilter filter(log, announces);
        const LONGLONG blocks = qdCounterGet(QD_COUNT_GLOBAL_BLOCKS);
        FilterParams params = FilterParamsBuilder().byteCount(4).build();
        HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
        // A stream that is too short gives ResultFailed, while one marked bad gives
        // ResultNoMemory. The count pointer is null here, which a failing call has to accept.
        EXPECT_EQ(filter.importDocument(nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>("<a/>"),
                                        &result, &params, nullptr),
                  ResultFailed)
            << announces;
        EXPECT_EQ(result, nullptr) << announces;
        // An unchanged number of blocks shows that a block made for the announced length was freed
        // and not leaked.
        EXPECT_EQ(qdCounterGet(QD_COUNT_GLOBAL_BLOCKS), blocks) << announces;
    }
}

}  // namespace
