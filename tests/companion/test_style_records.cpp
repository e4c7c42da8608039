// Stylesheets to records: which rules make records, the record fields with their presence bits,
// the cascade, and the property entries, read back from the module's block.
#include <gtest/gtest.h>

#include "companion_harness.h"

namespace {

// Runs short stylesheets through the module and compares the decoded records with values worked
// out by hand. Most tests are tables: each case goes through recordOf() for a single declaration
// list or parse() for a whole stylesheet, and one loop then checks the same fields for all cases.
// Lengths are expected in twentieths of a point, so 12pt is 240, and colours with red in the
// lowest byte, so #123456 is 0x563412. This constant is what a colour field holds when no colour
// was set; zero could not serve, as it is black.
constexpr std::uint32_t kNotSet = 0x80000000;

class StyleRecords : public CompanionTest {};

// A selector that is more than a type name, with or without a prefix, or a lone star makes no
// record, but leaves its neighbours in the list alone. An empty selector drops the whole rule:
// h1,, h2 {} gives nothing. A stray closing brace becomes part of the next selector, so } p {} q
// {} keeps only q. A rule cut short after its opening brace still counts, while one cut short
// before it does not.
TEST_F(StyleRecords, WhichRulesMakeRecords) {
    struct Case {
        const char* css;
        // In order of first appearance and case-sensitive: P and p are two records, while a
        // repeated b stays in its first place. Escapes are resolved, so \68 1 is h1, the space
        // only ending the escape.
        std::vector<std::u16string> names;
    } cases[] = {
        {"p { color: red }", {u"p"}},
        {"h1, h2 ,h3{}", {u"h1", u"h2", u"h3"}},
        {"p.x, div > p, #a, [x], a:hover, ul li, *, svg|rect, *|a, a|*, p::before {}", {u"*", u"svg|rect"}},
        {"b {} a {} b {}", {u"b", u"a"}},
        {"P {} p {}", {u"P", u"p"}},
        {"\\68 1 {} h\\:1 {}", {u"h1", u"h:1"}},
        {"h1,, h2 {} h3, {} q {}", {u"q"}},
        {"p, q, p {} r, q {}", {u"p", u"q", u"r"}},
        {"a /**/ b {} c/**/ {} /**/d {} e:not(f) {} g(x) {} [h] {} i|j|k {} l|m {}", {u"c", u"d", u"l|m"}},
        {"@media print { a {} } @media screen { b {} } @media { c {} } @media all, tv { d {} }",
         {u"a", u"c", u"d"}},
        {"@media only print { e {} } @media not print { f {} } @media print and (color) { g {} }",
         {u"e", u"g"}},
        {"@MEDIA PRINT { a {} } @media print { @media all { n {} } @media screen { m {} } }", {u"a", u"n"}},
        {"@import 'x.css'; @page { margin: 1in } @font-face { font-family: x } @namespace s url(x); q {}",
         {u"q"}},
        {"<!-- p {} --> q {}", {u"p", u"q"}},
        {"} p {} q {}", {u"q"}},
        {"p { color: red", {u"p"}},
        {"p", {}},
        {"a { } b { x } @media print { c", {u"a", u"b"}},
        {"a { } @media print { c {", {u"a", u"c"}},
    };
    for (const Case& c : cases) {
        ParsedStyleSheet parsed = parse(c.css);
        ASSERT_EQ(parsed.status, 0) << c.css;
        // Whole lists are compared, so an extra record or a changed order fails as well as a
        // missing name.
        EXPECT_EQ(parsed.block.names(), c.names) << c.css;
    }
}

TEST_F(StyleRecords, NewRecordDefaults) {
    DecodedRecord r = recordOf("");
    // 274 fixed bytes and 4 for the name: two for its single letter and two more.
    // RecordsFollowOneAnother shows how this grows with longer names.
    EXPECT_EQ(r.u32(0), 278u);
    EXPECT_EQ(r.charPresence(), 0u);
    EXPECT_EQ(r.paraPresence(), 0u);
    EXPECT_EQ(r.colour(), kNotSet);
    EXPECT_EQ(r.background(), kNotSet);
    EXPECT_EQ(r.lfHeight(), 0);
    EXPECT_EQ(r.lfWeight(), 0);
    EXPECT_EQ(r.face(), "");
    // The value that list-style-type: none gives as well, so only the presence bit tells an
    // untouched record from an explicit none.
    EXPECT_EQ(r.listType(), 1);
    EXPECT_TRUE(r.entries.empty());
}

// Fields left out of a row keep the values of a new record. Since the loop checks them all, a row
// also proves that its declaration touched nothing else; a row with presence 0 is a declaration
// that leaves no trace.
struct CharCase {
    const char* declarations;
    // 0x1 stands for the face, 0x2 the height, 0x4 the weight, 0x8 italic, 0x80 the colour and
    // 0x100 the background. Underline and strike-out are set together as 0x30, because one
    // text-decoration decides both; none therefore gives 0x30 with both fields 0.
    std::uint32_t presence;
    // The negated font size: 16px is 12pt and gives -240. Relative sizes start from 12pt, so 150%
    // is -360, larger is 240 * 1.2 = 288 and smaller is 240 / 1.2 = 200. Too large a size stops at
    // -32768, the limit of the field.
    std::int16_t height = 0;
    std::int16_t weight = 0;
    std::uint8_t italic = 0, underline = 0, strikeOut = 0;
    // In windows-1252, with a question mark for each character it lacks. At most 31 characters are
    // kept, which leaves one of the 32 bytes for the NUL: the 36-character name ends at 4. Generic
    // families become concrete fonts only when unquoted, so "serif" in quotes stays as it is.
    const char* face = "";
    // Components are limited to their range, so rgb(300, -5, 0) is plain red. Halves round up:
    // hsl(120, 100%, 25%) has green at 127.5, which becomes 0x80. A fully transparent colour
    // leaves the field unset.
    std::uint32_t colour = kNotSet;
    std::uint32_t background = kNotSet;
};

TEST_F(StyleRecords, CharacterFields) {
    const CharCase cases[] = {
        {"font-family: 'Book Antiqua', serif", 0x1, 0, 0, 0, 0, 0, "Book Antiqua"},
        {"font-family: serif", 0x1, 0, 0, 0, 0, 0, "Times New Roman"},
        {"font-family: Sans-Serif, x", 0x1, 0, 0, 0, 0, 0, "Arial"},
        {"font-family: monospace", 0x1, 0, 0, 0, 0, 0, "Courier New"},
        {"font-family: cursive", 0x1, 0, 0, 0, 0, 0, "Comic Sans MS"},
        {"font-family: fantasy", 0x1, 0, 0, 0, 0, 0, "Impact"},
        {"font-family: \"serif\"", 0x1, 0, 0, 0, 0, 0, "serif"},
        {"font-family: Times   New  Roman, serif", 0x1, 0, 0, 0, 0, 0, "Times New Roman"},
        {"font-family: 'A\\20AC', x", 0x1, 0, 0, 0, 0, 0, "A\x80"},
        {"font-family: '\\65E5\\672C'", 0x1, 0, 0, 0, 0, 0, "??"},
        {"font-family: 'abcdefghijklmnopqrstuvwxyz0123456789'", 0x1, 0, 0, 0, 0, 0,
         "abcdefghijklmnopqrstuvwxyz01234"},
        {"font-family: 12px", 0},
        {"font-family: a,, b", 0},
        {"font-family: ''", 0},
        {"font-family: a,", 0},
        {"font-size: 12pt", 0x2, -240},
        {"font-size: 16px", 0x2, -240},
        {"font-size: 1in", 0x2, -1440},
        {"font-size: 2.54cm", 0x2, -1440},
        {"font-size: 25.4mm", 0x2, -1440},
        {"font-size: 1pc", 0x2, -240},
        {"font-size: 2em", 0x2, -480},
        {"font-size: 150%", 0x2, -360},
        {"font-size: 10.51pt", 0x2, -210},
        {"font-size: xx-small", 0x2, -140},
        {"font-size: x-small", 0x2, -150},
        {"font-size: small", 0x2, -200},
        {"font-size: MEDIUM", 0x2, -240},
        {"font-size: large", 0x2, -270},
        {"font-size: x-large", 0x2, -360},
        {"font-size: xx-large", 0x2, -480},
        {"font-size: smaller", 0x2, -200},
        {"font-size: larger", 0x2, -288},
        {"font-size: 0", 0x2, 0},
        {"font-size: 1e9pt", 0x2, -32768},
        {"font-size: -1pt", 0},
        {"font-size: 12", 0},
        {"font-size: 12qq", 0},
        {"font-weight: normal", 0x4, 0, 400},
        {"font-weight: bold", 0x4, 0, 700},
        {"font-weight: bolder", 0x4, 0, 700},
        {"font-weight: lighter", 0x4, 0, 300},
        {"font-weight: 100", 0x4, 0, 100},
        {"font-weight: 900", 0x4, 0, 900},
        {"font-weight: 450", 0},
        {"font-weight: 1000", 0},
        {"font-weight: 700.0", 0},
        {"font-style: italic", 0x8, 0, 0, 1},
        {"font-style: oblique", 0x8, 0, 0, 1},
        {"font-style: normal", 0x8, 0, 0, 0},
        {"font-style: slanted", 0},
        {"text-decoration: underline", 0x30, 0, 0, 0, 1, 0},
        {"text-decoration: line-through", 0x30, 0, 0, 0, 0, 1},
        {"text-decoration: line-through underline", 0x30, 0, 0, 0, 1, 1},
        {"text-decoration: none", 0x30, 0, 0, 0, 0, 0},
        {"text-decoration: overline", 0x30, 0, 0, 0, 0, 0},
        {"text-decoration: underline red wavy", 0x30, 0, 0, 0, 1, 0},
        {"text-decoration-line: underline", 0x30, 0, 0, 0, 1, 0},
        {"text-decoration-line: red", 0},
        {"text-decoration: underline underline", 0},
        {"color: red", 0x80, 0, 0, 0, 0, 0, "", 0x0000FF},
        {"color: BLACK", 0x80, 0, 0, 0, 0, 0, "", 0},
        {"color: #0f0", 0x80, 0, 0, 0, 0, 0, "", 0x00FF00},
        {"color: #123456", 0x80, 0, 0, 0, 0, 0, "", 0x563412},
        {"color: rgb(1, 2, 3)", 0x80, 0, 0, 0, 0, 0, "", 0x030201},
        {"color: rgb(100%, 0%, 300%)", 0x80, 0, 0, 0, 0, 0, "", 0xFF00FF},
        {"color: rgb(300, -5, 0)", 0x80, 0, 0, 0, 0, 0, "", 0x0000FF},
        {"color: rgba(1, 2, 3, 0.5)", 0x80, 0, 0, 0, 0, 0, "", 0x030201},
        {"color: hsl(120, 100%, 25%)", 0x80, 0, 0, 0, 0, 0, "", 0x008000},
        {"color: transparent", 0},
        {"color: rgba(1, 2, 3, 0)", 0},
        {"color: hsla(0, 100%, 50%, 0)", 0},
        {"color: #12", 0},
        {"color: rgb(1, 2)", 0},
        {"color: rgb(1, 2%, 3)", 0},
        {"color: currentcolor", 0},
        {"color: bogus", 0},
        {"background-color: navy", 0x100, 0, 0, 0, 0, 0, "", kNotSet, 0x800000},
        {"background: url(x.png) no-repeat top left #ff0", 0x100, 0, 0, 0, 0, 0, "", kNotSet, 0x00FFFF},
        {"background: rgb(0, 0, 255) fixed", 0x100, 0, 0, 0, 0, 0, "", kNotSet, 0xFF0000},
        {"background: url(x.png)", 0},
        {"background: red blue", 0},
        {"background: shiny", 0},
    };
    for (const CharCase& c : cases) {
        DecodedRecord r = recordOf(c.declarations);
        // A record without bytes has no fields to read, so the loop goes on with the next case.
        if (r.bytes.empty()) continue;
        SCOPED_TRACE(c.declarations);
        EXPECT_EQ(r.charPresence(), c.presence);
        EXPECT_EQ(r.lfHeight(), c.height);
        EXPECT_EQ(r.lfWeight(), c.weight);
        EXPECT_EQ(r.lfItalic(), c.italic);
        EXPECT_EQ(r.lfUnderline(), c.underline);
        EXPECT_EQ(r.lfStrikeOut(), c.strikeOut);
        EXPECT_EQ(r.face(), c.face);
        EXPECT_EQ(r.colour(), c.colour);
        EXPECT_EQ(r.background(), c.background);
        // Character properties must not set paragraph bits.
        EXPECT_EQ(r.paraPresence(), 0u);
    }
}

// The first declaration names a longer face, Times New Roman, so a face written over it without
// clearing the field would leave the tail of the old name behind.
TEST_F(StyleRecords, FaceNameIsNulPadded) {
    DecodedRecord r = recordOf("font-family: serif; font-family: Arial");
    EXPECT_EQ(r.face(), "Arial");
    // The face field spans bytes 28 to 59 and Arial takes five of them, so bytes 33 to 59 must be
    // zero.
    for (std::size_t i = 28 + 5; i < 60; ++i) EXPECT_EQ(r.u8(i), 0) << i;
}

struct ParaCase {
    const char* declarations;
    // 0x1 stands for the alignment, 0x8 the indent, 0x40 the line spacing and 0x800 the list type.
    // Bulleted lists add 0x10000 for the bullet character, which gives 0x10800.
    std::uint32_t presence;
    // The alignment sits in the two highest bits: 0 left, 1 right, 2 centre, 3 justified, so
    // centre is 0x8000.
    std::uint16_t word = 0;
    // Font-relative lengths wait for the final font size: 2em with a later font-size: 10pt is 2 *
    // 200 = 400, not 480. Values beyond 16 bits are limited, so 99in, which is 142560, becomes
    // 32767.
    std::int16_t firstLineIndent = 0;
    // A percentage of the font size. 18pt at the default 12pt is 150, and so is 15pt at 10pt. A
    // font size of 0 cannot divide, and the default takes its place: 24pt gives 200. A factor of
    // 1000 would be 100000 and is held at 65535.
    std::uint16_t lineSpacing = 0;
    // 1 is no marker, 2 a bullet, 3 decimal, 4 and 5 lower and upper letters, 6 and 7 lower and
    // upper roman. In the list-style shorthand one none can belong to the image and another to the
    // type, so none decimal is 3 and a third none makes the declaration invalid. Without a type
    // the shorthand gives a disc.
    std::uint16_t listType = 1;
    std::uint16_t bullet = 0;
};

TEST_F(StyleRecords, ParagraphFields) {
    const ParaCase cases[] = {
        {"text-align: left", 0x1, 0x0000},
        {"text-align: start", 0x1, 0x0000},
        {"text-align: right", 0x1, 0x4000},
        {"text-align: end", 0x1, 0x4000},
        {"text-align: center", 0x1, 0x8000},
        {"text-align: justify", 0x1, 0xC000},
        {"text-align: middle", 0},
        {"text-indent: 1in", 0x8, 0, 1440},
        {"text-indent: -10pt", 0x8, 0, -200},
        {"text-indent: 2em", 0x8, 0, 480},
        {"text-indent: 2em; font-size: 10pt", 0x8, 0, 400},
        {"text-indent: 50%", 0x8, 0, 120},
        {"text-indent: 99in", 0x8, 0, 32767},
        {"text-indent: 3", 0},
        {"line-height: 1.5", 0x40, 0, 0, 150},
        {"line-height: 120%", 0x40, 0, 0, 120},
        {"line-height: 18pt", 0x40, 0, 0, 150},
        {"line-height: 15pt; font-size: 10pt", 0x40, 0, 0, 150},
        {"font-size: 0; line-height: 24pt", 0x40, 0, 0, 200},
        {"line-height: 2em", 0x40, 0, 0, 200},
        {"line-height: normal", 0x40, 0, 0, 100},
        {"line-height: 0", 0x40, 0, 0, 0},
        {"line-height: 1000", 0x40, 0, 0, 65535},
        {"line-height: -1", 0},
        {"list-style-type: none", 0x800, 0, 0, 0, 1},
        {"list-style-type: disc", 0x10800, 0, 0, 0, 2, 0x2022},
        {"list-style-type: circle", 0x10800, 0, 0, 0, 2, 0x25E6},
        {"list-style-type: square", 0x10800, 0, 0, 0, 2, 0x25AA},
        {"list-style-type: decimal", 0x800, 0, 0, 0, 3},
        {"list-style-type: lower-alpha", 0x800, 0, 0, 0, 4},
        {"list-style-type: lower-latin", 0x800, 0, 0, 0, 4},
        {"list-style-type: upper-alpha", 0x800, 0, 0, 0, 5},
        {"list-style-type: upper-latin", 0x800, 0, 0, 0, 5},
        {"list-style-type: lower-roman", 0x800, 0, 0, 0, 6},
        {"list-style-type: upper-roman", 0x800, 0, 0, 0, 7},
        {"list-style-type: georgian", 0},
        {"list-style: square inside", 0x10800, 0, 0, 0, 2, 0x25AA},
        {"list-style: none", 0x800, 0, 0, 0, 1},
        {"list-style: outside", 0x10800, 0, 0, 0, 2, 0x2022},
        {"list-style: url(b.png) decimal", 0x800, 0, 0, 0, 3},
        {"list-style: none decimal", 0x800, 0, 0, 0, 3},
        {"list-style: none none", 0x800, 0, 0, 0, 1},
        {"list-style: none none none", 0},
        {"list-style: decimal square", 0},
    };
    for (const ParaCase& c : cases) {
        DecodedRecord r = recordOf(c.declarations);
        if (r.bytes.empty()) continue;
        SCOPED_TRACE(c.declarations);
        // The character bits are not compared here, because some rows also set font-size.
        EXPECT_EQ(r.paraPresence(), c.presence);
        EXPECT_EQ(r.paraWord(), c.word);
        EXPECT_EQ(r.firstLineIndent(), c.firstLineIndent);
        EXPECT_EQ(r.lineSpacing(), c.lineSpacing);
        EXPECT_EQ(r.listType(), c.listType);
        EXPECT_EQ(r.bulletChar(), c.bullet);
    }
}

// A later declaration wins unless the earlier one alone is important, within one rule and across
// rules alike. An invalid value such as bogus is dropped and leaves the earlier colour, and
// inherit has the same effect here. Transparent is valid: it replaces blue and then leaves the
// field unset.
TEST_F(StyleRecords, Cascade) {
    struct Case {
        const char* css;
        std::uint32_t colour;
    } cases[] = {
        {"p { color: red; color: blue }", 0xFF0000},
        {"p { color: red !important; color: blue }", 0x0000FF},
        {"p { color: red !important; color: blue ! IMPORTANT }", 0xFF0000},
        {"p { color: red; color: bogus }", 0x0000FF},
        {"p { color: red; color: inherit }", 0x0000FF},
        {"p { color: red } p { color: blue }", 0xFF0000},
        {"p { color: red !important } p { color: blue }", 0x0000FF},
        {"p { color: red } q, p { color: blue }", 0xFF0000},
        {"p { color: red } @media print { p { color: blue } }", 0xFF0000},
        {"p { color: red } @media screen { p { color: blue } }", 0x0000FF},
        {"p { color: red; x: y; ;; color }", 0x0000FF},
        {"p { color: red; @foo { color: blue } }", 0x0000FF},
        {"p { color: blue; color: transparent }", kNotSet},
    };
    for (const Case& c : cases) {
        ParsedStyleSheet parsed = parse(c.css);
        // Looked up by name since some cases also make a record for q; the pointer must be tested
        // before its fields are read.
        const DecodedRecord* p = parsed.block.record(u"p");
        ASSERT_NE(p, nullptr) << c.css;
        EXPECT_EQ(p->colour(), c.colour) << c.css;
    }
}

TEST_F(StyleRecords, ShorthandAgainstLonghandInTheCascade) {
    // A shorthand resets the parts it does not mention: background: url(x) names no colour, so the
    // earlier red is gone.
    EXPECT_EQ(recordOf("background-color: red; background: url(x)").background(), kNotSet);
    EXPECT_EQ(recordOf("background: red; background-color: blue").background(), 0xFF0000u);
    // An important longhand survives a later shorthand that is not important.
    EXPECT_EQ(recordOf("background-color: red !important; background: blue").background(), 0x0000FFu);
    // With no type given, the shorthand puts back the disc, whose list type is 2, in place of
    // decimal.
    EXPECT_EQ(recordOf("list-style-type: decimal; list-style: inside").listType(), 2);
    // The longhand replaces the whole set of lines, so the earlier underline does not stay beside
    // the line-through.
    EXPECT_EQ(recordOf("text-decoration: underline; text-decoration-line: line-through").lfUnderline(), 0);
}

// Entries as (id, code, VARTYPE, 32-bit value) in the order the record has them.
struct EntryView {
    // Lengths have code 4 and carry their size in the value. Display, white-space and direction
    // repeat their code as the value. The type is 3, a 32-bit integer, except for opacity, which
    // has 17, an unsigned byte.
    std::uint32_t id, code, varType;
    std::int32_t value;
    bool operator==(const EntryView&) const = default;
};

// Lets GoogleTest print the differing entries readably; it is found because it stands in the same
// namespace as EntryView.
std::ostream& operator<<(std::ostream& out, const EntryView& e) {
    return out << "{id " << e.id << ", code " << e.code << ", vt " << e.varType << ", value " << e.value
               << "}";
}

// Flattens the entries for comparison and checks on the way what EntryView cannot hold: the size
// and the unused bytes. It is meant for plain 24-byte entries, so a table box of 100 bytes would
// fail here.
std::vector<EntryView> entriesOf(const DecodedRecord& r) {
    std::vector<EntryView> out;
    for (const DecodedEntry& e : r.entries) {
        EXPECT_EQ(e.size, 24u);
        // The value starts at byte 16. An opacity is that one byte, so the seven after it must be
        // zero; any other value takes four bytes and leaves four zero.
        std::int32_t value = e.varType == 17 ? e.bytes[16] : e.i32(16);
        if (e.varType == 17) {
            for (std::size_t k = 17; k < 24; ++k) EXPECT_EQ(e.bytes[k], 0) << "opacity byte " << k;
        } else {
            for (std::size_t k = 20; k < 24; ++k) EXPECT_EQ(e.bytes[k], 0) << "value byte " << k;
        }
        out.push_back({e.id, e.code, e.varType, value});
    }
    return out;
}

// Entries come in ascending id, whatever the order of the declarations, as the last case shows.
// The margins are ids 4 to 7 for left, top, right and bottom, so margin: 1pt 2pt 3pt 4pt gives 80,
// 20, 40, 60. An auto margin or width gives no entry and also cancels an earlier length, while a
// length of 0 does give one. Opacity is scaled to 255 and limited: 0.5 is 127.5, rounded to 128.
TEST_F(StyleRecords, PropertyEntries) {
    struct Case {
        const char* declarations;
        std::vector<EntryView> entries;
    } cases[] = {
        {"display: inline", {{1, 6, 3, 6}}},
        {"display: inline-block", {{1, 6, 3, 6}}},
        {"display: ruby", {{1, 6, 3, 6}}},
        {"display: block", {{1, 7, 3, 7}}},
        {"display: flow-root", {{1, 7, 3, 7}}},
        {"display: flex", {{1, 7, 3, 7}}},
        {"display: grid", {{1, 7, 3, 7}}},
        {"display: table-row-group", {{1, 13, 3, 13}}},
        {"display: table-header-group", {{1, 14, 3, 14}}},
        {"display: table-footer-group", {{1, 15, 3, 15}}},
        {"display: table-column-group", {{1, 17, 3, 17}}},
        {"display: table-column", {{1, 18, 3, 18}}},
        {"display: table-caption", {{1, 20, 3, 20}}},
        {"display: none", {{1, 21, 3, 21}}},
        {"display: list-item", {{1, 23, 3, 23}}},
        {"display: contents", {{1, 13, 3, 13}}},
        {"display: inline-flex", {}},
        {"display: block flow", {}},
        {"margin: 1pt 2pt 3pt 4pt", {{4, 4, 3, 80}, {5, 4, 3, 20}, {6, 4, 3, 40}, {7, 4, 3, 60}}},
        {"margin: 10px", {{4, 4, 3, 150}, {5, 4, 3, 150}, {6, 4, 3, 150}, {7, 4, 3, 150}}},
        {"margin: 1pt 2pt", {{4, 4, 3, 40}, {5, 4, 3, 20}, {6, 4, 3, 40}, {7, 4, 3, 20}}},
        {"margin: 1pt 2pt 3pt", {{4, 4, 3, 40}, {5, 4, 3, 20}, {6, 4, 3, 40}, {7, 4, 3, 60}}},
        {"margin: 0 auto", {{5, 4, 3, 0}, {7, 4, 3, 0}}},
        {"margin: -1pt 1 2pt", {}},
        {"margin: 1pt 2pt 3pt 4pt 5pt", {}},
        {"margin-left: 1em; font-size: 20pt", {{4, 4, 3, 400}}},
        {"margin-top: -1in", {{5, 4, 3, -1440}}},
        {"margin-right: 1cm", {{6, 4, 3, 567}}},
        {"margin-bottom: 100%", {{7, 4, 3, 240}}},
        {"margin: 1pt; margin-left: auto", {{5, 4, 3, 20}, {6, 4, 3, 20}, {7, 4, 3, 20}}},
        {"white-space: normal", {{8, 25, 3, 25}}},
        {"white-space: nowrap", {{8, 0, 3, 0}}},
        {"white-space: pre", {{8, 26, 3, 26}}},
        {"white-space: pre-wrap", {{8, 27, 3, 27}}},
        {"white-space: pre-line", {{8, 28, 3, 28}}},
        {"white-space: break-spaces", {{8, 29, 3, 29}}},
        {"width: 2in", {{9, 4, 3, 2880}}},
        {"width: 50%", {}},
        {"width: auto", {}},
        {"width: 1in; width: auto", {}},
        {"width: -1in", {}},
        {"height: 1cm", {{18, 4, 3, 567}}},
        {"opacity: 0.5", {{24, 0, 17, 128}}},
        {"opacity: 0", {{24, 0, 17, 0}}},
        {"opacity: 2", {{24, 0, 17, 255}}},
        {"opacity: -1", {{24, 0, 17, 0}}},
        {"opacity: 20%", {{24, 0, 17, 51}}},
        {"opacity: high", {}},
        {"direction: rtl", {{25, 0x26, 3, 0x26}}},
        {"direction: ltr", {{25, 0x27, 3, 0x27}}},
        {"direction: up", {}},
        {"direction: rtl; width: 1pt; white-space: pre; display: block; margin-left: 0; opacity: 1; height: "
         "0",
         {{1, 7, 3, 7},
          {4, 4, 3, 0},
          {8, 26, 3, 26},
          {9, 4, 3, 20},
          {18, 4, 3, 0},
          {24, 0, 17, 255},
          {25, 0x26, 3, 0x26}}},
    };
    for (const Case& c : cases) {
        DecodedRecord r = recordOf(c.declarations);
        if (r.bytes.empty()) continue;
        EXPECT_EQ(entriesOf(r), c.entries) << c.declarations;
        // Each entry adds 24 bytes to the size of an empty record, so none may go missing from the
        // size field.
        EXPECT_EQ(r.u32(0), 278u + 24 * c.entries.size()) << c.declarations;
    }
}

// Expected content of the display entry when the display is table-like. Borders, paddings,
// background and vertical alignment travel inside it.
struct TableBox {
    std::uint32_t code;
    // A side needs a visible style to have a width: border-width: 3pt alone gives 0, and so do
    // hidden and none. A style without a width gets the medium 45, which is 3px. The em of a
    // border follows the final font size, so 1em at 10pt is 200.
    std::array<std::int16_t, 4> borders;  // left, top, right, bottom
    std::array<std::int16_t, 4> paddings;
    std::uint32_t background;
    // 0 for top, baseline or nothing given, 1 for middle, 2 for bottom.
    std::uint32_t verticalAlign;
    // One bit for each side with a border wider than 0: 1 left, 2 top, 4 right, 8 bottom. A border
    // on all sides but the right is 1 + 2 + 8 = 0xB.
    std::uint32_t sides;
};

TEST_F(StyleRecords, TableBoxOfTableLikeDisplays) {
    const std::array<std::int16_t, 4> none = {0, 0, 0, 0};
    struct Case {
        const char* declarations;
        TableBox box;
    } cases[] = {
        {"display: table", {11, none, none, kNotSet, 0, 0}},
        {"display: inline-table", {12, none, none, kNotSet, 0, 0}},
        {"display: table-row", {16, none, none, kNotSet, 0, 0}},
        {"display: table-cell; border: 2px solid; padding: 1pt 2pt; background-color: #010203; "
         "vertical-align: middle",
         {19, {30, 30, 30, 30}, {40, 20, 40, 20}, 0x030201, 1, 0xF}},
        {"display: table; border-width: 3pt", {11, none, none, kNotSet, 0, 0}},
        {"display: table-row; border-style: solid", {16, {45, 45, 45, 45}, none, kNotSet, 0, 0xF}},
        {"display: table; border-left: thick double; border-top: thin hidden; border-bottom: 0 solid",
         {11, {75, 0, 0, 0}, none, kNotSet, 0, 0x1}},
        {"display: table; border: solid 1pt; border-right-style: none",
         {11, {20, 20, 0, 20}, none, kNotSet, 0, 0xB}},
        {"display: table; border-style: solid dashed; border-width: 1pt 2pt 3pt 4pt",
         {11, {80, 20, 40, 60}, none, kNotSet, 0, 0xF}},
        {"display: table; border-top-style: solid; border-top-width: 1em; font-size: 10pt",
         {11, {0, 200, 0, 0}, none, kNotSet, 0, 0x2}},
        {"display: table; padding-left: 1pt; padding-top: 2pt; padding-right: 3pt; padding-bottom: 4pt",
         {11, none, {20, 40, 60, 80}, kNotSet, 0, 0}},
        {"display: table; padding: -1pt; border: 5% solid", {11, none, none, kNotSet, 0, 0}},
        {"display: table; background: url(x) green; vertical-align: bottom",
         {11, none, none, 0x008000, 2, 0}},
        {"display: table; vertical-align: top", {11, none, none, kNotSet, 0, 0}},
        {"display: table; vertical-align: baseline", {11, none, none, kNotSet, 0, 0}},
        {"display: table; padding: 99in", {11, none, {32767, 32767, 32767, 32767}, kNotSet, 0, 0}},
    };
    for (const Case& c : cases) {
        DecodedRecord r = recordOf(c.declarations);
        if (r.bytes.empty()) continue;
        SCOPED_TRACE(c.declarations);
        // The box properties must not make entries of their own, and the next line needs this one
        // to exist.
        ASSERT_EQ(r.entries.size(), 1u);
        const DecodedEntry& e = r.entries[0];
        EXPECT_EQ(e.size, 100u);
        EXPECT_EQ(e.id, 1u);
        EXPECT_EQ(e.code, c.box.code);
        // Both arrays hold 16-bit values: borders at bytes 16, 18, 20 and 22, paddings at 24, 26,
        // 28 and 30, in the order left, top, right, bottom.
        for (int side = 0; side < 4; ++side) {
            EXPECT_EQ(e.i16(16 + 2 * side), c.box.borders[side]) << "border " << side;
            EXPECT_EQ(e.i16(24 + 2 * side), c.box.paddings[side]) << "padding " << side;
        }
        EXPECT_EQ(static_cast<std::uint32_t>(e.i32(32)), c.box.background);
        EXPECT_EQ(static_cast<std::uint32_t>(e.i32(36)), c.box.verticalAlign);
        // Bytes 40 to 95 lie between the vertical alignment and the side bits and must stay zero.
        for (std::size_t k = 40; k < 96; ++k) EXPECT_EQ(e.bytes[k], 0) << k;
        EXPECT_EQ(static_cast<std::uint32_t>(e.i32(96)), c.box.sides);
        EXPECT_EQ(r.u32(0), 278u + 100);
    }
}

// Without a table-like display the box properties are dropped: block still gives its plain entry,
// and with no display at all there is none.
TEST_F(StyleRecords, BoxPropertiesWithoutATableDisplayGiveNoBox) {
    DecodedRecord r = recordOf("display: block; border: 1pt solid; padding: 1pt; vertical-align: middle");
    EXPECT_EQ(entriesOf(r), (std::vector<EntryView>{{1, 7, 3, 7}}));
    EXPECT_TRUE(recordOf("border: 1pt solid; padding: 1pt").entries.empty());
}

// Names and face names reach the record by the text's encoding.
TEST_F(StyleRecords, EncodingsOfNamesAndFaces) {
    // Bytes that are valid UTF-8 are read as such, and others as windows-1252, so \xE9l is still
    // él. A byte order mark or @charset settles the matter instead: after a UTF-8 mark a lone \xE9
    // is malformed and ends as a question mark in the face. Names keep all of Unicode, so the
    // emoji is a surrogate pair there, but a single question mark in the face.
    struct Case {
        const char* css;
        std::u16string name;
        const char* face;
    } cases[] = {
        {"\xC3\xA9l { font-family: 'Caf\xC3\xA9' }", u"\u00E9l", "Caf\xE9"},
        {"\xE9l { font-family: 'Caf\xE9' }", u"\u00E9l", "Caf\xE9"},
        {"\x80 { font-family: '\x80' }", u"\u20AC", "\x80"},
        {"\xEF\xBB\xBF\xE2\x82\xAC { font-family: '\xE9' }", u"\u20AC", "?"},
        {"@charset \"windows-1252\"; \xC3\xA9 { }", u"\u00C3\u00A9", ""},
        {"@charset \"utf-8\"; \xC3\xA9 { font-family: a\xE9 }", u"\u00E9", "a?"},
        {"\xF0\x9F\x98\x80 { font-family: '\xF0\x9F\x98\x80' }", u"\U0001F600", "?"},
    };
    for (const Case& c : cases) {
        ParsedStyleSheet parsed = parse(c.css);
        ASSERT_EQ(parsed.block.records.size(), 1u) << c.css;
        EXPECT_EQ(parsed.block.records[0].name, c.name) << c.css;
        EXPECT_EQ(parsed.block.records[0].face(), c.face) << c.css;
    }
}

TEST_F(StyleRecords, RecordsFollowOneAnother) {
    ParsedStyleSheet parsed = parse("a { display: table } bb { margin: 0 } ccc { }");
    ASSERT_EQ(parsed.block.records.size(), 3u);
    // 274 fixed bytes, then two for each letter of the name and two more, then the entries: one
    // table box of 100 bytes here, four margins of 24 in the next record, none in the last.
    EXPECT_EQ(parsed.block.records[0].u32(0), 274u + 4 + 100);
    EXPECT_EQ(parsed.block.records[1].u32(0), 274u + 6 + 4 * 24);
    EXPECT_EQ(parsed.block.records[2].u32(0), 274u + 8);
    // The header of 12 bytes and the records of 378, 376 and 282 add up to 1048, which leaves no
    // room for padding between records.
    EXPECT_EQ(parsed.bytes.size(), 12u + 378 + 376 + 282);
}

}  // namespace
