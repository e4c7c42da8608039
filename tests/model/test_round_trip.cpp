// Documents built by a small random generator, written and decoded again: the decoded stream agrees
// with the document, record for record.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/stream_decoder.h"
#include "model/fmt_object.h"
#include "model_fixture.h"
#include "stream_bytes.h"

namespace {

// Builds a document from a seed: styles first, then blocks that draw on them through the ordinary
// model calls. Within one build of the tests a seed gives the same document each time, so a
// failing seed can be run again; another standard library may turn the same seed into another
// document. A second call to document() goes on from the engine's present state instead of
// starting over.
class Generator {
  public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::unique_ptr<FmtObject> document() {
        auto d = std::make_unique<FmtObject>(kFmtVersion);
        if (chance(2)) d->setTitle(u"My Document Title");
        if (chance(2)) d->setPath(u"Z:\\docs\\");
        // Both lists start with one entry, so pick has something to choose from. The null in chars
        // means text appended without a character style.
        std::vector<StyleDefBase*> paras{addParaStyle(*d, u"body")};
        std::vector<StyleDefBase*> chars{nullptr};
        // The count is drawn once, in the initialiser. Drawing it in the condition would give a
        // new limit each time round.
        for (int i = 0, n = pick(5); i < n; ++i) {
            // The parent is one of the styles made so far, so it stands earlier in the list and a
            // chain of parents cannot loop.
            StyleDefBase* parent = paras[static_cast<std::size_t>(pick(static_cast<int>(paras.size())))];
            StyleDefBase* s = addParaStyle(*d, name(u"p", i), parent);
            format(*s);
            paras.push_back(s);
        }
        for (int i = 0, n = pick(5); i < n; ++i) {
            StyleDefBase* s = addCharStyle(*d, name(u"c", i));
            format(*s);
            chars.push_back(s);
        }
        for (int k = 0, blocks = 1 + pick(3); k < blocks; ++k) block(*d->newTextBlock(), paras, chars);
        // newTextBlock has finished the earlier blocks, so only the last is left, with a break or
        // without. There is at least one block, as the count is 1 + pick(3), or 1 to 3.
        d->textBlocks().back()->finish(chance(2));
        return d;
    }

  private:
    // Gives 0 to n - 1, both included, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // True about once in n draws.
    bool chance(int n) { return pick(n) == 0; }
    // The index runs from 0 to 3 at most, as pick(5) gives no more than 4 styles, so the letters
    // run from a to d and the names stay distinct.
    static std::u16string name(const char16_t* prefix, int i) { return prefix + std::u16string(1, u'a' + i); }

    void format(StyleDefBase& s) {
        StyleRecord& r = s.record();
        if (chance(2)) {
            r.fontRecord.lfWeight = 700;
            // Weight and colour are set together with their presence bit, while the indent and
            // list type below are set without one.
            r.charPresence |= CharPresence::kWeight;
        }
        if (chance(3)) {
            r.colour = static_cast<std::uint32_t>(pick(0x1000000));
            r.charPresence |= CharPresence::kColour;
        }
        if (chance(3)) s.setFontName(chance(2) ? "Courier New" : "Times");
        if (chance(2)) r.paraDef.leftIndent = static_cast<std::int16_t>(pick(2000));
        if (chance(3)) r.paraDef.listType = static_cast<std::uint16_t>(2 + pick(6));
    }

    void block(TextBlock& b, const std::vector<StyleDefBase*>& paras,
               const std::vector<StyleDefBase*>& chars) {
        // The count runs from 0 to 7. With 0 the block is finished without a paragraph and gets no
        // NUL, which covers the case of a text without terminator.
        for (int p = 0, n = pick(8); p < n; ++p) {
            Paragraph* paragraph =
                b.newParagraph(paras[static_cast<std::size_t>(pick(static_cast<int>(paras.size())))]);
            for (int t = 0, m = pick(6); t < m; ++t) {
                if (chance(6)) b.addLink(chance(3) ? u"" : u"http://127.0.0.1/x");
                if (chance(4)) b.activeLink = nullptr;
                // Up to 11 copies of one letter, and sometimes none, so empty text is appended
                // too.
                const std::u16string text(static_cast<std::size_t>(pick(12)),
                                          static_cast<char16_t>(u'a' + pick(26)));
                b.append(text, chars[static_cast<std::size_t>(pick(static_cast<int>(chars.size())))]);
            }
            if (chance(3)) table(b, *paragraph);
        }
    }

    void table(TextBlock& b, Paragraph& paragraph) {
        auto row = std::make_unique<TableRow>(b, pick(2));
        // A row gets 0 to 3 cells, so rows without cells are covered as well.
        for (int c = 0, n = pick(4); c < n; ++c) {
            TableCell* cell = row->addCell();
            // About half the cells are left without a paragraph, so both states get written.
            if (chance(2)) cell->attachParagraph(&paragraph);
            cell->x = pick(5000);
            cell->width = pick(3000);
            const Box border{pick(3), pick(3), 0, 0};
            // Border, alignment and height come from a few values each, so equal formats can recur
            // within a block.
            cell->setFormat(b.addCellFormat(kNoBackground, static_cast<std::uint8_t>(pick(3)), &border,
                                            nullptr, static_cast<std::uint16_t>(pick(2) * 100)));
        }
        // Ownership passes to the block, so row must not be used afterwards.
        b.addRow(std::move(row));
    }

    // Each draw moves this engine on. Adding or moving a single pick changes the later choices of
    // a seed, and with them the documents under test.
    std::mt19937 rng_;
};

void expectFont(const qdhost::DecodedFont& got, const FontDef& want) {
    const FontRecord& r = want.fontRecord;
    EXPECT_EQ(got.fontRecord.lfHeight, r.lfHeight);
    EXPECT_EQ(got.fontRecord.lfWidth, r.lfWidth);
    EXPECT_EQ(got.fontRecord.lfWeight, r.lfWeight);
    EXPECT_EQ(got.fontRecord.lfItalic, r.lfItalic);
    EXPECT_EQ(got.fontRecord.lfUnderline, r.lfUnderline);
    EXPECT_EQ(got.fontRecord.lfStrikeOut, r.lfStrikeOut);
    EXPECT_EQ(got.fontRecord.lfCharSet, r.lfCharSet);
    // All 32 bytes are compared, so bytes behind the name's NUL must survive the trip too.
    EXPECT_EQ(0, std::memcmp(got.fontRecord.lfFaceName.data(), r.lfFaceName, 32));
    // The wide name starts at byte 16 of the extended record, and its 64 bytes are compared whole.
    EXPECT_EQ(0, std::memcmp(got.fontRecordExt.wideFaceName.data(),
                             reinterpret_cast<const unsigned char*>(&want.fontRecordExt) + 16, 64));
}

void expectParaDef(const qdhost::DecodedParaDef& got, const ParaDef& want) {
    EXPECT_EQ(got.alignment, want.alignment());
    EXPECT_EQ(got.paraFlags, want.paraFlags());
    EXPECT_EQ(got.leftIndent, want.leftIndent);
    EXPECT_EQ(got.rightIndent, want.rightIndent);
    EXPECT_EQ(got.firstLineIndent, want.firstLineIndent);
    EXPECT_EQ(got.lineSpacing, want.lineSpacing);
    // Tab stops must come back exactly, although a block does not count them when it looks for an
    // equal format.
    for (int i = 0; i < kTabStopCount; ++i) {
        EXPECT_EQ(got.tabStops[i].kind, want.tabStops[i].kind);
        EXPECT_EQ(got.tabStops[i].position, want.tabStops[i].position);
    }
    EXPECT_EQ(got.listType, want.listType);
    EXPECT_EQ(got.field66, want.field66);
    EXPECT_EQ(got.field67, want.field67);
    EXPECT_EQ(got.numberSuffix, want.numberSuffix);
    EXPECT_EQ(got.field76, want.field76);
    EXPECT_EQ(got.bulletChar, want.bulletChar);
    EXPECT_EQ(got.field84, want.field84);
    EXPECT_EQ(got.paraBackground, want.paraBackground);
}

// Sizes are asserted before each loop, because the loops index both sides. A failed ASSERT leaves
// only this function, so the caller still goes on to the next block. Lists are compared in order,
// since runs, paragraphs and cells refer to their fonts and formats by number.
void expectBlock(const qdhost::DecodedTextBlock& got, const TextBlock& want) {
    ASSERT_EQ(got.textLength, want.textLength());
    // The model's text can hold a closing NUL that textLength does not count, while the decoder
    // reports it as a flag. So "a\n" with a NUL and length 2 must decode to "a\n" with
    // hasTerminator set.
    EXPECT_EQ(got.text, want.blockText().substr(0, want.textLength()));
    EXPECT_EQ(got.hasTerminator, want.blockText().size() > want.textLength());
    ASSERT_EQ(got.runs.size(), want.runs().size());
    for (std::size_t i = 0; i < got.runs.size(); ++i) {
        const CharRun& r = want.runs()[i];
        EXPECT_EQ(got.runs[i].fontNumber, r.fontNumber);
        EXPECT_EQ(got.runs[i].first, r.first);
        EXPECT_EQ(got.runs[i].runLength, r.runLength);
        EXPECT_EQ(got.runs[i].colour, r.colour);
        EXPECT_EQ(got.runs[i].linkId, r.linkId);
        EXPECT_EQ(got.runs[i].inLink, r.inLink);
        EXPECT_EQ(got.runs[i].background, r.background);
        EXPECT_EQ(got.runs[i].charStyleNumber, r.charStyleNumber);
    }
    ASSERT_EQ(got.fonts.size(), want.fonts().size());
    for (std::size_t i = 0; i < got.fonts.size(); ++i) expectFont(got.fonts[i], *want.fonts()[i]);
    ASSERT_EQ(got.paragraphs.size(), want.paragraphs().size());
    for (std::size_t i = 0; i < got.paragraphs.size(); ++i) {
        const Paragraph& p = *want.paragraphs()[i];
        EXPECT_EQ(got.paragraphs[i].formatNumber, p.formatNumber);
        EXPECT_EQ(got.paragraphs[i].first, p.first);
        EXPECT_EQ(got.paragraphs[i].last, p.last);
        EXPECT_EQ(got.paragraphs[i].paraStyleNumber, p.paraStyleNumber);
    }
    ASSERT_EQ(got.paraFormats.size(), want.paraFormats().size());
    for (std::size_t i = 0; i < got.paraFormats.size(); ++i)
        expectParaDef(got.paraFormats[i], *want.paraFormats()[i]);
    ASSERT_EQ(got.rows.size(), want.rows().size());
    for (std::size_t i = 0; i < got.rows.size(); ++i) {
        const TableRow& row = *want.rows()[i];
        ASSERT_EQ(got.rows[i].cells.size(), row.cells.size());
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            EXPECT_EQ(got.rows[i].cells[c].first, row.cells[c]->first);
            EXPECT_EQ(got.rows[i].cells[c].last, row.cells[c]->last);
            // Converted to the type the decoder uses. The generator draws no negative values, so
            // the conversion changes nothing here.
            EXPECT_EQ(got.rows[i].cells[c].x, static_cast<std::uint32_t>(row.cells[c]->x));
            EXPECT_EQ(got.rows[i].cells[c].width, static_cast<std::uint32_t>(row.cells[c]->width));
            EXPECT_EQ(got.rows[i].cells[c].formatNumber, row.cells[c]->formatNumber);
        }
    }
    ASSERT_EQ(got.cellFormats.size(), want.cellFormats().size());
    for (std::size_t i = 0; i < got.cellFormats.size(); ++i) {
        const CellFormat& f = *want.cellFormats()[i];
        EXPECT_EQ(got.cellFormats[i].borderBox[0], f.borderBox[0]);
        EXPECT_EQ(got.cellFormats[i].background, f.background);
        EXPECT_EQ(got.cellFormats[i].valign, f.valign);
        EXPECT_EQ(got.cellFormats[i].height, f.height);
    }
    ASSERT_EQ(got.links.size(), want.links().size());
    for (std::size_t i = 0; i < got.links.size(); ++i) {
        EXPECT_EQ(got.links[i].linkId, want.links()[i]->linkId);
        EXPECT_EQ(got.links[i].linkKind, 1u);
        EXPECT_EQ(got.links[i].urlBytes, want.links()[i]->urlBytes);
        EXPECT_EQ(got.links[i].linkUrl, want.links()[i]->linkUrl);
    }
    EXPECT_EQ(got.fontNames, want.fontNames());
}

TEST(RoundTrip, DecodedStreamAgreesWithTheDocument) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        // Puts the seed into every failure message of this round, including those from the helper
        // functions, so that the document can be built again.
        SCOPED_TRACE(seed);
        Generator generator(seed);
        std::unique_ptr<FmtObject> d = generator.document();
        const Bytes bytes = writeDocument(*d);
        const qdhost::DecodeResult result = qdhost::decodeStream(bytes.data(), bytes.size());
        // The error is read only when the check fails, and the document only after it has passed.
        ASSERT_TRUE(result.ok()) << result.error().offset << ": " << result.error().message;
        const qdhost::DecodedDocument& got = result.document();
        EXPECT_EQ(got.version, d->version());
        EXPECT_EQ(got.title, d->title());
        EXPECT_EQ(got.path, d->path());
        ASSERT_EQ(got.textBlocks.size(), d->textBlocks().size());
        for (std::size_t k = 0; k < got.textBlocks.size(); ++k)
            expectBlock(got.textBlocks[k], *d->textBlocks()[k]);
        ASSERT_EQ(got.styles.size(), d->styles().size());
        for (std::size_t i = 0; i < got.styles.size(); ++i) {
            const StyleDefBase& s = *d->styles()[i];
            EXPECT_EQ(got.styles[i].styleName, s.styleName());
            EXPECT_EQ(got.styles[i].record.recordSize, s.record().recordSize);
            EXPECT_EQ(got.styles[i].record.styleType, s.record().styleType);
            EXPECT_EQ(got.styles[i].record.parentNumber, s.record().parentNumber);
            EXPECT_EQ(got.styles[i].record.colour, s.record().colour);
            EXPECT_EQ(got.styles[i].record.charPresence, s.record().charPresence);
            EXPECT_EQ(got.styles[i].record.paraPresence, s.record().paraPresence);
            expectParaDef(got.styles[i].record.paraDef, s.record().paraDef);
        }
    }
}

// Measuring and writing must agree byte for byte: a difference means that something is counted but
// not written, or written but not counted. The seeds are those of the test above, so both tests
// see the same documents.
TEST(RoundTrip, MeasuredLengthIsTheWrittenLength) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        Generator generator(seed);
        std::unique_ptr<FmtObject> d = generator.document();
        EXPECT_EQ(QDFmtWriter::measure(*d), writeDocument(*d).size()) << "seed " << seed;
    }
}

}  // namespace
