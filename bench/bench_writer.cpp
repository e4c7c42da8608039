// Writing (and building) a document of 10^5 character runs: both must stay linear in the runs. The
// book build is shaped like an import: paragraphs of text with inline styles, blocks filled to their
// limit, so the model's cost per paragraph and per append shows apart from the reader's.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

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

StyleDefBase* addStyle(FmtObject& document, StyleDefPtr style) {
    StyleDefBase* listed = style.get();
    document.addStyle(std::move(style));
    return listed;
}

// Paragraphs of a heading style and a body style; the body's sentences alternate with emphasised and
// bold pieces, as a book's do.
void BM_BuildBook(benchmark::State& state) {
    const int paragraphs = static_cast<int>(state.range(0));
    const std::u16string sentence = u"river valley stone delta current bank spring flood clay ";
    for (auto _ : state) {
        auto document = std::make_unique<FmtObject>(kFmtVersion);
        StyleDefBase* base = document->baseStyle();
        StyleDefBase* heading = addStyle(*document, base->deriveParaStyle(u"heading"));
        heading->record().fontRecord.lfHeight = -320;
        StyleDefBase* body = addStyle(*document, base->deriveParaStyle(u"para"));
        StyleDefBase* em = addStyle(*document, body->deriveCharStyle(u"em"));
        em->record().fontRecord.lfItalic = 1;
        em->record().charPresence |= CharPresence::kItalic;
        StyleDefBase* bold = addStyle(*document, body->deriveCharStyle(u"b"));
        bold->record().fontRecord.lfWeight = 700;
        bold->record().charPresence |= CharPresence::kWeight;
        TextBlock* block = document->newTextBlock();
        for (int p = 0; p < paragraphs; ++p) {
            if (block->textLength() >= kBlockLimit - 1000) block = document->newTextBlock();
            const bool isHeading = p % 13 == 0;
            block->newParagraph(isHeading ? heading : body);
            if (isHeading) {
                block->append(u"Chapter", heading);
                continue;
            }
            for (int s = 0; s < 6; ++s) {
                block->append(sentence, body);
                if (s == 1) block->append(u"emphasised words ", em);
                if (s == 3) block->append(u"bold ", bold);
            }
        }
        block->finish(false);
        benchmark::DoNotOptimize(document.get());
    }
    state.SetItemsProcessed(state.iterations() * paragraphs);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildBook)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
