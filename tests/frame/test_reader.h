// A reader and a filter for tests that drive the frame in-process: the reader records what reaches it
// and answers as its script says.
#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/qd_filter_factory.h"
#include "frame/xml_filter.h"
#include "model/fmt_object.h"
#include "model/writer/qd_fmt_writer.h"

struct ReaderLog {
    // What the reader is to do.
    DWORD loadAtMost = 0xFFFFFFFF;              // the count it reports back, when smaller than offered
    std::function<void(FilterParams*)> action;  // runs inside generate (may throw)
    bool returnNothing = false;

    // What reached it.
    int generateCalls = 0;
    std::string name;
    const BYTE* bytes = nullptr;
    DWORD offered = 0;
    bool fromBuffer = false;
    std::string seenBytes;  // the offered bytes when fromBuffer
    FilterParams* params = nullptr;
    std::shared_ptr<FmtObject> document;  // the document of the last generate
};

class TestReader : public QdReader {
  public:
    TestReader(ReaderLog& log, FilterParams* params) : log_(log), params_(params) {}

    std::shared_ptr<FmtObject> generate(const BYTE* bytes, DWORD* count, bool fromBuffer) override {
        ++log_.generateCalls;
        log_.name = getName();
        log_.bytes = bytes;
        log_.offered = *count;
        log_.fromBuffer = fromBuffer;
        log_.params = params_;
        // Without a count the reader is offered "everything": nothing to copy then.
        log_.seenBytes.clear();
        if (fromBuffer && *count != 0xFFFFFFFF)
            log_.seenBytes.assign(reinterpret_cast<const char*>(bytes), *count);
        if (log_.action) log_.action(params_);
        if (log_.loadAtMost < *count) *count = log_.loadAtMost;
        if (log_.returnNothing) return nullptr;
        document_ = std::make_shared<FmtObject>(kFmtVersion);
        log_.document = document_;
        return document_;
    }

  private:
    ReaderLog& log_;
    FilterParams* params_;
    std::shared_ptr<FmtObject> document_;
};

class TestFactory : public QdFilterFactory {
  public:
    explicit TestFactory(ReaderLog& log) : log_(log) {}
    std::unique_ptr<QdReader> createReader(FilterParams* params) override {
        return std::make_unique<TestReader>(log_, params);
    }
    std::unique_ptr<FmtVisitor> createWriter(std::ostream* stream) override {
        return std::make_unique<QDFmtWriter>(*stream);
    }

  private:
    ReaderLog& log_;
};

// The frame's filter with the test reader behind it.
class TestFilter : public XMLFilter {
  public:
    explicit TestFilter(ReaderLog& log) : XMLFilter(std::make_unique<TestFactory>(log)) {}
    using QdFilterBase::keepParams;
    using XMLFilter::exportDocument;
};

// The stream a QDFmtWriter writes for `document`.
inline std::string writtenStream(FmtObject& document) {
    std::ostringstream stream(std::ios::out | std::ios::binary);
    QDFmtWriter writer(stream);
    writer.visitFmtObject(document);
    return stream.str();
}
