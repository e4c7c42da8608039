// Import of documents made of tables, in-process with the rules given directly and a host window that
// decodes every measuring message's stream and measures it. The cost should grow linearly in the
// number of cells: the complexity fit reports it, and "per_cell" should stay flat from 10^4 to
// 10^5 cells. Tables: ten rows of ten cells, one cell in ten holding a nested table of two cells;
// "OneTable" puts all cells in one table instead (as many as a table's block takes); "Unmeasured"
// names no window, "RealFonts" measures with the command line's fonts.
//   build/bin/bench_tables
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "frame/filter_params.h"
#include "host/font_measurer.h"
#include "host/measuring_window.h"
#include "import/css/css_style_def.h"
#include "import/reader/qd_css_formatter.h"
#include "model/fmt_object.h"
#include "qdplatform/windows.h"

namespace {

// Half an em a character, so the benchmark measures the import and the message, not font shaping.
class HalfEm : public qdhost::TextMeasurer {
  public:
    double width(std::u16string_view text, const qdhost::FontRequest& font) override {
        return static_cast<double>(text.size()) * font.size / 2.0;
    }
};

// Outer cells in tables of rows x columns; every tenth cell holds a nested table of two cells.
std::string tablesDocument(std::size_t cells, std::size_t rows, std::size_t columns) {
    std::string doc = "<doc>";
    std::size_t made = 0;
    while (made < cells) {
        doc += "<p>Table of figures</p><t>";
        for (std::size_t r = 0; r < rows && made < cells; ++r) {
            doc += "<r>";
            for (std::size_t c = 0; c < columns && made < cells; ++c, ++made) {
                doc += "<c>" + std::to_string(made % 1000);
                if (made % 10 == 3) doc += "<t><r><c>in</c><c>" + std::to_string(made % 100) + "</c></r></t>";
                doc += "</c>";
            }
            doc += "</r>";
        }
        doc += "</t>";
    }
    return doc + "</doc>";
}

const std::string& documentFor(std::size_t cells, std::size_t rows, std::size_t columns) {
    static std::map<std::tuple<std::size_t, std::size_t, std::size_t>, std::string> made;
    auto& doc = made[{cells, rows, columns}];
    if (doc.empty()) doc = tablesDocument(cells, rows, columns);
    return doc;
}

void addRule(QdCssFormatter& reader, const char16_t* name, int display) {
    auto rule = std::make_unique<CCSSStyleDef>(reader.fmtObject.get(), name);
    rule->display = display;
    rule->borderWidths[0] = rule->borderWidths[2] = 20;
    rule->paddings[0] = rule->paddings[2] = 40;
    reader.cssRules.insert(name, std::move(rule));
}

void importTables(benchmark::State& state, std::size_t rows, std::size_t columns, bool measured,
                  bool realFonts = false) {
    CoInitialize(nullptr);
    const std::size_t cells = static_cast<std::size_t>(state.range(0));
    const std::string& xml = documentFor(cells, rows, columns);
    HalfEm halfEm;
    std::unique_ptr<qdhost::FontMeasurer> fonts;
    if (realFonts) fonts = std::make_unique<qdhost::FontMeasurer>();
    qdhost::MeasuringWindow window(fonts ? static_cast<qdhost::TextMeasurer&>(*fonts) : halfEm);
    FilterParams params;
    std::memset(&params, 0, sizeof params);
    params.pageWidth = 12240;
    params.marginLeft = params.marginRight = 1440;
    params.hostWindow = measured ? window.handle() : nullptr;
    std::size_t rowsMade = 0;
    for (auto _ : state) {
        QdCssFormatter reader(&params);
        addRule(reader, u"t", 11);
        addRule(reader, u"r", 16);
        addRule(reader, u"c", 19);
        DWORD count = static_cast<DWORD>(xml.size());
        auto doc = reader.generate(reinterpret_cast<const BYTE*>(xml.data()), &count, true);
        rowsMade = 0;
        for (const auto& block : doc->textBlocks()) rowsMade += block->rows().size();
        benchmark::DoNotOptimize(doc);
    }
    state.SetComplexityN(static_cast<std::int64_t>(cells));
    state.counters["rows"] = static_cast<double>(rowsMade);
    state.counters["per_cell"] =
        benchmark::Counter(static_cast<double>(cells),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    CoUninitialize();
}

void BM_ImportTables(benchmark::State& state) {
    importTables(state, 10, 10, true);
}

// The same without a window: what the measuring messages cost is the difference.
void BM_ImportTablesUnmeasured(benchmark::State& state) {
    importTables(state, 10, 10, false);
}

// The same with the command line's own window: real fonts shaped for every cell.
void BM_ImportTablesRealFonts(benchmark::State& state) {
    importTables(state, 10, 10, true, true);
}

void BM_ImportOneTable(benchmark::State& state) {
    importTables(state, static_cast<std::size_t>(state.range(0)) / 10, 10, true);
}

BENCHMARK(BM_ImportTables)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ImportTablesUnmeasured)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ImportTablesRealFonts)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ImportOneTable)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
