// A stretch of the block as a document of its own, and the message that has the host measure it.
#include <functional>
#include <sstream>

#include "import/dom/dom_calls.h"
#include "import/tables/table_context.h"
#include "model/writer/qd_fmt_writer.h"
#include "qdplatform/qdextras.h"
#include "tests/import/table_harness.h"

namespace {

// A window that keeps the bytes of every block it is sent and measures nothing.
class BlockRecorder {
  public:
    // The object's own address is handed over as the window's user value, and procedure reads it
    // back from GWLP_USERDATA. The recorder therefore has to stay at one address while the window
    // exists, which the deleted copy operations ensure.
    BlockRecorder() : window_(qdCreateWindow(&BlockRecorder::procedure, reinterpret_cast<LONG_PTR>(this))) {}
    ~BlockRecorder() { DestroyWindow(window_); }
    BlockRecorder(const BlockRecorder&) = delete;
    BlockRecorder& operator=(const BlockRecorder&) = delete;

    HWND window() const { return window_; }
    std::vector<std::string> blocks;

  private:
    // A static function, because a window procedure has no object of its own. Messages other than
    // the measuring one, and messages that come while no recorder is attached to the window, go to
    // the default procedure.
    static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<BlockRecorder*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (message != testhost::kMeasureMessage || self == nullptr)
            return DefWindowProcA(window, message, wParam, lParam);
        // wParam carries the handle of the global block. The sender frees that block after the
        // send, so the bytes are copied here and the handle is not kept.
        const auto block = reinterpret_cast<HGLOBAL>(wParam);
        const char* bytes = static_cast<const char*>(GlobalLock(block));
        // The length comes from GlobalSize because the stream is binary and may hold NULs; a C
        // string would end at the first one.
        self->blocks.emplace_back(bytes, GlobalSize(block));
        GlobalUnlock(block);
        return 0;
    }

    HWND window_;
};

// The stream of a document as the writer gives it to an ordinary stream.
std::string streamOf(FmtObject& document) {
    std::ostringstream out;
    {
        // The inner scope destroys the writer before the string is read, so anything it puts out
        // on destruction is included.
        QDFmtWriter writer(out);
        writer.visitFmtObject(document);
    }
    return out.str();
}

class CellMeasure : public ::testing::Test {
  protected:
    // Declared first, so the apartment is entered before the other members are built and left
    // after they are destroyed.
    harness::ComApartment com;
    testhost::CountingMeasurer measurer;
    FilterParams params = harness::emptyParams();
    CellMeasure() { params.hostWindow = measurer.window(); }

    // A block of 20 characters whose runs are given as (first, length) and whose one paragraph covers
    // 11..16 while it is open.
    static void fill(QdCssFormatter& reader, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& runs,
                     bool withFont = true, bool withFormat = true) {
        TextBlock& block = *reader.textBlock;
        // Positions count from 1: 'k' is 11, 'o' is 15 and 'p' is 16.
        block.setText(u"abcdefghijklmnopqrst");
        const StyleRecord& base = reader.fmtObject->baseStyle()->record();
        // Without a font or a format, a null pointer is passed on, and the run or paragraph then
        // gets number 0.
        const FontDef* font =
            withFont ? block.addFont(base.fontRecord, base.fontRecordExt, base.colour, base.background)
                     : nullptr;
        for (const auto& [first, length] : runs) block.addRun(font, first, length, 1);
        const ParaDef* format = withFormat ? block.addParaFormat(base.paraDef, base.paraDef) : nullptr;
        block.insertParagraph(format, 11, 16, 1);
    }
};

TEST_F(CellMeasure, ExtractedRangeRenumbersRunsAndParagraphsFromOne) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> runs;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> extracted;
    };
    const Case cases[] = {
        {"a run reaching over the whole range", {{1, 4}, {5, 16}}, {{1, 5}}},
        {"a run before the range and one inside it", {{1, 13}, {14, 7}}, {{1, 3}, {4, 2}}},
        {"runs after the range are left out", {{1, 10}, {11, 2}, {16, 5}}, {{1, 2}}},
        {"one run for each unit, the range in the middle of them",
         {{1, 1},  {2, 1},  {3, 1},  {4, 1},  {5, 1},  {6, 1},  {7, 1},  {8, 1},  {9, 1},  {10, 1},
          {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 1}, {19, 1}, {20, 1}},
         {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
    };
    for (const Case& c : cases) {
        QdCssFormatter reader(&params);
        fill(reader, c.runs);
        const std::unique_ptr<FmtObject> doc = reader.extractRange(11, 16);
        ASSERT_EQ(doc->textBlocks().size(), 1u) << c.what;
        const TextBlock& block = *doc->textBlocks()[0];
        // textLength leaves out the closing NUL, while blockText includes it. The expected string
        // needs its explicit length of 6, or it would end before the NUL.
        EXPECT_EQ(block.textLength(), 5u) << c.what;
        EXPECT_EQ(block.blockText(), std::u16string(u"klmno\0", 6)) << c.what;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> runs;
        for (const CharRun& r : block.runs()) {
            runs.emplace_back(r.first, r.runLength);
            EXPECT_EQ(r.fontNumber, 1) << c.what;
            EXPECT_EQ(r.charStyleNumber, 1) << c.what;
        }
        EXPECT_EQ(runs, c.extracted) << c.what;
        ASSERT_EQ(block.paragraphs().size(), 1u) << c.what;
        EXPECT_EQ(block.paragraphs()[0]->first, 1) << c.what;
        // The paragraph does count the closing position: 16 - 11 + 1 = 6.
        EXPECT_EQ(block.paragraphs()[0]->last, 6) << c.what;
        EXPECT_EQ(block.paragraphs()[0]->formatNumber, 1) << c.what;
        // The extract has as many styles as the source document, so the style numbers in its runs
        // and paragraphs still have entries to refer to.
        EXPECT_EQ(doc->styles().size(), reader.fmtObject->styles().size()) << c.what;
        EXPECT_TRUE(block.rows().empty());
    }
}

// Font and format numbers count from 1, so 0 has no list entry behind it. Extraction has to carry
// the 0 over without looking anything up or adding to the lists.
TEST_F(CellMeasure, FontAndFormatNumberZeroAreNone) {
    QdCssFormatter reader(&params);
    fill(reader, {{1, 20}}, false, false);
    const std::unique_ptr<FmtObject> doc = reader.extractRange(11, 16);
    const TextBlock& block = *doc->textBlocks()[0];
    EXPECT_TRUE(block.fonts().empty());
    ASSERT_EQ(block.runs().size(), 1u);
    EXPECT_EQ(block.runs()[0].fontNumber, 0);
    EXPECT_TRUE(block.paraFormats().empty());
    EXPECT_EQ(block.paragraphs()[0]->formatNumber, 0);
}

TEST_F(CellMeasure, AnEmptyRangeIsADocumentWithoutABlock) {
    QdCssFormatter reader(&params);
    fill(reader, {{1, 20}});
    // Two forms of empty: (0xFFFF, 0) is a range that never received text, and (5, 5) has only its
    // closing position with no character before it.
    EXPECT_TRUE(reader.extractRange(0xFFFF, 0)->textBlocks().empty());
    EXPECT_TRUE(reader.extractRange(5, 5)->textBlocks().empty());
    TableContext t(reader, *reader.textBlock, nullptr, TableKindTable, 0, 1);
    EXPECT_EQ(t.measureRange(0xFFFF, 0), 0);
    // An empty range is still sent to the host, as a document with no text block. The two
    // extractRange calls above send nothing, so the one message comes from measureRange.
    ASSERT_EQ(measurer.seen.size(), 1u);
    EXPECT_TRUE(measurer.seen[0].decoded);
    EXPECT_EQ(measurer.seen[0].textBlocks, 0u);
}

TEST_F(CellMeasure, TheBlockHoldsExactlyTheStreamAndIsFreedAfterTheSend) {
    QdCssFormatter reader(&params);
    fill(reader, {{1, 20}});
    TableContext t(reader, *reader.textBlock, nullptr, TableKindTable, 0, 1);
    // Read after the reader and context are built, so that a difference can come only from the
    // measuring call.
    const LONGLONG blocks = qdCounterGet(QD_COUNT_GLOBAL_BLOCKS);
    EXPECT_EQ(t.measureRange(11, 16), 50);
    EXPECT_EQ(qdCounterGet(QD_COUNT_GLOBAL_BLOCKS), blocks);
    ASSERT_EQ(measurer.seen.size(), 1u);
    const std::unique_ptr<FmtObject> doc = reader.extractRange(11, 16);
    // The range is extracted again to get the expected size independently. The block must be
    // exactly as large as the stream, with no spare bytes at the end.
    EXPECT_EQ(measurer.seen[0].blockSize, QDFmtWriter::measure(*doc));
    EXPECT_TRUE(measurer.seen[0].decoded);
    // The sender has to unlock the block before it sends the message.
    EXPECT_TRUE(measurer.seen[0].unlockedOnArrival);
    EXPECT_EQ(measurer.seen[0].text, u"klmno");
}

// One context measures all the steps, so whatever it keeps from one call to the next has to follow
// the style changes made in between. The expected bytes come from a new extract written to an
// ordinary stream.
TEST_F(CellMeasure, EachBlockHoldsTheStreamOfItsRangeUnderTheStylesOfTheMoment) {
    BlockRecorder recorder;
    params.hostWindow = recorder.window();
    QdCssFormatter reader(&params);
    fill(reader, {{1, 4}, {5, 16}});
    TableContext t(reader, *reader.textBlock, nullptr, TableKindTable, 0, 1);
    FmtObject& document = *reader.fmtObject;
    struct Step {
        const char* what;
        std::function<void()> change;
        std::uint16_t from;
        std::uint16_t to;
    };
    // The order matters, as changes stay in force for later steps. styles()[1] needs a second
    // style, which the third step makes sure of. The empty ranges come in between to show that
    // they neither disturb the next range nor keep outdated styles themselves.
    const Step steps[] = {
        {"the first cell", [] {}, 11, 16},
        {"the same range again", [] {}, 11, 16},
        {"a style added", [&] { document.addStyle(document.baseStyle()->deriveStyle(u"added")); }, 11, 16},
        {"a style's record changed", [&] { document.styles()[1]->record().fontRecord.lfHeight = -400; }, 11,
         16},
        {"a record read for writing but left alone", [&] { (void)document.styles()[1]->record(); }, 12, 16},
        {"a style renamed", [&] { document.styles()[1]->setStyleName(u"renamed"); }, 11, 16},
        {"an empty range", [] {}, 5, 5},
        {"a range after the empty one", [] {}, 12, 14},
        {"another empty range, after a style change", [&] { document.styles()[1]->setStyleName(u"again"); },
         0xFFFF, 0},
    };
    for (const Step& step : steps) {
        step.change();
        t.measureRange(step.from, step.to);
        ASSERT_FALSE(recorder.blocks.empty()) << step.what;
        EXPECT_EQ(recorder.blocks.back(), streamOf(*reader.extractRange(step.from, step.to))) << step.what;
    }
    // One block for each step, so even a repeated or empty range is sent again.
    EXPECT_EQ(recorder.blocks.size(), std::size(steps));
}

TEST_F(CellMeasure, ABlockThatCannotBeHadSendsNothing) {
    // An empty range is written the first time and copied from then on.
    const std::pair<std::uint16_t, std::uint16_t> ranges[] = {{11, 16}, {5, 5}};
    for (QdFailPoint point : {QD_FAIL_GLOBAL_ALLOC, QD_FAIL_GLOBAL_LOCK}) {
        for (const bool emptyWrittenBefore : {false, true}) {
            for (const auto& [from, to] : ranges) {
                // A new reader and context for each combination, so that nothing remembered from
                // an earlier one decides which path is taken.
                QdCssFormatter reader(&params);
                fill(reader, {{1, 20}});
                TableContext t(reader, *reader.textBlock, nullptr, TableKindTable, 0, 1);
                if (emptyWrittenBefore) t.measureRange(5, 5);
                const LONGLONG blocks = qdCounterGet(QD_COUNT_GLOBAL_BLOCKS);
                // Drops the message of the preparatory empty measurement, so that the check below
                // sees only what the failing call sends.
                measurer.seen.clear();
                // Armed just before the call and reset just after it, so neither the set-up nor
                // the repeated measurement below runs into the failure.
                qdFailAfter(point, 1);
                const std::int32_t width = t.measureRange(from, to);
                qdFailReset();
                EXPECT_EQ(width, 0) << point << " " << from;
                EXPECT_TRUE(measurer.seen.empty()) << point << " " << from;
                // When the lock fails, the block has already been allocated, so the failing path
                // has to free it too.
                EXPECT_EQ(qdCounterGet(QD_COUNT_GLOBAL_BLOCKS), blocks) << point << " " << from;
                // The next one is sent as if nothing had failed.
                t.measureRange(from, to);
                ASSERT_EQ(measurer.seen.size(), 1u) << point << " " << from;
                EXPECT_TRUE(measurer.seen[0].decoded) << point << " " << from;
            }
        }
    }
}

TEST_F(CellMeasure, TheFirstPassSendsNothing) {
    // The first of two passes reads the tables as blocks; only the host's node is measured.
    IXMLDOMDocumentPtr host = dom::createDocument();
    VARIANT_BOOL ok = VARIANT_FALSE;
    BSTR text = SysAllocString(u"<doc><t><c>one</c><c>two</c></t><t><c>three</c></t></doc>");
    ASSERT_EQ(host->loadXML(text, &ok), S_OK);
    SysFreeString(text);
    // Index 1 is the second table, the one that holds "three".
    IXMLDOMNodePtr second = dom::listItem(dom::childNodes(dom::documentElement(host)), 1);
    params.hostDocument = host;
    params.secondPassNode = second;
    QdCssFormatter reader(&params);
    for (const tables::TableRule& r : tables::basicRules()) tables::addTableRule(reader, r);
    DWORD count = 0;
    // No bytes are passed in; the content comes from the host document in params.
    auto doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);
    // Measuring in the first pass would have added messages for "one" and "two". Their table is
    // read as blocks, so it leaves no row in the result either.
    ASSERT_EQ(measurer.seen.size(), 1u);
    EXPECT_EQ(measurer.seen[0].text, u"three");
    EXPECT_EQ(tables::rows(*doc), (std::vector<std::string>{"three@0+50"}));
}

}  // namespace
