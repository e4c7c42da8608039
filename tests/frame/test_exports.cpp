// The three exported functions as a host calls them: loaded through LoadLibraryA, found through
// GetProcAddress.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <sys/mman.h>

#include "host/filter_params_builder.h"
#include "host/sources.h"
#include "loaded_filter.h"
#include "protected_page.h"

namespace {

// Registered while globals are initialised, so the library is loaded before the first test and
// released after the last. The framework owns the object; it must not be deleted here.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new LoadedFilter);

class Exports : public ::testing::Test {
  protected:
    // A fault armed by one test and never reached would otherwise strike in the next, so it is
    // cleared on both sides.
    void SetUp() override { qdFailReset(); }
    void TearDown() override { qdFailReset(); }
};

// Loads the library a second time and compares addresses: a lookup by number and one by name must
// land on the same module and functions. Ordinal 8, one past the last entry, and DllMain must not
// be found.
TEST_F(Exports, OrdinalsFiveSixSevenAreTheNamedEntries) {
    FilterLibrary byOrdinal(filterLibraryPath, FilterLibrary::Lookup::ByOrdinal);
    FilterLibrary& byName = LoadedFilter::library();
    EXPECT_EQ(byOrdinal.module(), byName.module());
    EXPECT_EQ(byOrdinal.import(), byName.import());
    EXPECT_EQ(byOrdinal.exportDocument(), byName.exportDocument());
    EXPECT_EQ(byOrdinal.filterInfo(), byName.filterInfo());
    EXPECT_EQ(GetProcAddress(byName.module(), MAKEINTRESOURCEA(8)), nullptr);
    EXPECT_EQ(GetProcAddress(byName.module(), "DllMain"), nullptr);
}

TEST_F(Exports, LibraryDefinesExactlyTheThreeEntries) {
    const std::string command = std::string("nm -D --defined-only ") + filterLibraryPath;
    // pclose as the deleter ends the pipe on every way out, also after a failed check.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get())) {
        char address[64], type[8], name[400];
        // Each width is one less than its buffer to leave room for the NUL. Lines without all
        // three fields are skipped.
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) != 3) continue;
        // Version nodes are absolute symbols, not code or data of the library.
        if (std::strcmp(type, "A") == 0) continue;
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"GetFilterInfo", "QD_Export", "QD_Import"}));
}

// What the filter writes into a FilterInfo of `size` bytes.
FilterInfo expectedInfo(DWORD size) {
    // Fields not named below are expected to be zero. infoSize is the number of bytes written, not
    // the size the caller gave.
    FilterInfo info{};
    info.infoSize = size;
    info.infoValueA = 1800;
    info.infoValueB = 1800;
    info.infoFlag = 1;
    info.infoWordB = 1024;
    info.infoWordD = 47;
    return info;
}

// The filter writes the smaller of infoSize and 56 bytes, and nothing when infoSize is below 4,
// too short for the size field itself. So 100 gives 56, 55 gives 55 with the last byte cut off,
// and 3 gives 0.
TEST_F(Exports, FilterInfoWritesOnlyTheBytesTheCallerHas) {
    struct Case {
        DWORD infoSize;
        DWORD written;
    };
    const Case cases[] = {{100, 56}, {56, 56}, {57, 56}, {0xFFFFFFFF, 56}, {55, 55},
                          {20, 20},  {5, 5},   {4, 4},   {3, 0},           {0, 0}};
    for (const Case& c : cases) {
        unsigned char buffer[100];
        // The fill makes a stray write visible; all 100 bytes are compared, including those past
        // the permitted part.
        std::memset(buffer, 0xCC, sizeof buffer);
        std::memcpy(buffer, &c.infoSize, 4);
        unsigned char expected[100];
        std::memcpy(expected, buffer, sizeof expected);
        FilterInfo info = expectedInfo(c.written);
        // Overwrites the leading bytes, the caller's infoSize among them: after 100 goes in, the
        // field must read 56.
        std::memcpy(expected, &info, c.written);
        qdFilterInfo(reinterpret_cast<FilterInfo*>(buffer));
        EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0) << "infoSize " << c.infoSize;
    }
}

// Passing means first of all that the calls return. The read-only page offers a size well above
// 56, so the size check cannot be what stops the write.
TEST_F(Exports, FilterInfoLeavesBadPointersAlone) {
    qdFilterInfo(nullptr);
    ProtectedPage unreadable(PROT_NONE, 0);
    qdFilterInfo(unreadable.as<FilterInfo>());
    ProtectedPage readOnly(PROT_READ, 0x64);  // infoSize reads 0x64646464
    qdFilterInfo(readOnly.as<FilterInfo>());
    EXPECT_TRUE(readOnly.allBytesAre(0x64));
}

// A result pointer that cannot be written is refused without side effects: used keeps its value,
// and export, which otherwise frees a block it has read, leaves this one whole.
TEST_F(Exports, BadResultPointerGivesFailedAndWritesNothing) {
    struct Case {
        const char* name;
        // PROT_NONE is 0, so the null case needs a negative mark, and the code below tests for >=
        // 0.
        int protection;  // of the page the pointer points into; -1 for a null pointer
    };
    const Case cases[] = {{"null", -1}, {"unreadable", PROT_NONE}, {"read-only", PROT_READ}};
    for (const Case& c : cases) {
        std::unique_ptr<ProtectedPage> page;
        HGLOBAL* result = nullptr;
        if (c.protection >= 0) {
            page = std::make_unique<ProtectedPage>(c.protection, 0x5E);
            result = page->as<HGLOBAL>();
        }
        GlobalBlock block = makeGlobalSource("0123456789");
        FilterParams params = FilterParamsBuilder().byteCount(4).build();
        DWORD used = 0xDEAD;
        EXPECT_EQ(qdImport(block.get(), INVALID_HANDLE_VALUE, nullptr, result, &params, &used), 9) << c.name;
        EXPECT_EQ(used, 0xDEADu) << c.name;
        EXPECT_EQ(qdExport(block.get(), INVALID_HANDLE_VALUE, result, &params, &used), 9) << c.name;
        EXPECT_EQ(used, 0xDEADu) << c.name;
        EXPECT_EQ(GlobalSize(block.get()), 10u) << c.name << ": the export source is not freed";
        // Reading the unreadable page back would fault, so just the read-only one is checked.
        if (c.protection == PROT_READ) {
            EXPECT_TRUE(page->allBytesAre(0x5E)) << c.name;
        }
    }
}

// A file of more than 4 GiB that takes no room (sparse), open for reading.
class HugeFile {
  public:
    HugeFile() {
        path_ = (std::filesystem::temp_directory_path() / ("qd-huge-" + std::to_string(getpid()))).string();
        {
            std::FILE* f = std::fopen(path_.c_str(), "wb");
            std::fclose(f);
        }
        // The size needs more than 32 bits; its low half alone reads as 100, so a check on that
        // half would take the file for a small one.
        std::filesystem::resize_file(path_, (1ull << 32) + 100);
        handle_ = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~HugeFile() {
        CloseHandle(handle_);
        std::filesystem::remove(path_);
    }
    HANDLE handle() const { return handle_; }

  private:
    std::string path_;
    HANDLE handle_;
};

// A scenario makes its source, calls the export and gives its result code.
using Scenario = std::function<WORD(HGLOBAL* result, DWORD* used)>;

struct ErrorCase {
    const char* name;
    Scenario run;
    WORD expected;
};

// Passes a record in which byteCount is the one thing set. The record lives on this frame, long
// enough for the call.
WORD importWith(HGLOBAL xml, HANDLE file, const BYTE* bytes, DWORD byteCount, HGLOBAL* result, DWORD* used) {
    FilterParams params = FilterParamsBuilder().byteCount(byteCount).build();
    return qdImport(xml, file, bytes, result, &params, used);
}

// Valid memory, so the cases that offer it fail for want of a count and not for a bad pointer.
const BYTE someBytes[] = {'<', 'a', '/', '>'};

// INVALID_HANDLE_VALUE means that no file is given and leads to 4, while a null handle is taken
// for a file that cannot be read and gives 1.
const ErrorCase importErrorCases[] = {
    {"no source",
     [](HGLOBAL* r, DWORD* u) { return importWith(nullptr, INVALID_HANDLE_VALUE, nullptr, 0, r, u); }, 4},
    {"no source, no record",
     [](HGLOBAL* r, DWORD* u) { return qdImport(nullptr, INVALID_HANDLE_VALUE, nullptr, r, nullptr, u); }, 4},
    {"empty host document only",
     [](HGLOBAL* r, DWORD* u) {
         // A document with no content counts as no source, hence the same code as with nothing at
         // all.
         _com_ptr_t<IXMLDOMDocument> document = makeHostDocument();
         FilterParams params = FilterParamsBuilder().hostDocument(document).build();
         return qdImport(nullptr, INVALID_HANDLE_VALUE, nullptr, r, &params, u);
     },
     4},
    {"bytes with byteCount 0",
     [](HGLOBAL* r, DWORD* u) { return importWith(nullptr, INVALID_HANDLE_VALUE, someBytes, 0, r, u); }, 4},
    {"bytes without a record",
     [](HGLOBAL* r, DWORD* u) { return qdImport(nullptr, INVALID_HANDLE_VALUE, someBytes, r, nullptr, u); },
     4},
    {"empty global block",
     [](HGLOBAL* r, DWORD* u) {
         GlobalBlock block = makeGlobalSource("");
         WORD code = importWith(block.get(), INVALID_HANDLE_VALUE, nullptr, 0, r, u);
         // release keeps the wrapper from freeing the block again. GlobalFree answers null on
         // success, which shows that the import left the block alone.
         EXPECT_EQ(GlobalFree(block.release()), nullptr) << "the empty block is still the caller's";
         return code;
     },
     4},
    {"global block that does not lock",
     [](HGLOBAL* r, DWORD* u) {
         GlobalBlock block = makeGlobalSource("<a/>");
         // Armed after the block is made, so that nothing in the making can use up the fault.
         qdFailAfter(QD_FAIL_GLOBAL_LOCK, 1);
         return importWith(block.get(), INVALID_HANDLE_VALUE, nullptr, 0, r, u);
     },
     3},
    {"file at its end",
     [](HGLOBAL* r, DWORD* u) {
         FileSource file("<a/>");
         // Reading starts at the file's position; at offset 4 of 4 bytes nothing is left.
         file.seek(4);
         return importWith(nullptr, file.handle(), nullptr, 0, r, u);
     },
     1},
    {"file beyond its end",
     [](HGLOBAL* r, DWORD* u) {
         FileSource file("<a/>");
         file.seek(40);
         return importWith(nullptr, file.handle(), nullptr, 0, r, u);
     },
     1},
    {"empty file",
     [](HGLOBAL* r, DWORD* u) {
         FileSource file("");
         return importWith(nullptr, file.handle(), nullptr, 0, r, u);
     },
     1},
    {"null file handle", [](HGLOBAL* r, DWORD* u) { return importWith(nullptr, nullptr, nullptr, 0, r, u); },
     1},
    {"handle that is no file",
     [](HGLOBAL* r, DWORD* u) {
         return importWith(nullptr, reinterpret_cast<HANDLE>(0x7654321), nullptr, 0, r, u);
     },
     1},
    {"file larger than 4 GiB",
     [](HGLOBAL* r, DWORD* u) {
         HugeFile file;
         return importWith(nullptr, file.handle(), nullptr, 0, r, u);
     },
     1},
    {"short file read",
     [](HGLOBAL* r, DWORD* u) {
         FileSource file("<a/>");
         // A read that delivers less than asked for gives 4, unlike the failures of position and
         // size above, which give 1.
         qdFailAfter(QD_FAIL_READ_FILE_SHORT, 1);
         return importWith(nullptr, file.handle(), nullptr, 0, r, u);
     },
     4},
    {"file buffer that cannot be allocated",
     [](HGLOBAL* r, DWORD* u) {
         FileSource file("<a/>");
         qdFailAfter(QD_FAIL_HEAP_ALLOC, 1);
         return importWith(nullptr, file.handle(), nullptr, 0, r, u);
     },
     4},
};

TEST_F(Exports, ImportSourceErrorsGiveTheirCodeNoBlockAndLeaveUsed) {
    for (const ErrorCase& c : importErrorCases) {
        qdFailReset();
        // Start values that are neither null nor zero tell a cleared result from an untouched one,
        // and show that used is left alone.
        HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
        DWORD used = 0xDEAD;
        EXPECT_EQ(c.run(&result, &used), c.expected) << c.name;
        EXPECT_EQ(result, nullptr) << c.name;
        EXPECT_EQ(used, 0xDEADu) << c.name;
    }
}

// Export takes the block over: it reports the 10 bytes it read, frees the block, and still answers
// 8 with no result.
TEST_F(Exports, ExportOfAGlobalBlockFreesItAndAnswersNotSupported) {
    GlobalBlock block = makeGlobalSource("0123456789");
    HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
    DWORD used = 0;
    EXPECT_EQ(qdExport(block.get(), INVALID_HANDLE_VALUE, &result, nullptr, &used), 8);
    EXPECT_EQ(used, 10u);
    EXPECT_EQ(result, nullptr);
    // release comes first so that the wrapper does not free a dead handle. GlobalSize gives 0 for
    // it, and GlobalFree signals failure by handing the handle back.
    HGLOBAL freed = block.release();
    EXPECT_EQ(GlobalSize(freed), 0u);
    EXPECT_EQ(GlobalFree(freed), freed) << "already freed by the export";
}

TEST_F(Exports, ExportReadsAFileToItsEndWithoutCap) {
    FileSource file(std::string(1000, 'x'));
    file.seek(300);
    // A byteCount of 10 must have no effect on a file: reading runs from 300 to 1000 and gives
    // 700.
    FilterParams params = FilterParamsBuilder().byteCount(10).build();
    HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
    DWORD used = 0;
    EXPECT_EQ(qdExport(nullptr, file.handle(), &result, &params, &used), 8);
    EXPECT_EQ(used, 700u);
    EXPECT_EQ(file.position(), 1000u);
    EXPECT_EQ(result, nullptr);
}

// Counterpart of the test in which the block is freed: when export cannot get at the data, the
// caller still owns the source.
TEST_F(Exports, ExportErrorsKeepTheSourceAndLeaveUsed) {
    const ErrorCase cases[] = {
        {"no source",
         [](HGLOBAL* r, DWORD* u) { return qdExport(nullptr, INVALID_HANDLE_VALUE, r, nullptr, u); }, 4},
        {"empty block",
         [](HGLOBAL* r, DWORD* u) {
             GlobalBlock block = makeGlobalSource("");
             WORD code = qdExport(block.get(), INVALID_HANDLE_VALUE, r, nullptr, u);
             EXPECT_EQ(GlobalFree(block.release()), nullptr) << "the empty block is not freed";
             return code;
         },
         4},
        {"block that does not lock",
         [](HGLOBAL* r, DWORD* u) {
             GlobalBlock block = makeGlobalSource("<a/>");
             qdFailAfter(QD_FAIL_GLOBAL_LOCK, 1);
             WORD code = qdExport(block.get(), INVALID_HANDLE_VALUE, r, nullptr, u);
             EXPECT_EQ(GlobalSize(block.get()), 4u) << "the block is not freed";
             return code;
         },
         3},
        {"file at its end",
         [](HGLOBAL* r, DWORD* u) {
             FileSource file("<a/>");
             file.seek(4);
             return qdExport(nullptr, file.handle(), r, nullptr, u);
         },
         1},
        {"file larger than 4 GiB",
         [](HGLOBAL* r, DWORD* u) {
             HugeFile file;
             return qdExport(nullptr, file.handle(), r, nullptr, u);
         },
         1},
        {"short file read",
         [](HGLOBAL* r, DWORD* u) {
             FileSource file("<a/>");
             qdFailAfter(QD_FAIL_READ_FILE_SHORT, 1);
             return qdExport(nullptr, file.handle(), r, nullptr, u);
         },
         4},
        {"file buffer that cannot be allocated",
         [](HGLOBAL* r, DWORD* u) {
             FileSource file("<a/>");
             qdFailAfter(QD_FAIL_HEAP_ALLOC, 1);
             return qdExport(nullptr, file.handle(), r, nullptr, u);
         },
         4},
    };
    for (const ErrorCase& c : cases) {
        qdFailReset();
        HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
        DWORD used = 0xDEAD;
        EXPECT_EQ(c.run(&result, &used), c.expected) << c.name;
        EXPECT_EQ(result, nullptr) << c.name;
        EXPECT_EQ(used, 0xDEADu) << c.name;
    }
}

TEST_F(Exports, ReservedBytesPassThroughAndDoNotChangeTheOutcome) {
    const std::string xml = "<?xml version=\"1.0\"?><doc><p>text</p></doc>";
    struct Outcome {
        WORD code;
        std::string stream;
        FilterParams after;
    };
    // Runs one import with the reserved bytes set to fill and returns the code, the stream and the
    // record as the filter left it.
    auto importWithReserved = [&](BYTE fill) {
        GlobalBlock block = makeGlobalSource(xml);
        FilterParams params = FilterParamsBuilder().reservedBytes(fill).importFlags(0x8400).build();
        HGLOBAL result = nullptr;
        DWORD used = 0;
        // Braced initialisers run from left to right, so params is copied after qdImport has
        // written to it. Placed in front, the copy would hold the record as it went in.
        Outcome outcome{
            qdImport(block.get(), INVALID_HANDLE_VALUE, nullptr, &result, &params, &used), {}, params};
        if (result) outcome.stream = readGlobal(result);
        GlobalFree(result);
        return outcome;
    };
    Outcome zero = importWithReserved(0x00);
    Outcome filled = importWithReserved(0xA5);
    EXPECT_EQ(zero.code, 0);
    // Without this, two empty streams would pass as equal below.
    EXPECT_FALSE(zero.stream.empty());
    EXPECT_EQ(filled.code, zero.code);
    EXPECT_EQ(filled.stream, zero.stream);
    // Compared with a fresh record of the same fill, by the reserved bytes alone, since the call
    // may change other fields.
    EXPECT_TRUE(sameReservedBytes(filled.after, FilterParamsBuilder().reservedBytes(0xA5).build()));
    // 0x2000 is masked out here and checked by itself in the next statement; the other bits must
    // come back as 0x8400.
    EXPECT_EQ(filled.after.importFlags & ~DWORD{0x2000}, 0x8400u);
    EXPECT_EQ(filled.after.importFlags & 0x2000u, 0u) << "0x8000 keeps the filter from setting 0x2000";
}

}  // namespace

namespace {

const char sampleXml[] = "<?xml version=\"1.0\"?><doc><p>first</p><p>second</p></doc>";

// The same two paragraphs go in by each kind of source. Path and host document set used to 0, the
// other three to the full length, and the start value 0xDEAD shows that the zero was written.
TEST_F(Exports, EverySourceKindImportsThroughTheExport) {
    const std::string xml = sampleXml;
    const auto size = static_cast<DWORD>(xml.size());
    struct Case {
        const char* name;
        std::function<WORD(HGLOBAL*, DWORD*)> run;
        DWORD used;
    };
    const Case cases[] = {
        {"path",
         [&](HGLOBAL* r, DWORD* u) {
             FileSource file(xml);
             // Kept in a variable because the record is given a raw pointer, which must stay valid
             // until the call is done.
             const std::u16string path = windowsPath(file.path());
             FilterParams params = FilterParamsBuilder().sourcePath(path.c_str()).build();
             return qdImport(nullptr, INVALID_HANDLE_VALUE, nullptr, r, &params, u);
         },
         0},
        {"host document",
         [&](HGLOBAL* r, DWORD* u) {
             _com_ptr_t<IXMLDOMDocument> document = makeHostDocument(u"<doc><p>first</p><p>second</p></doc>");
             FilterParams params = FilterParamsBuilder().hostDocument(document).build();
             return qdImport(nullptr, INVALID_HANDLE_VALUE, nullptr, r, &params, u);
         },
         0},
        {"global block",
         [&](HGLOBAL* r, DWORD* u) {
             GlobalBlock block = makeGlobalSource(xml);
             WORD code = qdImport(block.get(), INVALID_HANDLE_VALUE, nullptr, r, nullptr, u);
             // Unlike export, import does not free the block it reads.
             EXPECT_EQ(GlobalSize(block.get()), xml.size()) << "the block stays the caller's";
             return code;
         },
         size},
        {"file",
         [&](HGLOBAL* r, DWORD* u) {
             FileSource file(xml);
             WORD code = qdImport(nullptr, file.handle(), nullptr, r, nullptr, u);
             // The import moves the caller's file position to the end of what it read.
             EXPECT_EQ(file.position(), xml.size());
             return code;
         },
         size},
        {"bytes",
         [&](HGLOBAL* r, DWORD* u) {
             // Bytes carry no length of their own, so this source needs a record with byteCount,
             // where the block and the file above do without one.
             FilterParams params = FilterParamsBuilder().byteCount(size).build();
             return qdImport(nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>(xml.data()), r,
                             &params, u);
         },
         size},
    };
    for (const Case& c : cases) {
        HGLOBAL result = nullptr;
        DWORD used = 0xDEAD;
        EXPECT_EQ(c.run(&result, &used), 0) << c.name;
        EXPECT_EQ(used, c.used) << c.name;
        // Stops here on null, because the checks that follow use the handle.
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_GT(GlobalSize(result), 0u) << c.name;
        GlobalFree(result);
    }
}

}  // namespace
