// The order in which one import drives its reader and writer, on success and on failure.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "frame/throw_code.h"
#include "host/filter_params_builder.h"
#include "test_reader.h"

namespace {

using Events = std::vector<std::string>;

// Notes each call in the shared list and then passes it to the base class, so the import behaves
// as it does with the plain test reader.
class RecordingReader : public TestReader {
  public:
    RecordingReader(Events& events, ReaderLog& log, FilterParams* params)
        : TestReader(log, params), events_(events) {}
    ~RecordingReader() override { events_.push_back("delete reader"); }
    void setName(const std::string& name) override {
        events_.push_back("setName " + name);
        TestReader::setName(name);
    }
    std::shared_ptr<FmtObject> generate(const BYTE* bytes, DWORD* count, bool fromBuffer) override {
        // Noted before the base class runs, so the entry is there even when the base class throws.
        events_.push_back("generate");
        return TestReader::generate(bytes, count, fromBuffer);
    }

  private:
    Events& events_;
};

class RecordingWriter : public QDFmtWriter {
  public:
    RecordingWriter(Events& events, std::ostream& stream) : QDFmtWriter(stream), events_(events) {}
    ~RecordingWriter() override { events_.push_back("delete writer"); }
    bool visitFmtObject(FmtObject& document) override {
        // The entry carries the title, which shows that the document made by the reader is the one
        // that reached the writer.
        events_.push_back("visit " + std::string(document.title().begin(), document.title().end()));
        return QDFmtWriter::visitFmtObject(document);
    }

  private:
    Events& events_;
};

// Hands the same list to the reader and the writer, so their calls appear in one common order. It
// keeps references only: the list and the log must outlive the filter.
class RecordingFactory : public QdFilterFactory {
  public:
    RecordingFactory(Events& events, ReaderLog& log) : events_(events), log_(log) {}
    std::unique_ptr<QdReader> createReader(FilterParams* params) override {
        events_.push_back("createReader");
        return std::make_unique<RecordingReader>(events_, log_, params);
    }
    std::unique_ptr<FmtVisitor> createWriter(std::ostream* stream) override {
        events_.push_back("createWriter");
        return std::make_unique<RecordingWriter>(events_, *stream);
    }

  private:
    Events& events_;
    ReaderLog& log_;
};

class RecordingFilter : public XMLFilter {
  public:
    RecordingFilter(Events& events, ReaderLog& log)
        : XMLFilter(std::make_unique<RecordingFactory>(events, log)) {}
};

TEST(ImportCallOrder, ReaderAndWriterAreMadeUsedAndDeletedWriterFirst) {
    struct Case {
        const char* name;
        bool readerFails;
        Events expected;
    };
    // Both objects exist before the reader is given its name and starts work. When generate throws
    // there is no visit, yet both are deleted in the same order, the writer before the reader. The
    // name is the directory of the source path with its trailing backslash.
    const Case cases[] = {
        {"success",
         false,
         {"createReader", "createWriter", "setName Z:\\docs\\", "generate", "visit My Document Title",
          "delete writer", "delete reader"}},
        {"reader fails",
         true,
         {"createReader", "createWriter", "setName Z:\\docs\\", "generate", "delete writer",
          "delete reader"}},
    };
    for (const Case& c : cases) {
        // Declared before the filter and so destroyed after it, since the recording objects write
        // to both.
        Events events;
        ReaderLog log;
        if (c.readerFails) log.action = [](FilterParams*) { throw std::runtime_error("no"); };
        RecordingFilter filter(events, log);
        FilterParams params = FilterParamsBuilder().sourcePath(u"Z:\\docs\\a.xml").build();
        HGLOBAL result = nullptr;
        // The null in the last place shows that a caller may leave out the used count; the success
        // case still expects ResultOk.
        FilterResult code =
            filter.importDocument(nullptr, INVALID_HANDLE_VALUE, nullptr, &result, &params, nullptr);
        EXPECT_EQ(code, c.readerFails ? ResultFailed : ResultOk) << c.name;
        // The lists are compared whole, so an extra, missing or swapped call fails the case.
        EXPECT_EQ(events, c.expected) << c.name;
        if (result) GlobalFree(result);
    }
}

}  // namespace
