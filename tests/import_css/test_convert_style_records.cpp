// Style-record blocks built by hand, converted into rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/css/convert_style_records.h"
#include "import/css/css_rule_map.h"
#include "import/css/css_style_def.h"
#include "model/fmt_object.h"
#include "qdplatform/qdextras.h"
#include "style_block_writer.h"

namespace {

const HGLOBAL kMinusOne = reinterpret_cast<HGLOBAL>(static_cast<INT_PTR>(-1));

struct Converted {
    FilterResult result;
    CssRuleMap rules;
};

// The block is freed on return while the rules live on, so what the tests read must not lie in the
// block.
std::unique_ptr<Converted> convert(const Bytes& block) {
    GlobalBlock memory(block);
    auto out = std::make_unique<Converted>();
    out->result = convertStyleRecords(nullptr, memory.handle(), out->rules);
    return out;
}

// The rule of one record converted alone.
std::unique_ptr<Converted> convertOne(const RecordWriter& record) {
    return convert(blockBytes({record.bytes()}));
}

// A missing rule throws, which gtest reports as a failure of the test, so no null pointer is
// followed. The reference lasts as long as the Converted.
const CCSSStyleDef& ruleOf(const Converted& c, const std::u16string& name = u"p") {
    const CCSSStyleDef* rule = c.rules.find(name);
    if (rule == nullptr) throw std::runtime_error("no rule");
    return *rule;
}

class ConvertStyleRecords : public ::testing::Test {
  protected:
    // An injected failure that no lock used up would otherwise strike in a later test.
    void TearDown() override { qdFailReset(); }
};

TEST_F(ConvertStyleRecords, HandlesNoneAndMinusOneFailBeforeAnyLock) {
    CssRuleMap rules;
    GlobalBlock block(blockBytes({RecordWriter(u"p").bytes()}));
    // Set after block exists, because GlobalBlock locks its memory itself to fill it and would use
    // up the failure.
    qdFailAfter(QD_FAIL_GLOBAL_LOCK, 1);
    EXPECT_EQ(convertStyleRecords(nullptr, nullptr, rules), ResultFailed);
    EXPECT_EQ(convertStyleRecords(nullptr, kMinusOne, rules), ResultFailed);
    EXPECT_TRUE(rules.empty());
    // The pending lock failure is still there: neither handle was locked.
    EXPECT_EQ(convertStyleRecords(nullptr, block.handle(), rules), ResultNoMemory);
    EXPECT_TRUE(rules.empty());
    EXPECT_EQ(convertStyleRecords(nullptr, block.handle(), rules), ResultOk);
    EXPECT_EQ(rules.size(), 1u);
}

TEST_F(ConvertStyleRecords, BlockIsUnlockedAfterwards) {
    GlobalBlock block(blockBytes({RecordWriter(u"p").bytes(), RecordWriter(u"q").bytes()}));
    CssRuleMap rules;
    ASSERT_EQ(convertStyleRecords(nullptr, block.handle(), rules), ResultOk);
    ASSERT_NE(GlobalLock(block.handle()), nullptr);
    // GlobalUnlock returns FALSE once the lock count is back at zero. A lock left by the converter
    // would make the count 2 before this call, and it would return TRUE.
    EXPECT_FALSE(GlobalUnlock(block.handle())) << "a lock was left behind";
}

TEST_F(ConvertStyleRecords, RecordsInOrderFromTheFirstOffset) {
    // The first record may start after a gap; each next one follows its predecessor's size.
    Bytes block =
        blockBytes({RecordWriter(u"h1").entry(1, 6, Vt::kI4, 0).bytes(),
                    RecordWriter(u"td").entry(1, 19, Vt::kI4, 0).bytes(), RecordWriter(u"x:y").bytes()},
                   20);
    // Offset 20 leaves eight bytes between the 12-byte header and h1.
    auto c = convert(block);
    EXPECT_EQ(c->result, ResultOk);
    ASSERT_EQ(c->rules.size(), 3u);
    EXPECT_EQ(ruleOf(*c, u"h1").display, 6);
    EXPECT_EQ(ruleOf(*c, u"td").display, 19);
    EXPECT_EQ(ruleOf(*c, u"x:y").display, 7);
    EXPECT_EQ(ruleOf(*c, u"x:y").styleName(), u"x:y");
}

TEST_F(ConvertStyleRecords, ZeroRecordsAddNothing) {
    auto c = convert(blockBytes({}));
    EXPECT_EQ(c->result, ResultOk);
    EXPECT_TRUE(c->rules.empty());
}

TEST_F(ConvertStyleRecords, BareRecordGivesTheDefaultsOfANewRule) {
    auto c = convertOne(RecordWriter(u"p").paraBits(0).charBits(0));
    const CCSSStyleDef& r = ruleOf(*c);
    EXPECT_EQ(r.display, 7);
    EXPECT_EQ(r.whiteSpace, 25);
    EXPECT_EQ(r.direction, -1);
    EXPECT_EQ(r.cssWidth, 0);
    EXPECT_EQ(r.cssHeight, 0);
    EXPECT_EQ(r.boxBackground, 0u);
    for (int side = 0; side < 4; ++side) EXPECT_EQ(r.margins[side], 0);
    EXPECT_EQ(r.record().styleType, 1);
    EXPECT_EQ(r.record().paraDef.lineSpacing, 100);
    // Line spacing is set to 100 with its bit 0x40 even when the record marks nothing, so 0x40
    // turns up in the expected presence bits of later tests.
    EXPECT_EQ(r.record().paraPresence, 0x40u);
    EXPECT_EQ(r.record().charPresence, 0u);
    EXPECT_EQ(r.record().fontRecord.lfHeight, -160);
}

TEST_F(ConvertStyleRecords, RulesBelongToTheOwner) {
    FmtObject owner(1);
    GlobalBlock block(blockBytes({RecordWriter(u"p").bytes()}));
    CssRuleMap rules;
    ASSERT_EQ(convertStyleRecords(&owner, block.handle(), rules), ResultOk);
    EXPECT_EQ(rules.find(u"p")->owner(), &owner);
    EXPECT_FALSE(rules.find(u"p")->isListed());
}

TEST_F(ConvertStyleRecords, FirstRuleOfASelectorWins) {
    CssRuleMap rules;
    // A rule already in the map counts as first too: the block's * with display 6 must not replace
    // this 21.
    auto star = std::make_unique<CCSSStyleDef>(nullptr, u"*");
    star->display = 21;
    rules.insert(u"*", std::move(star));
    GlobalBlock block(blockBytes({RecordWriter(u"p").entry(1, 6, Vt::kI4, 0).bytes(),
                                  RecordWriter(u"p").entry(1, 11, Vt::kI4, 0).bytes(),
                                  RecordWriter(u"*").entry(1, 6, Vt::kI4, 0).bytes(),
                                  RecordWriter(u"P").entry(1, 16, Vt::kI4, 0).bytes()}));
    ASSERT_EQ(convertStyleRecords(nullptr, block.handle(), rules), ResultOk);
    EXPECT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules.find(u"p")->display, 6);
    EXPECT_EQ(rules.find(u"*")->display, 21);
    EXPECT_EQ(rules.find(u"P")->display, 16);  // letter case counts
}

// ---- paragraph part -----------------------------------------------------------------------------

struct ParaFieldCase {
    const char* name;
    std::uint32_t recordBit;
    std::size_t offset;  // in the ParaDef
    int width;
    std::uint32_t value;
    // Presence bit expected in the rule; it equals recordBit in the cases below.
    std::uint32_t ruleBit;
};

// 0xFFF6 is -10 as a signed 16-bit indent, so a negative value must come through bit for bit.
const ParaFieldCase kParaFields[] = {
    {"spaceBefore", 0x10, 8, 2, 120, 0x10},  {"spaceAfter", 0x20, 10, 2, 240, 0x20},
    {"leftIndent", 0x2, 2, 2, 0xFFF6, 0x2},  {"firstLine", 0x8, 6, 2, 360, 0x8},
    {"rightIndent", 0x4, 4, 2, 480, 0x4},    {"lineSpacing", 0x40, 12, 2, 150, 0x40},
    {"word14", 0x80, 14, 2, 0x1234, 0x80},   {"word16", 0x100, 16, 2, 0x2345, 0x100},
    {"word18", 0x200, 18, 2, 0x3456, 0x200}, {"dword86", 0x200000, 86, 4, 0x12345678, 0x200000},
};

// Reads raw bytes at ParaDef offsets, which ties the tests to its exact layout. The bytes land in
// the low end of a zeroed 64-bit value on a little-endian machine, so a negative 16-bit field
// reads as unsigned: -300 gives 0xFED4.
std::uint64_t paraField(const CCSSStyleDef& r, std::size_t offset, int width) {
    std::uint64_t v = 0;
    std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&r.record().paraDef) + offset, width);
    return v;
}

class ParaFields : public ::testing::TestWithParam<ParaFieldCase> {};

TEST_P(ParaFields, TakenWithItsBitOnlyWhenTheRecordMarksIt) {
    const ParaFieldCase& k = GetParam();
    auto marked = convertOne(RecordWriter(u"p").para(k.offset, k.value, k.width).paraBits(k.recordBit));
    EXPECT_EQ(paraField(ruleOf(*marked), k.offset, k.width), k.value);
    EXPECT_EQ(ruleOf(*marked).record().paraPresence, k.ruleBit | 0x40);

    // The value is in the record but its bit is not, so the rule must keep what a new one has.
    auto unmarked = convertOne(RecordWriter(u"p").para(k.offset, k.value, k.width));
    const CCSSStyleDef fresh(nullptr, u"p");
    // Line spacing is the exception: unmarked, it becomes 100 whatever a fresh rule holds.
    const std::uint64_t expected = k.recordBit == 0x40 ? 100 : paraField(fresh, k.offset, k.width);
    EXPECT_EQ(paraField(ruleOf(*unmarked), k.offset, k.width), expected);
    EXPECT_EQ(ruleOf(*unmarked).record().paraPresence, 0x40u);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Record, ParaFields, ::testing::ValuesIn(kParaFields),
                         [](const auto& info) { return std::string(info.param.name); });

struct AlignCase {
    std::uint32_t bits;
    std::uint16_t expected;
};

// The stored word is 0x8123. Bit 0x1 brings its top bit, 0x8000, and bit 0x100000 the rest,
// 0x0123; with both the word arrives whole. Neither sets a presence bit, so 0x40 stands alone.
TEST_F(ConvertStyleRecords, AlignmentAndFlagsComeOverByHalvesWithoutBits) {
    const AlignCase cases[] = {{0x1, 0x8000}, {0x100000, 0x0123}, {0x100001, 0x8123}, {0, 0}};
    for (const AlignCase& k : cases) {
        auto c = convertOne(RecordWriter(u"p").para(0, 0x8123, 2).paraBits(k.bits));
        EXPECT_EQ(ruleOf(*c).record().paraDef.alignFlags, k.expected) << std::hex << k.bits;
        EXPECT_EQ(ruleOf(*c).record().paraPresence, 0x40u) << std::hex << k.bits;
    }
}

TEST_F(ConvertStyleRecords, ListWordsComeWholeForAListTypeAboveOne) {
    // No paragraph bits are set here: the list type alone decides whether the words come over.
    auto list = [](std::uint16_t type) {
        return RecordWriter(u"p")
            .para(62, type, 2)
            .para(64, 0x11, 2)
            .para(67, 0x22, 2)
            .para(71, 0x33, 2)
            .para(73, u'.', 2)
            .para(76, 0x44, 2)
            .para(82, 0x25E6, 2);
    };
    auto none = convertOne(list(1));
    const ParaDef& n = ruleOf(*none).record().paraDef;
    const CCSSStyleDef freshRule(nullptr, u"p");
    const ParaDef& fresh = freshRule.record().paraDef;
    EXPECT_EQ(n.listType, 1);
    EXPECT_EQ(n.field64, fresh.field64);
    EXPECT_EQ(n.bulletChar, fresh.bulletChar);
    EXPECT_EQ(ruleOf(*none).record().paraPresence, 0x40u);

    auto bullets = convertOne(list(2));
    const ParaDef& b = ruleOf(*bullets).record().paraDef;
    EXPECT_EQ(b.listType, 2);
    EXPECT_EQ(b.field64, 0x11);
    EXPECT_EQ(b.field67, 0x22);
    EXPECT_EQ(b.field71, 0x33);
    EXPECT_EQ(b.numberSuffix, u'.');
    EXPECT_EQ(b.field76, 0x44);
    EXPECT_EQ(b.bulletChar, 0x25E6);
    // Seven bits, 0x800 to 0x20000, for the seven list words written above.
    EXPECT_EQ(ruleOf(*bullets).record().paraPresence,
              0x40u | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000);
}

// ---- character part -----------------------------------------------------------------------------

TEST_F(ConvertStyleRecords, CharacterFieldsByTheirBits) {
    // Fills the character fields and leaves it to the caller to mark them, so both halves convert
    // the same values with different bits.
    auto full = [] {
        RecordWriter w(u"p");
        w.at(At::kLfHeight, static_cast<std::uint16_t>(-240), 2)
            .at(At::kLfWeight, 700, 2)
            .at(At::kItalic, 1, 1)
            .at(At::kUnderline, 1, 1)
            .at(At::kStrikeOut, 1, 1)
            .at(At::kColour, 0x000000FF, 4)
            .at(At::kBackground, 0x00FF0000, 4)
            .entry(1, 6, Vt::kI4, 0);  // inline, so the background stays the character's
        // The record's face name is one byte per character; the rule must hold it in that form and
        // widened to UTF-16.
        for (int i = 0; i < 5; ++i) w.at(At::kFaceName + i, "Arial"[i], 1);
        return w;
    };
    // Bits 0x1 to 0x20, 0x80 and 0x100; the rule's presence must repeat them exactly.
    auto marked = convertOne(full().charBits(0x1BF));
    const StyleRecord& m = ruleOf(*marked).record();
    EXPECT_STREQ(m.fontRecord.lfFaceName, "Arial");
    char16_t wide[32];
    std::memcpy(wide, m.fontRecordExt.wideFaceName, sizeof wide);
    EXPECT_EQ(std::u16string(wide), u"Arial");
    EXPECT_EQ(m.fontRecord.lfHeight, -240);
    EXPECT_EQ(m.fontRecord.lfWeight, 700);
    EXPECT_EQ(m.fontRecord.lfItalic, 1);
    EXPECT_EQ(m.fontRecord.lfUnderline, 1);
    EXPECT_EQ(m.fontRecord.lfStrikeOut, 1);
    EXPECT_EQ(m.colour, 0x000000FFu);
    EXPECT_EQ(m.background, 0x00FF0000u);
    EXPECT_EQ(m.charPresence, 0x1BFu);

    auto unmarked = convertOne(full().charBits(0));
    const StyleRecord& u = ruleOf(*unmarked).record();
    const CCSSStyleDef freshRule(nullptr, u"p");
    const StyleRecord& fresh = freshRule.record();
    // A byte-wise comparison of the whole font record, so a stray byte of the name or a style flag
    // would show.
    EXPECT_EQ(std::memcmp(&u.fontRecord, &fresh.fontRecord, sizeof fresh.fontRecord), 0);
    EXPECT_EQ(u.colour, fresh.colour);
    EXPECT_EQ(u.background, fresh.background);
    EXPECT_EQ(u.charPresence, 0u);
}

// ---- property entries ---------------------------------------------------------------------------

TEST_F(ConvertStyleRecords, TableLikeDisplayTakesTheBox) {
    for (std::uint32_t code : {11u, 12u, 16u, 19u}) {
        auto c =
            convertOne(RecordWriter(u"p").box(code, {1, 2, 3, -4}, {5, 6, 7, 8}, 0x00123456, 0x102, 0xA));
        const CCSSStyleDef& r = ruleOf(*c);
        EXPECT_EQ(r.display, static_cast<int>(code));
        // The negative border checks that the 16-bit values keep their sign.
        const std::int16_t borders[4] = {1, 2, 3, -4}, paddings[4] = {5, 6, 7, 8};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(r.borderWidths[i], borders[i]) << code;
            EXPECT_EQ(r.paddings[i], paddings[i]) << code;
        }
        EXPECT_EQ(r.boxBackground, 0x00123456u);
        EXPECT_EQ(r.verticalAlign & 0xFF, 2u);
        EXPECT_EQ(r.borderSides, 0xAu);
    }
}

TEST_F(ConvertStyleRecords, OtherDisplayLeavesTheBoxAtZero) {
    for (std::uint32_t code : {0u, 6u, 7u, 13u, 23u}) {
        auto c = convertOne(RecordWriter(u"p").box(code, {1, 2, 3, 4}, {5, 6, 7, 8}, 0x00123456, 1, 0xF));
        const CCSSStyleDef& r = ruleOf(*c);
        EXPECT_EQ(r.display, static_cast<int>(code));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.borderWidths[i] | r.paddings[i], 0) << code;
        EXPECT_EQ(r.boxBackground | r.verticalAlign | r.borderSides, 0u) << code;
    }
}

struct MarginCase {
    std::uint32_t id;
    std::size_t offset;  // in the ParaDef
    std::uint32_t bit;
    int side;  // -1: no margin side
};

TEST_F(ConvertStyleRecords, MarginEntriesSetIndentsAndSides) {
    // Ids 4 to 7 are left, top, right and bottom, with sides 0 to 3. Left and right go to the
    // indents at offsets 2 and 4, top and bottom to the spacing at 8 and 10.
    const MarginCase cases[] = {{4, 2, 0x2, 0}, {5, 8, 0x10, 1}, {6, 4, 0x4, 2}, {7, 10, 0x20, 3}};
    for (const MarginCase& k : cases) {
        // Unit 4 takes the number unchanged, here and in later tests.
        auto c = convertOne(RecordWriter(u"p").length(k.id, 4, -300));
        const CCSSStyleDef& r = ruleOf(*c);
        EXPECT_EQ(paraField(r, k.offset, 2), 0xFED4u) << k.id;  // -300
        EXPECT_EQ(r.record().paraPresence, k.bit | 0x40) << k.id;
        for (int side = 0; side < 4; ++side) EXPECT_EQ(r.margins[side], side == k.side ? -300 : 0) << k.id;
    }
}

TEST_F(ConvertStyleRecords, MarginShorthandSetsTheFourFieldsButNoSide) {
    // Entries apply in order. Id 5 first puts 50 into spaceBefore and margins[1]; the shorthand,
    // id 3, then overwrites spaceBefore with 200 but leaves the side.
    auto c = convertOne(RecordWriter(u"p").length(5, 4, 50).length(3, 4, 200));
    const CCSSStyleDef& r = ruleOf(*c);
    const ParaDef& p = r.record().paraDef;
    EXPECT_EQ(p.leftIndent, 200);
    EXPECT_EQ(p.spaceBefore, 200);
    EXPECT_EQ(p.rightIndent, 200);
    EXPECT_EQ(p.spaceAfter, 200);
    EXPECT_EQ(r.record().paraPresence, 0x2u | 0x10 | 0x4 | 0x20 | 0x40);
    EXPECT_EQ(r.margins[0], 0);
    EXPECT_EQ(r.margins[1], 50);  // from the earlier side entry
    EXPECT_EQ(r.margins[2], 0);
    EXPECT_EQ(r.margins[3], 0);
}

TEST_F(ConvertStyleRecords, ParaFieldsTakeTheLowSixteenBits) {
    auto c = convertOne(RecordWriter(u"p").length(4, 4, 0x12345));
    // The paragraph field has 16 bits: 0x12345 loses its leading 1 there, while the margin side
    // keeps the full number.
    EXPECT_EQ(ruleOf(*c).record().paraDef.leftIndent, 0x2345);
    EXPECT_EQ(ruleOf(*c).margins[0], 0x12345);
}

TEST_F(ConvertStyleRecords, KeywordAndLengthEntries) {
    // For ids 8 and 25 the code field carries the keyword; for 9 and 18 it carries the unit, and
    // the number stands in the value.
    auto c = convertOne(RecordWriter(u"p")
                            .entry(8, 26, Vt::kI4, 0)
                            .length(9, 4, 2880)
                            .length(18, 4, 720)
                            .entry(25, 0x26, Vt::kI4, 0));
    const CCSSStyleDef& r = ruleOf(*c);
    EXPECT_EQ(r.whiteSpace, 26);
    EXPECT_EQ(r.cssWidth, 2880);
    EXPECT_EQ(r.cssHeight, 720);
    EXPECT_EQ(r.direction, 1);
}

TEST_F(ConvertStyleRecords, DirectionCodes) {
    // 0x28 and 0 give -1, the same as a new rule, so these rows show the result and not whether
    // the code was applied.
    const std::pair<std::uint32_t, int> cases[] = {{0x26, 1}, {0x27, 0}, {0x28, -1}, {0, -1}};
    for (auto [code, expected] : cases) {
        auto c = convertOne(RecordWriter(u"p").entry(25, code, Vt::kI4, 0));
        EXPECT_EQ(ruleOf(*c).direction, expected) << code;
    }
    // An unknown code leaves an earlier direction as it was.
    auto c = convertOne(RecordWriter(u"p").entry(25, 0x27, Vt::kI4, 0).entry(25, 0x99, Vt::kI4, 0));
    EXPECT_EQ(ruleOf(*c).direction, 0);
}

TEST_F(ConvertStyleRecords, UnknownIdsAreSkippedBySize) {
    // The walk must step by the stated size. A fixed step of 24 would land in the zero padding of
    // the 40-byte entry, read size 0 and miss the display entry. The last entry, 16 bytes with id
    // 0, must not change display to 11.
    auto c = convertOne(RecordWriter(u"p")
                            .entry(2, 6, Vt::kI4, 0, 40)
                            .entry(99, 6, Vt::kI4, 0)
                            .entry(1, 6, Vt::kI4, 0)
                            .entry(0, 11, Vt::kI4, 0, 16));
    EXPECT_EQ(ruleOf(*c).display, 6);
}

TEST_F(ConvertStyleRecords, RecordOfExactlyHeadAndSelectorHasNoEntries) {
    // Entry bytes lie after the record's stated end: they are not the record's.
    RecordWriter w(u"p");
    // Taken before the entry is added: 274 bytes of head plus p and its NUL at two bytes each, 278
    // in all.
    Bytes record = w.bytes();
    const std::size_t size = record.size();
    w.entry(1, 6, Vt::kI4, 0);
    // The block does hold the entry's bytes, so the stated size alone keeps display at 7 rather
    // than 6.
    auto c = convert(blockBytes({w.bytesWithSize(static_cast<std::uint32_t>(size))}, 12, 1));
    EXPECT_EQ(ruleOf(*c).display, 7);
}

// ---- lengths through entries --------------------------------------------------------------------

struct ValueCase {
    const char* name;
    std::uint32_t vt;
    std::uint64_t bits;
    std::int32_t expected;  // as a unit-4 width
};

// The same bits read by type: 0xF6 is -10 signed and 246 unsigned, 0xFF38 is -200 or 65336.
// OtherType is not taken, so the width keeps its starting 0.
const ValueCase kValues[] = {
    {"I1", Vt::kI1, 0xF6, -10},
    {"UI1", Vt::kUI1, 0xF6, 246},
    {"I2", Vt::kI2, 0xFF38, -200},
    {"UI2", Vt::kUI2, 0xFF38, 65336},
    {"I4", Vt::kI4, 0xFFFFFC18, -1000},
    {"UI4", Vt::kUI4, 1000, 1000},
    {"R4", Vt::kR4, 0x44FA0000, 2000},  // 2000.0f
    {"R8", Vt::kR8, doubleBits(1234.0), 1234},
    {"OtherType", Vt::kBstr, 0x12345678, 0},
};

class EntryValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(EntryValues, ConvertToASignedInteger) {
    const ValueCase& k = GetParam();
    auto c = convertOne(RecordWriter(u"p").entry(9, 4, k.vt, k.bits));
    EXPECT_EQ(ruleOf(*c).cssWidth, k.expected);
}

INSTANTIATE_TEST_SUITE_P(Types, EntryValues, ::testing::ValuesIn(kValues),
                         [](const auto& info) { return std::string(info.param.name); });

// An entry whose value cannot be taken applies nothing: what earlier entries gave stays, and no
// paragraph field or presence bit is set for it.
struct UnusableValueCase {
    const char* name;
    std::uint32_t vt;
    std::uint64_t bits;
    // The value starts at byte 16, so 18 bytes leave two of an I4's four, while 17 are enough for
    // a UI1.
    std::size_t size;
    std::optional<std::int32_t> length;  // as a unit-4 length, when the value makes one
    bool asOpacity;                      // the value makes an opacity (128 below)
};

// 300 and -1 are good lengths but no opacity, since an opacity must fit a byte; the test tries the
// same value in both uses.
const UnusableValueCase kUnusableValues[] = {
    {"I4CutByTheEntry", Vt::kI4, 300, 18, std::nullopt, false},
    {"R8CutByTheEntry", Vt::kR8, doubleBits(300.0), 20, std::nullopt, false},
    {"I2CutByTheEntry", Vt::kI2, 300, 17, std::nullopt, false},
    {"NotANumberType", Vt::kBstr, 300, 24, std::nullopt, false},
    {"EmptyType", 0, 300, 24, std::nullopt, false},
    {"NaN", Vt::kR8, doubleBits(std::nan("")), 24, std::nullopt, false},
    {"BeyondThirtyTwoBits", Vt::kR8, doubleBits(1e20), 24, std::nullopt, false},
    {"UI4AboveTheSignedRange", Vt::kUI4, 0xFFFFFFFFu, 24, std::nullopt, false},
    {"BeyondAByte", Vt::kI4, 300, 24, 300, false},
    {"NegativeForAByte", Vt::kI4, 0xFFFFFFFFu, 24, -1, false},
    {"FitsBoth", Vt::kUI1, 128, 17, 128, true},
};

class UnusableValues : public ::testing::TestWithParam<UnusableValueCase> {};

TEST_P(UnusableValues, AreSkipped) {
    const UnusableValueCase& k = GetParam();
    RecordWriter w(u"p");
    // A red background on a block display, so that the opacity entry has something to act on.
    w.at(At::kBackground, 0xFF, 4).charBits(0x100).entry(1, 7, Vt::kI4, 0);
    // A good entry first, then the case's: where the case gives no length, 500 and 700 must
    // survive.
    w.length(9, 4, 500).entry(9, 4, k.vt, k.bits, k.size);
    w.length(18, 4, 700).entry(18, 4, k.vt, k.bits, k.size);
    for (std::uint32_t id : {3u, 4u, 5u, 6u, 7u}) w.entry(id, 4, k.vt, k.bits, k.size);
    w.entry(24, 0, k.vt, k.bits, k.size);
    auto c = convertOne(w);
    const CCSSStyleDef& rule = ruleOf(*c);
    const StyleRecord& r = rule.record();
    EXPECT_EQ(rule.cssWidth, k.length.value_or(500));
    EXPECT_EQ(rule.cssHeight, k.length.value_or(700));
    // Presence bits of the left and right indents and of the spacing before and after: either the
    // four are set or none.
    const std::uint32_t sides = 0x2 | 0x4 | 0x10 | 0x20;
    EXPECT_EQ(r.paraPresence & sides, k.length ? sides : 0u);
    EXPECT_EQ(r.paraDef.leftIndent, k.length.value_or(0));
    EXPECT_EQ(r.paraDef.spaceAfter, k.length.value_or(0));
    for (int side = 0; side < 4; ++side) EXPECT_EQ(rule.margins[side], k.length.value_or(0)) << side;
    // Without a usable opacity the background stays fully opaque.
    EXPECT_EQ(r.paraDef.paraBackground, k.asOpacity ? 0x007F7FFFu : 0x000000FFu);
}

INSTANTIATE_TEST_SUITE_P(Entries, UnusableValues, ::testing::ValuesIn(kUnusableValues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertStyleRecords, LengthsUseTheFontHeightAfterTheCharacterPart) {
    // Unit 1 multiplies the font height, 2 x 240 = 480; unit 5 is a percentage of it, 50% of 240 =
    // 120.
    auto own = convertOne(RecordWriter(u"p").fontHeight(240).length(9, 1, 2).length(18, 5, 50));
    EXPECT_EQ(ruleOf(*own).cssWidth, 480);
    EXPECT_EQ(ruleOf(*own).cssHeight, 120);
    // Without a font size the rule's default height (-160) counts, by its magnitude.
    auto fallback = convertOne(RecordWriter(u"p").at(At::kLfHeight, 240, 2).length(9, 1, 2));
    // lfHeight 240 was written without its bit 0x2, so it is ignored: 2 x 160 = 320.
    EXPECT_EQ(ruleOf(*fallback).cssWidth, 320);
    // A font size as the companion module writes it, negative: em-relative lengths stay positive.
    auto negative =
        convertOne(RecordWriter(u"p").fontHeight(-240).length(9, 1, 2).length(18, 2, 3).length(4, 5, 50));
    // Height -240 counts as 240: 2 x 240 is 480 and 50% is 120, the same as for the positive size.
    EXPECT_EQ(ruleOf(*negative).cssWidth, 480);
    EXPECT_EQ(ruleOf(*negative).cssHeight, 480);
    EXPECT_EQ(ruleOf(*negative).margins[0], 120);
    EXPECT_EQ(ruleOf(*negative).record().paraDef.leftIndent, 120);
}

// ---- background ---------------------------------------------------------------------------------

struct BackgroundCase {
    const char* name;
    std::uint32_t display;
    int opacity;  // -1: no entry
    std::uint32_t background;
    // 0 doubles as a marker, so a case that blends to black cannot be listed here.
    std::uint32_t paraBackground;  // 0: stays the character background
};

// Opacity 0 gives white, and 255 or no entry the plain colour. At 128 a channel goes about half
// way to white: 0x33 becomes 0x98. The top byte of the colour is cut off when it moves to the
// paragraph. Displays 6 and 19 keep the colour with the characters.
const BackgroundCase kBackgrounds[] = {
    {"Opacity0", 7, 0, 0x000000FF, 0x00FFFFFF},
    {"Opacity255", 7, 255, 0x000000FF, 0x000000FF},
    {"NoOpacity", 7, -1, 0x000000FF, 0x000000FF},
    {"Opacity128", 7, 128, 0x000000FF, 0x007F7FFF},
    {"Display0", 0, 128, 0x00336699, 0x0098B2CC},
    {"TopByteDropped", 7, -1, 0x12345678, 0x00345678},
    {"Inline", 6, 0, 0x000000FF, 0},
    {"TableCell", 19, 0, 0x000000FF, 0},
};

class Backgrounds : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(Backgrounds, BlockBackgroundIsBlendedIntoTheParagraph) {
    const BackgroundCase& k = GetParam();
    RecordWriter w(u"p");
    w.at(At::kBackground, k.background, 4).charBits(0x100).entry(1, k.display, Vt::kI4, 0);
    if (k.opacity >= 0) w.entry(24, 0, Vt::kUI1, static_cast<std::uint64_t>(k.opacity));
    auto c = convertOne(w);
    const StyleRecord& r = ruleOf(*c).record();
    // Moving the colour means three things together: the paragraph gets it with bit 0x400000,
    // field14 gets 0x200, and the character background is replaced by 0x50000000 with its bit
    // 0x100 cleared.
    if (k.paraBackground != 0) {
        EXPECT_EQ(r.paraDef.paraBackground, k.paraBackground);
        EXPECT_EQ(r.paraPresence & 0x400000, 0x400000u);
        EXPECT_EQ(r.paraDef.field14 & 0x200, 0x200);
        EXPECT_EQ(r.background, 0x50000000u);
        EXPECT_EQ(r.charPresence & 0x100, 0u);
    } else {
        EXPECT_EQ(r.background, k.background);
        EXPECT_EQ(r.charPresence & 0x100, 0x100u);
        EXPECT_EQ(r.paraPresence & 0x400000, 0u);
        EXPECT_EQ(r.paraDef.field14 & 0x200, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Blend, Backgrounds, ::testing::ValuesIn(kBackgrounds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertStyleRecords, OpacityIsPerRecord) {
    RecordWriter first(u"a");
    // Opacity 0 on a alone. If it carried over, b's 0xFF would blend to white, 0x00FFFFFF.
    first.entry(24, 0, Vt::kUI1, 0);
    RecordWriter second(u"b");
    second.at(At::kBackground, 0xFF, 4).charBits(0x100);
    auto c = convert(blockBytes({first.bytes(), second.bytes()}));
    EXPECT_EQ(ruleOf(*c, u"b").record().paraDef.paraBackground, 0xFFu);
}

// ---- blocks that do not hold together -----------------------------------------------------------

TEST_F(ConvertStyleRecords, RecordsThatLeaveTheBlockEndTheWalk) {
    const Bytes good = RecordWriter(u"a").bytes();
    const Bytes next = RecordWriter(u"b").bytes();
    struct Case {
        const char* name;
        Bytes block;
        std::vector<std::u16string> rules;
        // Ending the walk early is no error: records before the broken one count, and the result
        // stays ResultOk.
        FilterResult result = ResultOk;
    };
    Bytes sizeZero = next;
    // A zero size gives no way forward; with a count of 0xFFFFFFFF, a walk that went on would read
    // the same record again and again.
    put32(sizeZero, 0, 0);
    Bytes sizeSmall = next;
    put32(sizeSmall, 0, 100);
    Bytes sizePast = next;
    put32(sizePast, 0, next.size() + 1);
    // Its size field still says 278, but 200 bytes are there.
    Bytes shortHead(next.begin(), next.begin() + 200);
    // headerOnly has 8 of the header's 12 bytes, so the count is missing. The empty block has no
    // memory to lock, which is why it alone gives ResultNoMemory.
    const Case cases[] = {
        {"headerOnly", Bytes{0, 0, 0, 0, 12, 0, 0, 0}, {}},
        {"emptyBlockCannotBeLocked", Bytes{}, {}, ResultNoMemory},
        {"firstOffsetPastTheBlock", blockBytes({good}, 12, 1), {}},
        {"countBeyondTheRecords", blockBytes({good}, 12, 0xFFFFFFFF), {u"a"}},
        {"sizeZero", blockBytes({good, sizeZero}, 12, 0xFFFFFFFF), {u"a"}},
        {"sizeBelowTheStyleRecord", blockBytes({good, sizeSmall}), {u"a"}},
        {"sizePastTheBlock", blockBytes({good, sizePast}), {u"a"}},
        {"styleRecordCutByTheBlock", blockBytes({good, shortHead}), {u"a"}},
    };
    for (const Case& k : cases) {
        Bytes block = k.block;
        // Patched in afterwards, because blockBytes pads up to the offset it is given and would
        // build a block of almost 2 GB.
        if (std::string(k.name) == "firstOffsetPastTheBlock") put32(block, 4, 0x7FFFFFF0);
        auto c = convert(block);
        EXPECT_EQ(c->result, k.result) << k.name;
        EXPECT_EQ(c->rules.size(), k.rules.size()) << k.name;
        for (const auto& name : k.rules) EXPECT_NE(c->rules.find(name), nullptr) << k.name;
    }
}

TEST_F(ConvertStyleRecords, EntriesThatLeaveTheRecordEndTheEntries) {
    struct Case {
        const char* name;
        RecordWriter record;
        int display;
        std::int32_t width;
    };
    // entry() with size 0 adds no bytes, so in sizeZero the 24 raw zeros are what is read as an
    // entry. tooShortToApply is passed over by its 12 bytes, and the width after it still applies.
    // boxCutByTheEntry has 40 of a box's 100 bytes: display 16 is taken, the borders are not.
    // sizeFieldCut leaves two bytes, too few for a size.
    const Case cases[] = {
        {"sizeZero", RecordWriter(u"p").entry(1, 6, Vt::kI4, 0).entry(9, 4, Vt::kI4, 5, 0).raw(Bytes(24, 0)),
         6, 0},
        {"sizePastTheRecord", RecordWriter(u"p").length(9, 4, 5).raw({200, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0}),
         7, 5},
        {"tooShortToApply", RecordWriter(u"p").entry(1, 6, Vt::kI4, 0, 12).length(9, 4, 5), 7, 5},
        {"valueCutByTheEntry", RecordWriter(u"p").entry(9, 4, Vt::kR8, doubleBits(99.0), 20), 7, 0},
        {"boxCutByTheEntry", RecordWriter(u"p").entry(1, 16, Vt::kI4, 0x00050005, 40), 16, 0},
        {"sizeFieldCut", RecordWriter(u"p").length(9, 4, 5).raw({1, 0}), 7, 5},
    };
    for (const Case& k : cases) {
        auto c = convertOne(k.record);
        const CCSSStyleDef& r = ruleOf(*c);
        EXPECT_EQ(r.display, k.display) << k.name;
        EXPECT_EQ(r.cssWidth, k.width) << k.name;
        // In boxCutByTheEntry the bytes of the first border hold 5, so 0 shows that a partial box
        // is not read.
        EXPECT_EQ(r.borderWidths[0], 0) << k.name;
    }
}

TEST_F(ConvertStyleRecords, SelectorIsReadInsideItsRecordOnly) {
    // A name length beyond the record: the selector stops at the record's end.
    Bytes record = RecordWriter(u"abc").bytes();
    put16(record, At::kNameBytes, 0xFFFF);
    record.resize(At::kSelector + 4);  // "ab", no NUL
    // The size is rewritten after the cut; the old one, 282, would run past the block and the
    // record would be dropped.
    put32(record, 0, record.size());
    auto c = convert(blockBytes({record}));
    EXPECT_EQ(c->rules.size(), 1u);
    EXPECT_NE(c->rules.find(u"ab"), nullptr);
}

}  // namespace
