// Paragraphs and runs look their styles up in the document's list, and the import finds its element
// styles by name for every text: the cost of each must not grow with the number of styles, and copying
// a list must stay linear in its length.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "model/fmt_object.h"

namespace {

struct StyledDocument {
    std::unique_ptr<FmtObject> document = std::make_unique<FmtObject>(kFmtVersion);
    std::vector<StyleDefBase*> paraStyles;
    std::vector<StyleDefBase*> charStyles;
    std::vector<std::u16string> names;
};

StyledDocument makeStyles(int count) {
    StyledDocument d;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        const std::u16string digits = u"element" + std::u16string(number.begin(), number.end());
        StyleDefPtr p = d.document->baseStyle()->deriveParaStyle(u"p-" + digits);
        d.paraStyles.push_back(p.get());
        d.names.push_back(p->styleName());
        d.document->addStyle(std::move(p));
        StyleDefPtr c = d.paraStyles.back()->deriveCharStyle(u"c-" + digits);
        c->record().fontRecord.lfWeight = 700;
        c->record().charPresence = CharPresence::kWeight;
        d.charStyles.push_back(c.get());
        d.document->addStyle(std::move(c));
    }
    return d;
}

// 10^4 paragraphs with a styled run each, spread over all styles, the last styles most often.
void BM_ParagraphsAgainstStyleCount(benchmark::State& state) {
    const int styles = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        StyledDocument d = makeStyles(styles);
        TextBlock* block = d.document->newTextBlock();
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            const int k = styles - 1 - i % (styles < 8 ? styles : 8);
            if (block->textLength() > 14000) block = d.document->newTextBlock();
            block->newParagraph(d.paraStyles[static_cast<std::size_t>(k)]);
            block->append(u"text ", nullptr);
            block->append(u"bold", d.charStyles[static_cast<std::size_t>(k)]);
            benchmark::DoNotOptimize(d.document->findStyleByName(d.names[static_cast<std::size_t>(k)]));
        }
        block->finish(false);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParagraphsAgainstStyleCount)->RangeMultiplier(10)->Range(10, 10000)->Complexity();

// A measurement document copies the whole list once per table cell; each copy numbers its parent.
void BM_RebuildAgainstStyleCount(benchmark::State& state) {
    const StyledDocument source = makeStyles(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FmtObject measured(kFmtVersion);
        rebuildStyleDefs(measured, source.document->styles());
        benchmark::DoNotOptimize(measured.styles().size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RebuildAgainstStyleCount)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
