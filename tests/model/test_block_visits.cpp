/*
 * Checks that walking a text block part by part through a visitor gives the same records, in the
 * same order, as the stream writer's own visit of the whole block. CountingWriter notes the name
 * of each visit and hands it to a QDFmtWriter on the same stream, so one walk yields both a list
 * of calls and the bytes. FullBlock supplies a finished block with text, a table row and links.
 * The first test compares the calls with and without the style parts, the second compares the
 * bytes with a slice of what writeBlock returns.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/fmt_object.h"
#include "model/writer/text_block_parts.h"
#include "model_fixture.h"
#include "stream_bytes.h"

namespace {

// Counts every visit and passes it on to a stream writer, so the records the calls make can be
// compared with those the writer's own block visit makes.
class CountingWriter final : public FmtVisitor {
  public:
    // The stream is held by reference and shared with the writer, so it must outlive this object,
    // and the bytes of both land in it in the order of the calls.
    explicit CountingWriter(std::ostream& out) : out_(out), writer_(out) {}

    std::vector<std::string> calls;

    // Not an override: the block record arrives through the callback given to visitTextBlockParts.
    // It is written as its raw memory, which the byte comparison in the second test relies on.
    void blockRecord(const BlockRecord& record) {
        calls.push_back("blockRecord");
        out_.write(reinterpret_cast<const char*>(&record), sizeof record);
    }

    bool good() const override { return writer_.good(); }
    bool visitSection(const Section& s) override { return pass("section", writer_.visitSection(s)); }
    bool visitObjectEntry(const ObjectEntry& e) override {
        return pass("objectEntry", writer_.visitObjectEntry(e));
    }
    bool visitEmbeddedObject(const EmbeddedObject& o) override {
        return pass("embeddedObject", writer_.visitEmbeddedObject(o));
    }
    bool visitLink(const Link& l) override { return pass("link", writer_.visitLink(l)); }
    bool visitObjectData(const ObjectData& d) override {
        return pass("objectData", writer_.visitObjectData(d));
    }
    bool visitCellFormat(const CellFormat& f) override {
        return pass("cellFormat", writer_.visitCellFormat(f));
    }
    bool visitCell(const TableCell& c) override { return pass("cell", writer_.visitCell(c)); }
    bool visitRow(const TableRow& r) override {
        // The writer's row visit writes its cells itself.
        calls.push_back("row");
        // Those writes bypass visitCell of this class, so the names are added by hand: a row of
        // two cells gives row, cell, cell.
        for (std::size_t i = 0; i < r.cells.size(); ++i) calls.push_back("cell");
        return writer_.visitRow(r);
    }
    bool visitStyle(const StyleDefBase& s) override { return pass("style", writer_.visitStyle(s)); }
    bool visitParagraph(const Paragraph& p) override { return pass("paragraph", writer_.visitParagraph(p)); }
    bool visitParaDef(const ParaDef& f) override { return pass("paraDef", writer_.visitParaDef(f)); }
    bool visitCharRun(const CharRun& r) override { return pass("charRun", writer_.visitCharRun(r)); }
    bool visitFontDef(const FontDef& f) override { return pass("fontDef", writer_.visitFontDef(f)); }
    bool visitTextBlock(const TextBlock& b) override { return pass("textBlock", writer_.visitTextBlock(b)); }
    bool visitFmtObject(FmtObject& d) override { return pass("fmtObject", writer_.visitFmtObject(d)); }
    bool visitString(const std::string& s) override { return pass("string", writer_.visitString(s)); }
    bool visitParaDefExt(const ParaDef& f) override { return pass("paraDefExt", writer_.visitParaDefExt(f)); }
    bool visitFontDefExt(const FontDef& f) override { return pass("fontDefExt", writer_.visitFontDefExt(f)); }
    bool visitParagraphStyle(const Paragraph& p) override {
        return pass("paragraphStyle", writer_.visitParagraphStyle(p));
    }
    bool visitCharRunStyle(const CharRun& r) override {
        return pass("charRunStyle", writer_.visitCharRunStyle(r));
    }

  private:
    // The visit is an argument, so the writer has done its work before the name is noted. A failed
    // visit is noted as well, and its false goes back to the caller unchanged.
    bool pass(const char* name, bool result) {
        calls.push_back(name);
        return result;
    }

    std::ostream& out_;
    QDFmtWriter writer_;
};

void expectRepeated(std::vector<std::string>& expected, const char* name, std::size_t times) {
    expected.insert(expected.end(), times, name);
}

// Runs of two styles, two fonts, two formats, paragraphs with the closing null paragraph, a row of
// two cells, a cell format and two links.
struct FullBlock : BlockFixture {
    FullBlock() {
        // Heading and bold each change a font value and heading also the indent, which gives the
        // block its second font and second paragraph format. The presence bits mark the changed
        // values as the style's own.
        StyleDefBase* heading = addParaStyle(document, u"h");
        heading->record().fontRecord.lfHeight = 400;
        heading->record().charPresence |= CharPresence::kHeight;
        heading->record().paraDef.leftIndent = 300;
        heading->record().paraPresence |= ParaPresence::kLeftIndent;
        StyleDefBase* bold = addCharStyle(document, u"b");
        bold->record().fontRecord.lfWeight = 700;
        bold->record().charPresence |= CharPresence::kWeight;
        block->newParagraph(heading);
        block->append(u"Title", heading);
        block->newParagraph(para);
        block->append(u"plain ", para);
        block->append(u"bold", bold);
        block->append(u" plain", para);
        auto row = std::make_unique<TableRow>(*block, 0);
        row->addCell();
        row->addCell();
        block->addRow(std::move(row));
        block->addCellFormat(0x123456, 1, nullptr, nullptr, 0);
        // An empty target still makes a link record, so two links are expected.
        block->addLink(u"");
        block->addLink(u"http://example.test/a");
        block->finish(true);
    }
};

TEST(BlockVisits, EveryRecordIsVisitedThroughItsOwnOperationInTheRecordOrder) {
    FullBlock f;
    const TextBlock& b = *f.block;
    ASSERT_GE(b.runs().size(), 3u);
    ASSERT_GE(b.fonts().size(), 2u);
    ASSERT_GE(b.paraFormats().size(), 2u);
    ASSERT_EQ(b.paragraphs().size(), 3u);  // two and the null paragraph that carries the NUL
    for (const bool styleParts : {true, false}) {
        std::ostringstream out(std::ios::binary);
        CountingWriter counting(out);
        visitTextBlockParts(counting, b, styleParts, [&](const BlockRecord& r) { counting.blockRecord(r); });
        std::vector<std::string> expected;
        expectRepeated(expected, "charRun", b.runs().size());
        expectRepeated(expected, "fontDef", b.fonts().size());
        expectRepeated(expected, "paragraph", b.paragraphs().size());
        expectRepeated(expected, "paraDef", b.paraFormats().size());
        expected.insert(expected.end(), {"row", "cell", "cell", "cellFormat", "link", "link"});
        expectRepeated(expected, "fontDefExt", b.fonts().size());
        expected.push_back("blockRecord");
        expectRepeated(expected, "paraDefExt", b.paraFormats().size());
        // Without style parts the walk ends with the paragraph format extensions, so these two
        // groups must be absent, not merely empty.
        if (styleParts) {
            expectRepeated(expected, "charRunStyle", b.runs().size());
            expectRepeated(expected, "paragraphStyle", b.paragraphs().size());
        }
        EXPECT_EQ(counting.calls, expected) << "style parts " << styleParts;
    }
}

TEST(BlockVisits, TheWritersBlockRecordIsWhatItsVisitsWrite) {
    // Between the counts and the font names, the writer's block record holds exactly the records that
    // the visits of its parts write, one after the other.
    FullBlock f;
    const TextBlock& b = *f.block;
    std::ostringstream out(std::ios::binary);
    CountingWriter counting(out);
    visitTextBlockParts(counting, b, true, [&](const BlockRecord& r) { counting.blockRecord(r); });
    const std::string parts = out.str();

    const Bytes whole = writeBlock(b);
    // Text takes two bytes per UTF-16 unit, and blockText includes the closing NUL after finish,
    // so this part grows with the fixture's text.
    const std::size_t lead = 4 + 2 * b.blockText().size() + 4 + 16 + 2;
    const std::size_t names = 2 + 12;
    // The sizes must agree before the slice is taken, or the iterators below could leave the
    // buffer or pick the wrong stretch.
    ASSERT_EQ(whole.size(), lead + parts.size() + names);
    EXPECT_EQ(Bytes(whole.begin() + static_cast<long>(lead), whole.end() - static_cast<long>(names)),
              Bytes(parts.begin(), parts.end()));
}

}  // namespace
