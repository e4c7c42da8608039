// Writing (and building) a document of 10^5 character runs: both must stay linear in the runs.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "model/char_style_def.h"
#include "model/fmt_object.h"
#include "model/writer/qd_fmt_writer.h"

namespace {

// Alternating bold and plain text, one paragraph per 50 runs, blocks of 10^4 runs.
std::unique_ptr<FmtObject> buildDocument(int runs) {
    auto document = std::make_unique<FmtObject>(kFmtVersion);
    StyleDefPtr para = document->baseStyle()->deriveParaStyle(u"p");
    StyleDefBase* p = para.get();
    document->addStyle(std::move(para));
    StyleDefPtr bold = document->baseStyle()->deriveCharStyle(u"b");
    bold->record().fontRecord.lfWeight = 700;
    bold->record().charPresence = CharPresence::kWeight;
    StyleDefBase* b = bold.get();
    document->addStyle(std::move(bold));
    TextBlock* block = nullptr;
    for (int i = 0; i < runs; ++i) {
        if (i % 10000 == 0) block = document->newTextBlock();
        if (i % 50 == 0) block->newParagraph(p);
        block->append(u"w", i % 2 == 0 ? b : nullptr);
    }
    block->finish(false);
    return document;
}

void BM_WriteDocument(benchmark::State& state) {
    const std::unique_ptr<FmtObject> document = buildDocument(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out(std::ios::binary);
        QDFmtWriter writer(out);
        writer.visitFmtObject(*document);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteDocument)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

void BM_BuildDocument(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<FmtObject> document = buildDocument(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(document.get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildDocument)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
