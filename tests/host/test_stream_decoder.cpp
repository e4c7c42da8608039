/*
 * Checks the stream decoder on byte streams built in memory, both sound and damaged. A Block is
 * turned into bytes by textBlock, put in a Document and turned into a whole stream by
 * documentStream, whose Bytes also remember named marks such as "b1.size". The tests use these
 * marks to overwrite a chosen field and to work out the offset at which the error must be
 * reported. A decode result holds either a document or an error, so ok() is asserted before either
 * one is read. Later tests compare the ways of decoding with each other, then try truncated, null
 * and random input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "host/stream_decoder.h"
#include "host/stream_render_json.h"
#include "sample_streams.h"

namespace {

using namespace streamtest;
using qdhost::DecodeResult;
using qdhost::decodeStream;

// Text for failure messages. error() is read only when ok() is false, as a decoded result has no
// error to show.
std::string describe(const DecodeResult& r) {
    return r.ok() ? std::string("decoded")
                  : "error at " + std::to_string(r.error().offset) + ": " + r.error().message;
}

TEST(StreamDecoder, EmptyDocumentOf366Bytes) {
    const Bytes stream = documentStream(Document{});
    // The parts add up: 18 bytes up to the end of the empty block list, 4 for the document size,
    // 48 for the document record, 294 for the one style and 2 for the section marker.
    ASSERT_EQ(stream.size(), 366u);
    const std::vector<uint8_t> head(stream.bytes.begin(), stream.bytes.begin() + 22);
    // Numbers are stored low byte first: 08 07 is version 1800, then come a block count of 0 and
    // the fixed value 14. Bytes 18 to 21 hold 0x156, the document size of 342.
    EXPECT_EQ(head, (std::vector<uint8_t>{0x08, 0x07, 0, 0, 0x0E, 0, 0, 0,    0,    0, 0,
                                          0,    0,    0, 0, 0,    0, 0, 0x56, 0x01, 0, 0}));

    const DecodeResult r = decodeStream(stream.bytes);
    ASSERT_TRUE(r.ok()) << describe(r);
    const qdhost::DecodedDocument& d = r.document();
    EXPECT_EQ(d.version, 1800);
    EXPECT_TRUE(d.textBlocks.empty());
    // The size counts what follows its own four bytes up to the section marker: the 48-byte
    // document record and the 294-byte style, 342 together.
    EXPECT_EQ(d.documentSize, 342u);
    EXPECT_EQ(d.docInfo.recordSize, 48u);
    EXPECT_EQ(d.docInfo.field20, 0x80000000u);
    EXPECT_EQ(d.docInfo.titleBytes, 0);
    EXPECT_EQ(d.docInfo.styleCount, 1);
    EXPECT_TRUE(d.title.empty());
    EXPECT_TRUE(d.path.empty());
    ASSERT_EQ(d.styles.size(), 1u);
    const qdhost::DecodedStyle& base = d.styles[0];
    EXPECT_EQ(base.styleName, u"[Default]");
    // The record size includes the name: 274 bytes of fixed fields and 20 of name.
    EXPECT_EQ(base.record.recordSize, 294u);
    // Name lengths are in bytes and count the NUL: nine characters and the NUL are ten units, 20
    // bytes.
    EXPECT_EQ(base.record.nameBytes, 20);
    EXPECT_EQ(base.record.styleType, 1);
    EXPECT_EQ(base.record.charPresence, 0x7DFFu);
    EXPECT_EQ(base.record.fontRecord.lfHeight, -240);
    EXPECT_EQ(base.record.fontRecord.lfWeight, 400);
    EXPECT_EQ(base.record.fontRecord.lfCharSet, 1);
    // Comparing seven bytes checks the five letters, the NUL and one more zero byte after it.
    EXPECT_EQ(std::memcmp(base.record.fontRecord.lfFaceName.data(), "Arial\0\0", 7), 0);
    EXPECT_EQ(base.record.fontRecordExt.wideFaceName[4], u'l');
    EXPECT_EQ(base.record.fontRecordExt.wideFaceName[5], u'\0');
    EXPECT_EQ(base.record.colour, 0x40000000u);
    EXPECT_EQ(base.record.background, 0x50000000u);
    const qdhost::DecodedParaDef& p = base.record.paraDef;
    EXPECT_EQ(p.lineSpacing, 100);
    EXPECT_EQ(p.tabStops[13].kind, 1);
    // The stops lie 1134 apart, so the fourteenth is at 14 * 1134 = 15876.
    EXPECT_EQ(p.tabStops[13].position, 15876);
    EXPECT_EQ(p.listType, 1);
    EXPECT_EQ(p.field66, 0x20);
    EXPECT_EQ(p.field76, 0xFFFF);
    EXPECT_EQ(p.bulletChar, 0x2022);
    EXPECT_EQ(p.field84, 1);
    EXPECT_EQ(p.paraBackground, 0x50000000u);
}

TEST(StreamDecoder, BlockWithoutParagraphsOf60Bytes) {
    const Bytes block = textBlock(Block{});
    // Without text or terminator a block starts with 8 bytes: the text length, the marker and the
    // size field. The other 52 are what the size field counts.
    ASSERT_EQ(block.size(), 60u);
    Document d;
    d.blocks = {block};
    const DecodeResult r = decodeStream(documentStream(d).bytes);
    ASSERT_TRUE(r.ok()) << describe(r);
    ASSERT_EQ(r.document().textBlocks.size(), 1u);
    const qdhost::DecodedTextBlock& b = r.document().textBlocks[0];
    EXPECT_EQ(b.textLength, 0);
    EXPECT_FALSE(b.hasTerminator);
    // An empty block still has 40 bytes of counts, flags and fixed record, and its font name
    // "Arial" takes 12 with the NUL.
    EXPECT_EQ(b.size, 52u);
    EXPECT_EQ(b.flags, 0x11F);
    EXPECT_TRUE(b.runs.empty());
    EXPECT_TRUE(b.paragraphs.empty());
    EXPECT_EQ(b.fontNames, std::vector<std::u16string>{u"Arial"});
}

TEST(StreamDecoder, BlockWithRunsParagraphsTableAndLink) {
    const Bytes stream = documentStream(sampleDocument());
    const DecodeResult r = decodeStream(stream.bytes);
    ASSERT_TRUE(r.ok()) << describe(r);
    const qdhost::DecodedDocument& d = r.document();
    EXPECT_EQ(d.title, u"Sample");
    // "Sample" is six characters; with its NUL that makes seven units, 14 bytes.
    EXPECT_EQ(d.docInfo.titleBytes, 14);
    ASSERT_EQ(d.styles.size(), 3u);
    EXPECT_EQ(d.styles[2].styleName, u"a");
    EXPECT_EQ(d.styles[2].record.styleType, 2);
    // Style numbers start at 1, while the vector starts at 0: parent 1 is styles[0], and styles[2]
    // is the style that others call number 3.
    EXPECT_EQ(d.styles[2].record.parentNumber, 1);

    ASSERT_EQ(d.textBlocks.size(), 1u);
    const qdhost::DecodedTextBlock& b = d.textBlocks[0];
    EXPECT_EQ(b.text, u"Intro link\nA\nB\n");
    // The three lines have 11, 2 and 2 characters with their line feeds. The terminating NUL is
    // reported by hasTerminator and isn't counted here.
    EXPECT_EQ(b.textLength, 15);
    EXPECT_TRUE(b.hasTerminator);
    // The sum lists the parts of the block. Its end is easiest to follow: seven style parts of 18
    // bytes, for three runs and four paragraphs, then 2 bytes for the number of font names and 12
    // for "Arial" with its NUL.
    EXPECT_EQ(b.size, 18u + 60 + 100 + 24 + 62 + 12 + 36 + 28 + 14 + 40 + 160 + 20 + 32 + 18 * 7 + 2 + 12);

    ASSERT_EQ(b.runs.size(), 3u);
    EXPECT_EQ(b.runs[1].fontNumber, 2);
    // Positions in the text start at 1: "Intro " takes 1 to 6, so a run of four characters from 7
    // covers "link", 7 to 10.
    EXPECT_EQ(b.runs[1].first, 7);
    EXPECT_EQ(b.runs[1].runLength, 4);
    EXPECT_EQ(b.runs[1].colour, 0xFFu);
    EXPECT_EQ(b.runs[1].linkId, 1);
    EXPECT_EQ(b.runs[1].inLink, 1);
    EXPECT_EQ(b.runs[1].background, 0x50000000u);
    EXPECT_EQ(b.runs[1].charStyleNumber, 3);

    ASSERT_EQ(b.fonts.size(), 2u);
    EXPECT_EQ(b.fonts[1].fontRecord.lfWeight, 700);
    EXPECT_EQ(b.fonts[1].fontRecord.lfUnderline, 1);
    EXPECT_EQ(b.fonts[1].fontRecordExt.wideFaceName[0], u'A');

    ASSERT_EQ(b.paragraphs.size(), 4u);
    EXPECT_EQ(b.paragraphs[1].first, 12);
    EXPECT_EQ(b.paragraphs[1].last, 13);
    EXPECT_EQ(b.paragraphs[1].paraStyleNumber, 2);
    // The last paragraph starts at 16, one past the 15 characters, where the NUL stands: it is the
    // empty paragraph after the final line feed.
    EXPECT_EQ(b.paragraphs[3].first, 16);

    ASSERT_EQ(b.paraFormats.size(), 1u);
    EXPECT_EQ(b.paraFormats[0].lineSpacing, 100);
    EXPECT_EQ(b.paraFormats[0].bulletChar, 0x2022);

    ASSERT_EQ(b.rows.size(), 1u);
    ASSERT_EQ(b.rows[0].cellCount, 2);
    ASSERT_EQ(b.rows[0].cells.size(), 2u);
    EXPECT_EQ(b.rows[0].cells[1].first, 14);
    // The second cell starts where the first ends: at x 0 plus a width of 1000.
    EXPECT_EQ(b.rows[0].cells[1].x, 1000u);
    EXPECT_EQ(b.rows[0].cells[1].width, 1000u);
    EXPECT_EQ(b.rows[0].cells[1].formatNumber, 1);

    ASSERT_EQ(b.cellFormats.size(), 1u);
    EXPECT_EQ(b.cellFormats[0].borderBox[3], 20);
    EXPECT_EQ(b.cellFormats[0].paddingBox[0], 40);
    EXPECT_EQ(b.cellFormats[0].valign, 1);

    ASSERT_EQ(b.links.size(), 1u);
    EXPECT_EQ(b.links[0].linkId, 1);
    EXPECT_EQ(b.links[0].linkKind, 1);
    // The 19 characters of the address and the NUL make 20 units, 40 bytes.
    EXPECT_EQ(b.links[0].urlBytes, 40u);
    EXPECT_EQ(b.links[0].linkUrl, u"http://example.com/");
}

// Decodes doc after edit, expecting an error at the offset that where() names.
struct BadCase {
    // Printed with a failure to tell which of the cases went wrong.
    const char* name;
    // Edits to the Block reach the stream, and so do edits to the Document, except to its blocks:
    // the loop below replaces those with the block built from the edited Block.
    std::function<void(Block&, Document&)> edit;  // changes the sample before it is built
    // Used for damage that the builders wouldn't produce themselves, such as a size that doesn't
    // match its content.
    std::function<void(Bytes&)> patch;            // changes the built stream
    // Gives the expected offset from the stream's marks. It is called before the patch is applied.
    std::function<size_t(const Bytes&)> where;
    // A part of the expected message, enough to tell which check found the damage.
    const char* message;
};

// Overwrites two bytes, low byte first, without moving anything, so the marks stay right. at()
// throws on a position outside the stream instead of writing past its end.
void put16(Bytes& s, size_t at, uint16_t v) {
    s.bytes.at(at) = static_cast<uint8_t>(v);
    s.bytes.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
// Low half first, to match the byte order of put16.
void put32(Bytes& s, size_t at, uint32_t v) {
    put16(s, at, static_cast<uint16_t>(v));
    put16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

// Applies one kind of damage at a time to the sample and expects the decoder to stop at a given
// offset with a given message, the same with and without keeping styles.
TEST(StreamDecoder, ReportsTheFirstInconsistencyWithItsOffset) {
    // none and keep change nothing; they fill the step that a case doesn't need.
    auto none = [](Block&, Document&) {};
    auto keep = [](Bytes&) {};
    // Builds the function for BadCase::where from a mark and a distance. The mark is captured by
    // value because the function runs long after this call. A distance of -2 becomes a huge
    // size_t, but the unsigned addition wraps around and gives the position two bytes before the
    // mark.
    auto at = [](const std::string& mark, size_t plus = 0) {
        return [mark, plus](const Bytes& s) { return s.at(mark) + plus; };
    };
    // The error is often found away from the damaged field. With a block count of 2, the four zero
    // bytes that end the blocks are read as a second block: its text length is 0, and its marker,
    // two bytes on, isn't 2, hence "end" plus 2. Likewise a fourth run is read from the bytes of
    // font 1, and a third cell from those of the cell format. Correct sizes are the distance to
    // the end mark minus the field's own 4 bytes, so minus 5 is one short and minus 3 one long.
    const BadCase cases[] = {
        {"header value", none, [](Bytes& s) { put32(s, 4, 15); }, [](const Bytes&) { return size_t{4}; },
         "not 14"},
        {"header zeros", none, [](Bytes& s) { s.bytes[11] = 1; }, [](const Bytes&) { return size_t{11}; },
         "byte 11 is 1"},
        {"block count too high", none, [](Bytes& s) { put16(s, 2, 2); }, at("end", 2), "text block 2"},
        {"block count too low", none, [](Bytes& s) { put16(s, 2, 0); }, at("block1"),
         "end of the text blocks"},
        {"text marker", none, [](Bytes& s) { put16(s, s.at("block1") + 2, 3); }, at("block1", 2), "not 2"},
        {"block size beyond the input", none, [](Bytes& s) { put32(s, s.at("b1.size"), s.bytes.size()); },
         at("b1.size"), "runs past the end of the input"},
        {"block size one short", none,
         [](Bytes& s) { put32(s, s.at("b1.size"), s.at("end") - s.at("b1.size") - 5); }, at("end", -2),
         "font name 1"},
        {"block size one long", none,
         [](Bytes& s) { put32(s, s.at("b1.size"), s.at("end") - s.at("b1.size") - 3); }, at("end"),
         "1 byte left over"},
        {"objects", none, [](Bytes& s) { put16(s, s.at("b1.counts") + 8, 1); }, at("b1.counts", 8), "object"},
        {"flags with objects", none, [](Bytes& s) { put16(s, s.at("b1.flags"), 0x15F); }, at("b1.flags"),
         "flags 0x15F"},
        {"flags without style parts",
         [](Block& k, Document&) {
             // 0x107 is the usual 0x11F without the bits 0x18. Both lists of style parts are
             // emptied as well, so that the block's bytes agree with its flags and the missing
             // bits are the only thing to complain about.
             k.flags = 0x107;
             k.runStyles.clear();
             k.paragraphStyles.clear();
         },
         keep, at("b1.flags"), "lack 0x18"},
        {"run count too high", none, [](Bytes& s) { put16(s, s.at("b1.counts"), 4); }, at("b1.font1"),
         "run 4 refers to font"},
        {"run font out of range", none, [](Bytes& s) { put16(s, s.at("b1.run2"), 3); }, at("b1.run2"),
         "refers to font 3 of 2"},
        {"run starts at 0", none, [](Bytes& s) { put16(s, s.at("b1.run1") + 2, 0); }, at("b1.run1", 2),
         "run 1 covers"},
        {"run past the text", none, [](Bytes& s) { put16(s, s.at("b1.run3") + 4, 6); }, at("b1.run3", 2),
         "outside the 15 characters"},
        {"run reserved byte", none, [](Bytes& s) { s.bytes[s.at("b1.run1") + 14] = 1; }, at("b1.run1", 14),
         "not zero"},
        {"run link unknown", none, [](Bytes& s) { put16(s, s.at("b1.run2") + 12, 7); }, at("b1.run2", 12),
         "link id 7"},
        {"run style out of range", none, [](Bytes& s) { put16(s, s.at("b1.runStyle2"), 4); },
         at("b1.runStyle2"), "style 4 of 3"},
        {"paragraph format out of range", none, [](Bytes& s) { put16(s, s.at("b1.paragraph1"), 2); },
         at("b1.paragraph1"), "paragraph format 2 of 1"},
        {"paragraph reversed", none, [](Bytes& s) { put16(s, s.at("b1.paragraph2") + 2, 14); },
         at("b1.paragraph2", 2), "spans 14..13"},
        {"paragraph past the NUL", none, [](Bytes& s) { put16(s, s.at("b1.paragraph4") + 4, 17); },
         at("b1.paragraph4", 2), "spans 16..17"},
        {"paragraph style out of range", none, [](Bytes& s) { put16(s, s.at("b1.paragraphStyle3"), 9); },
         at("b1.paragraphStyle3"), "style 9 of 3"},
        {"row marker", none, [](Bytes& s) { put16(s, s.at("b1.row1"), 0); }, at("b1.row1"), "not 1"},
        {"row cell count too high", none, [](Bytes& s) { put16(s, s.at("b1.row1") + 2, 3); },
         at("b1.cellFormat1"), "cell 3"},
        {"cell format out of range", none, [](Bytes& s) { put16(s, s.at("b1.row1.cell2") + 12, 2); },
         at("b1.row1.cell2", 12), "cell format 2 of 1"},
        {"cell past the text", none, [](Bytes& s) { put16(s, s.at("b1.row1.cell2") + 2, 17); },
         at("b1.row1.cell2"), "spans 14..17"},
        {"cell without paragraph but a last", none, [](Bytes& s) { put16(s, s.at("b1.row1.cell1"), 0xFFFF); },
         at("b1.row1.cell1"), "spans 65535..13"},
        {"link reserved", none, [](Bytes& s) { s.bytes[s.at("b1.link1") + 8] = 1; }, at("b1.link1", 8),
         "not zero"},
        {"URL length odd", none, [](Bytes& s) { put32(s, s.at("b1.link1") + 10, 39); }, at("b1.link1", 10),
         "odd"},
        {"URL length of a lone NUL", none, [](Bytes& s) { put32(s, s.at("b1.link1") + 10, 2); },
         at("b1.link1", 10), "only a NUL"},
        {"URL without NUL", none, [](Bytes& s) { put16(s, s.at("b1.link1") + 14 + 38, u'x'); },
         at("b1.link1", 14 + 38), "does not end in a NUL"},
        {"URL longer than the block", none, [](Bytes& s) { put32(s, s.at("b1.link1") + 10, 4000); },
         at("b1.link1", 14), "left in the block"},
        {"duplicate link id", [](Block& k, Document&) { k.links.push_back(linkRecord(1, u"")); }, keep,
         at("b1.link2"), "repeats link id 1"},
        {"font name without NUL", none, [](Bytes& s) { put16(s, s.at("b1.fontNames") + 12, u'x'); },
         at("end"), "font name 1"},
        {"empty font name", none, [](Bytes& s) { put16(s, s.at("b1.fontNames") + 2, 0); },
         at("b1.fontNames", 2), "is empty"},
        {"end of blocks", none, [](Bytes& s) { put32(s, s.at("end"), 1); }, at("end"), "not 0"},
        {"document size too large", none, [](Bytes& s) { put32(s, s.at("documentSize"), 100000); },
         at("documentSize"), "document size 100000"},
        {"document size too small", none,
         [](Bytes& s) { put32(s, s.at("documentSize"), s.at("section") - s.at("documentSize") - 6); },
         at("section", -4), "name of style 3"},
        {"document size too large by two", none,
         [](Bytes& s) { put32(s, s.at("documentSize"), s.at("section") - s.at("documentSize") - 2); },
         at("section"), "2 bytes left over after the styles"},
        {"document record size", none, [](Bytes& s) { put32(s, s.at("docInfo"), 49); }, at("docInfo"),
         "not 48"},
        {"title length odd", none, [](Bytes& s) { put16(s, s.at("docInfo") + 28, 13); }, at("docInfo", 28),
         "title length 13"},
        {"style count too high", none, [](Bytes& s) { put16(s, s.at("docInfo") + 32, 4); }, at("section"),
         "style 4"},
        {"style record size", none, [](Bytes& s) { put32(s, s.at("style2"), 285); }, at("style2"),
         "style 2 record size 285"},
        {"style parent out of range", none, [](Bytes& s) { put16(s, s.at("style1") + 8, 5); },
         at("style1", 8), "style 1 parent refers to style 5 of 3"},
        {"section marker", none, [](Bytes& s) { put16(s, s.at("section"), 1); }, at("section"),
         "no sections"},
        {"trailing bytes", none, [](Bytes& s) { s.u8(0); }, at("section", 2),
         "1 byte after the section marker"},
    };
    for (const BadCase& c : cases) {
        // The sample is built afresh for each case, so that no edit carries over into the next
        // one.
        Block k = sampleBlock();
        Document d = sampleDocument();
        c.edit(k, d);
        // Must follow the edit: the block is turned into bytes here, and later changes to k would
        // have no effect.
        d.blocks = {textBlock(k)};
        Bytes s = documentStream(d);
        // Taken from the undamaged stream. The patches overwrite bytes in place or add one at the
        // end, so the offset still holds afterwards.
        const size_t expected = c.where(s);
        c.patch(s);
        const DecodeResult r = decodeStream(s.bytes);
        // An ASSERT, because the lines below read error(), which needs a failed result.
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().offset, expected) << c.name << ": " << describe(r);
        // Searching for a part leaves the rest of the message's wording free to change.
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << c.name << ": " << describe(r);
        // Decoding without the styles checks them all the same.
        const DecodeResult lean = qdhost::decodeStreamWithoutStyles(s.bytes.data(), s.bytes.size());
        ASSERT_FALSE(lean.ok()) << c.name;
        EXPECT_EQ(lean.error().offset, r.error().offset) << c.name;
        EXPECT_EQ(lean.error().message, r.error().message) << c.name;
    }
}

// Decodes the same stream both ways and compares what must not depend on the styles being kept.
TEST(StreamDecoder, WithoutStylesTheBlocksAreDecodedAndNoStyleIsKept) {
    Document d = sampleDocument();
    d.blocks = {textBlock(sampleBlock())};
    const Bytes s = documentStream(d);
    const DecodeResult full = decodeStream(s.bytes);
    const DecodeResult lean = qdhost::decodeStreamWithoutStyles(s.bytes.data(), s.bytes.size());
    ASSERT_TRUE(full.ok()) << describe(full);
    ASSERT_TRUE(lean.ok()) << describe(lean);
    ASSERT_EQ(full.document().styles.size(), 3u);
    EXPECT_TRUE(lean.document().styles.empty());
    // The document record is equal in full, its style count included. Without styles that count is
    // therefore not the length of the styles list, which is empty.
    EXPECT_EQ(lean.document().docInfo, full.document().docInfo);
    ASSERT_EQ(lean.document().textBlocks.size(), 1u);
    const qdhost::DecodedTextBlock& a = lean.document().textBlocks[0];
    const qdhost::DecodedTextBlock& b = full.document().textBlocks[0];
    EXPECT_EQ(a.text, b.text);
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(a.runs.size(), b.runs.size());
    // The style numbers of the runs are kept although there is no list left to look them up in.
    for (size_t i = 0; i < a.runs.size(); ++i)
        EXPECT_EQ(a.runs[i].charStyleNumber, b.runs[i].charStyleNumber);
    ASSERT_EQ(a.paragraphs.size(), b.paragraphs.size());
    for (size_t i = 0; i < a.paragraphs.size(); ++i)
        EXPECT_EQ(a.paragraphs[i].paraStyleNumber, b.paragraphs[i].paraStyleNumber);
    EXPECT_EQ(a.fonts.size(), b.fonts.size());
}

// Link ids belong to the document: a run may name a link of another block, and no two links of
// the document share an id.
TEST(StreamDecoder, LinkIdsAcrossBlocks) {
    // Builds a block with one character and one run over it. The run names runLink, or no link
    // when that is 0, whatever links the block itself holds, so the two can be set apart.
    auto blockWithLink = [](uint16_t runLink, std::vector<Bytes> links) {
        Block k;
        k.text = u"x";
        k.terminator = true;
        k.runs = {runRecord(1, 1, 1, 0x40000000, runLink)};
        k.fonts = {fontRecord("Arial", -240, 400)};
        k.fontExts = {fontRecordExt(u"Arial")};
        k.links = std::move(links);
        // One style part for the one run; number 0 stands for no style.
        k.runStyles = {stylePart(0)};
        return textBlock(k);
    };
    Document d;
    // The run of block 2 names link 1, which only block 1 holds; block 2's own link has id 2 and
    // an empty address.
    d.blocks = {blockWithLink(0, {linkRecord(1, u"a")}), blockWithLink(1, {linkRecord(2, u"")})};
    const DecodeResult r = decodeStream(documentStream(d).bytes);
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r.document().textBlocks[1].runs[0].linkId, 1);
    // An empty address is stored as zero bytes, without a NUL; a length of 2, a NUL alone, is one
    // of the errors tested above.
    EXPECT_EQ(r.document().textBlocks[1].links[0].urlBytes, 0u);
    EXPECT_TRUE(r.document().textBlocks[1].links[0].linkUrl.empty());

    // Now both blocks hold a link with id 1, which must fail although their addresses differ.
    d.blocks = {blockWithLink(0, {linkRecord(1, u"a")}), blockWithLink(0, {linkRecord(1, u"b")})};
    const Bytes again = documentStream(d);
    const DecodeResult dup = decodeStream(again.bytes);
    ASSERT_FALSE(dup.ok());
    // The error points at the second of the two links, as the first was sound when it was read.
    EXPECT_EQ(dup.error().offset, again.at("b2.link1"));
    EXPECT_NE(dup.error().message.find("text block 2: link 1 repeats link id 1"), std::string::npos)
        << describe(dup);
}

// A decoder kept from stream to stream, as a measuring host keeps one, decodes each as a fresh decode
// does: whatever an earlier stream, larger, smaller or broken, left in its lists, and whether its styles
// are those of the stream before or differ from them by a byte, soundly or not.
TEST(StreamDecoder, OneDecoderForManyStreamsDecodesEachAsAFreshDecode) {
    Document twoBlocks;
    twoBlocks.blocks = {textBlock(sampleBlock()), textBlock(Block{})};
    Document oneEmptyBlock;
    oneEmptyBlock.blocks = {textBlock(Block{})};
    const Bytes sample = documentStream(sampleDocument());
    // Drops the two bytes of the section marker and the last byte of the styles.
    const std::vector<uint8_t> cut(sample.bytes.begin(), sample.bytes.end() - 3);
    Bytes otherStyle = sample;
    // Changes two bytes inside the record of style 2 and leaves its length alone, so this stream
    // has the size of the sample but not its styles.
    put16(otherStyle, otherStyle.at("style2") + 12, 0x1234);
    Bytes brokenStyle = sample;
    // Makes style 1 name a parent 5 where there are only three styles, so the decode fails in the
    // styles, after the blocks have been read.
    put16(brokenStyle, brokenStyle.at("style1") + 8, 5);
    Bytes brokenBlock = sample;
    // An object count of 1 makes the decode fail inside the block, before the styles are reached.
    put16(brokenBlock, brokenBlock.at("b1.counts") + 8, 1);
    // The order matters. Larger streams come before smaller ones, so leftovers in the lists would
    // show. The sample comes twice in a row, then with one style changed, then with one broken, so
    // styles taken over from the stream before would show. Sound streams follow failed ones, so a
    // failure must not spoil the next decode.
    const std::vector<uint8_t> streams[] = {sample.bytes,
                                            documentStream(twoBlocks).bytes,
                                            documentStream(Document{}).bytes,
                                            cut,
                                            documentStream(oneEmptyBlock).bytes,
                                            sample.bytes,
                                            sample.bytes,
                                            otherStyle.bytes,
                                            brokenStyle.bytes,
                                            brokenBlock.bytes,
                                            sample.bytes,
                                            otherStyle.bytes};
    for (const bool keepStyles : {true, false}) {
        // Made outside the inner loop so that one decoder sees the whole series; a new one per
        // stream would test nothing.
        qdhost::StreamDecoder decoder;
        for (size_t i = 0; i < std::size(streams); ++i) {
            const std::vector<uint8_t>& s = streams[i];
            const bool decoded = keepStyles ? decoder.decode(s.data(), s.size())
                                            : decoder.decodeWithoutStyles(s.data(), s.size());
            const DecodeResult fresh = keepStyles ? decodeStream(s.data(), s.size())
                                                  : qdhost::decodeStreamWithoutStyles(s.data(), s.size());
            // Stops here on a difference, because the branch below reads document() or error()
            // from both sides.
            ASSERT_EQ(decoded, fresh.ok()) << "stream " << i << ": " << describe(fresh);
            if (decoded) {
                // Comparing the JSON compares the whole rendered document at once, without naming
                // its fields here.
                EXPECT_EQ(qdhost::renderJson(decoder.document()), qdhost::renderJson(fresh.document()))
                    << "stream " << i;
            } else {
                EXPECT_EQ(decoder.error().offset, fresh.error().offset) << "stream " << i;
                EXPECT_EQ(decoder.error().message, fresh.error().message) << "stream " << i;
            }
        }
    }
}

// Cuts an empty and a full document at each length short of the whole. Even the last cut must
// fail, as it leaves half of the section marker.
TEST(StreamDecoder, EveryTruncationIsAnErrorInsideTheInput) {
    const Bytes streams[] = {documentStream(Document{}), documentStream(sampleDocument())};
    for (const Bytes& s : streams) {
        for (size_t n = 0; n < s.size(); ++n) {
            const std::vector<uint8_t> cut(s.bytes.begin(), s.bytes.begin() + n);
            const DecodeResult r = decodeStream(cut);
            ASSERT_FALSE(r.ok()) << "cut at " << n;
            // An offset equal to n is allowed: it points at the end of the input, where the
            // missing byte was expected.
            EXPECT_LE(r.error().offset, n) << "cut at " << n << ": " << describe(r);
        }
    }
}

// The terminating NUL is recognised by what follows it, also when the size's low half is zero.
TEST(StreamDecoder, TextWithoutTerminatorBeforeASizeWithZeroLowHalf) {
    // No terminator is asked for, so the size field follows the text directly. The size 65536 is
    // stored as 00 00 01 00, and its first two bytes look just like a terminating NUL.
    Block k;
    k.text = u"ab";
    k.fontNames = {std::u16string(32747, u'f')};  // size 40 + 65496 = 65536
    Document d;
    d.blocks = {textBlock(k)};
    const Bytes s = documentStream(d);
    // Makes sure the stream really has the two zero bytes that the test is about; a change in the
    // block's layout would otherwise let it pass without testing them.
    ASSERT_EQ(s.bytes[s.at("b1.size")], 0);
    ASSERT_EQ(s.bytes[s.at("b1.size") + 1], 0);
    const DecodeResult r = decodeStream(s.bytes);
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_FALSE(r.document().textBlocks[0].hasTerminator);
    EXPECT_EQ(r.document().textBlocks[0].size, 65536u);
}

TEST(StreamDecoder, NullInput) {
    EXPECT_FALSE(decodeStream(nullptr, 0).ok());
    // A null pointer with a length must be refused by the pointer itself, as the length alone
    // looks usable.
    EXPECT_FALSE(decodeStream(nullptr, 10).ok());
}

// Random bytes and random changes to valid streams give a result, never a crash or a read past
// the input (the sanitizer build watches the reads).
TEST(StreamDecoder, FuzzedInputsNeverCrash) {
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    const Bytes valid = documentStream(sampleDocument());
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes;
        // The rounds take turns: purely random bytes, 0 to 599 of them, then the sample with one
        // to four bytes overwritten, then the same cut short as well. The changed samples get
        // deeper into the decoder than random bytes, which rarely pass the header.
        if (round % 3 == 0) {
            bytes.resize(rng() % 600);
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        } else {
            bytes = valid.bytes;
            const int changes = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < changes; ++i) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
            // The remainder is below the current size, so the stream loses at least one byte and
            // may become empty.
            if (round % 3 == 2) bytes.resize(rng() % bytes.size());
        }
        // A copy of exactly the input's size lets the sanitizer catch any read past it.
        auto exact = std::make_unique<uint8_t[]>(bytes.size());
        // An empty vector may give a null data(), which memcpy must not be handed even for zero
        // bytes.
        if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
        const DecodeResult r = decodeStream(exact.get(), bytes.size());
        // Success is allowed too, since a changed byte may leave the stream valid.
        if (!r.ok()) {
            EXPECT_LE(r.error().offset, bytes.size());
        }
    }
}

}  // namespace
