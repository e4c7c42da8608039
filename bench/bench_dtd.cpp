// Documents whose external DTD declares many elements, each contained in a few others, deepest
// first, so that settling the first declaration climbs every level of containers. The import's
// cost should grow in proportion to the declarations: "declarations_per_s" stays flat from 10 000
// to 40 000 declarations.
//   ImportWithDtd: the whole import from the document's path (the DOM parses the DTD too).
//   DtdStep: loading the DTD and settling the declared elements' styles, the DOM left out.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "frame/filter_params.h"
#include "import/dom/dom_calls.h"
#include "import/reader/qd_css_formatter.h"
#include "model/fmt_object.h"
#include "qdplatform/windows.h"

namespace {

std::u16string widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// e0 is the document element; every other e(k) is contained in e(k-1), e(k-2) and e(k-3).
std::string layeredDtd(int count) {
    std::string dtd;
    for (int k = count - 1; k >= 0; --k) {
        dtd += "<!ELEMENT e" + std::to_string(k) + " ";
        if (k + 1 >= count) {
            dtd += "EMPTY>\n";
            continue;
        }
        dtd += "(e" + std::to_string(k + 1);
        if (k + 2 < count) dtd += ", e" + std::to_string(k + 2) + "?";
        if (k + 3 < count) dtd += ", e" + std::to_string(k + 3) + "*";
        dtd += ")>\n";
    }
    return dtd;
}

class Files {
  public:
    explicit Files(int count) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("qd-bench-dtd-" + std::to_string(getpid()) + "-" + std::to_string(count));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "d.dtd", std::ios::binary) << layeredDtd(count);
        std::ofstream(folder_ / "doc.xml", std::ios::binary)
            << "<?xml version=\"1.0\"?><!DOCTYPE e0 SYSTEM \"d.dtd\"><e0>text</e0>";
    }
    ~Files() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;
    std::u16string url(const char* name) const { return u"file:///Z:" + widen((folder_ / name).string()); }

  private:
    std::filesystem::path folder_;
};

FilterParams emptyParams() {
    FilterParams params;
    std::memset(&params, 0, sizeof params);
    return params;
}

void perDeclaration(benchmark::State& state) {
    state.counters["declarations_per_s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                              benchmark::Counter::kIsIterationInvariantRate);
}

void ImportWithDtd(benchmark::State& state) {
    CoInitialize(nullptr);
    const int count = static_cast<int>(state.range(0));
    const Files files(count);
    const std::u16string path = files.url("doc.xml");
    std::size_t styles = 0;
    for (auto _ : state) {
        FilterParams params = emptyParams();
        params.sourcePath = path.c_str();
        QdCssFormatter reader(&params);
        DWORD used = 0;
        styles = reader.generate(nullptr, &used, false)->styles().size();
    }
    if (styles != static_cast<std::size_t>(count) + 1)
        state.SkipWithError("not every declaration got a style");
    perDeclaration(state);
    CoUninitialize();
}

void DtdStep(benchmark::State& state) {
    CoInitialize(nullptr);
    const int count = static_cast<int>(state.range(0));
    const Files files(count);
    IXMLDOMDocumentPtr doc = dom::createDocument();
    dom::setAsync(doc, false);
    dom::setResolveExternals(doc, false);
    dom::loadLocation(doc, files.url("doc.xml").c_str());
    std::size_t styles = 0;
    for (auto _ : state) {
        FilterParams params = emptyParams();
        QdCssFormatter reader(&params);
        reader.processDoctype(dom::doctype(doc));
        reader.getParaStyle(dom::documentElement(doc), true, nullptr);
        for (const ContentNode& node : reader.dtdReader->nodes) reader.ensureDtdElementStyle(doc, node);
        styles = reader.fmtObject->styles().size();
    }
    if (styles != static_cast<std::size_t>(count) + 1)
        state.SkipWithError("not every declaration got a style");
    perDeclaration(state);
    CoUninitialize();
}

}  // namespace

BENCHMARK(ImportWithDtd)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(DtdStep)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
