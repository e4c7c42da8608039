/*
 * Checks how a style's record is built, marked, copied and derived, and how a document's style
 * list finds, numbers, adopts and rebuilds styles. The tests write fields straight into record()
 * and then compare single fields or raw bytes. A new FmtObject already lists its base style as
 * number 1, which makes the first style added number 2. Style numbers count from 1 with 0 for
 * none, while findStyle gives an index from 0 and -1 for a miss. A derived style belongs to the
 * returned pointer until registration hands it to a document's list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/char_style_def.h"
#include "model/fmt_object.h"
#include "model/null_style_def.h"
#include "model_fixture.h"

namespace {

std::string faceOf(const StyleRecord& r) {
    // The length is capped at 32 because a name that fills the whole array has no terminator to
    // stop at.
    return std::string(r.fontRecord.lfFaceName, strnlen(r.fontRecord.lfFaceName, 32));
}

// Compares raw memory, so bytes left behind a string's terminator count as a difference, which a
// comparison of the strings would miss.
bool sameBytes(const void* a, const void* b, std::size_t n) {
    return std::memcmp(a, b, n) == 0;
}

TEST(StyleRecord, ConstructionDefaults) {
    FmtObject d(kFmtVersion);
    ParaStyleDef s(&d, u"abcd", nullptr, nullptr, nullptr, nullptr);
    const StyleRecord& r = s.record();
    // A name takes two bytes per character, terminator included: "abcd" needs (4 + 1) * 2 = 10,
    // and the record is 274 + 10 = 284 bytes.
    EXPECT_EQ(r.recordSize, 284u);
    EXPECT_EQ(r.nameBytes, 10u);
    EXPECT_EQ(r.styleType, 1u);
    // Heights are negative, at twenty per unit of size: makeFontRecord turns 12 into -240 and 10
    // into -200 in later tests, so -160 stands for size 8.
    EXPECT_EQ(r.fontRecord.lfHeight, -160);
    EXPECT_EQ(r.fontRecord.lfWeight, 400);
    EXPECT_EQ(r.fontRecord.lfCharSet, 1);
    // These two values mean "not set": updateCharPresence gives them no presence bit.
    EXPECT_EQ(r.colour, 0x40000000u);
    EXPECT_EQ(r.background, 0x50000000u);
    EXPECT_EQ(r.charPresence, 0u);
    EXPECT_EQ(r.paraPresence, 0u);
    EXPECT_EQ(r.parentNumber, 0u);
    const ParaDef& p = r.paraDef;
    EXPECT_EQ(p.listType, 1);
    EXPECT_EQ(p.field64, 1);
    EXPECT_EQ(p.field66, 9);
    EXPECT_EQ(p.field67, 2);
    EXPECT_EQ(p.field69, 1);
    EXPECT_EQ(p.field76, 0xFFFF);
    EXPECT_EQ(p.bulletChar, 0x2022);
    EXPECT_EQ(p.field84, 1);
    EXPECT_EQ(p.lineSpacing, 0);
    EXPECT_EQ(p.paraBackground, 0u);
    // A new style's record holds zeroed tab stops. The default stops come in later, for instance
    // in the copy that getParaDef returns.
    const TabStop none[kTabStopCount] = {};
    EXPECT_TRUE(sameBytes(p.tabStops, none, sizeof none));
}

TEST(StyleRecord, UnnamedAndOwnerless) {
    FmtObject d(kFmtVersion);
    CharStyleDef unnamed(&d, u"", nullptr, nullptr);
    // An empty name takes no bytes at all, not even two for a terminator, which leaves the bare
    // 274 bytes.
    EXPECT_EQ(unnamed.record().nameBytes, 0u);
    EXPECT_EQ(unnamed.record().recordSize, 274u);
    // A parent is passed here, but without a document the style drops it and its parent number
    // stays 0. The child below differs only in having a document, and it keeps both.
    ParaStyleDef orphan(nullptr, u"x", nullptr, nullptr, d.baseStyle(), nullptr);
    EXPECT_EQ(orphan.parentStyle(), nullptr);
    EXPECT_EQ(orphan.record().parentNumber, 0u);
    ParaStyleDef child(&d, u"x", nullptr, nullptr, d.baseStyle(), nullptr);
    EXPECT_EQ(child.parentStyle(), d.baseStyle());
    EXPECT_EQ(child.record().parentNumber, 1u);
}

TEST(StyleRecord, UpdateCharPresence) {
    struct Case {
        const char* what;
        void (*change)(StyleRecord&);
        std::uint32_t expected;
    };
    // Each case changes one thing and names the bits that must follow. Colour 0 gives no bit, just
    // like the unset colour, and weight 400 counts as normal. The last case shows the extent of
    // the update: of 0x7000 | 0x1FF the low nine bits are worked out anew and become 0, while
    // 0x7000 is kept.
    const Case cases[] = {
        {"black counts as no colour", [](StyleRecord& r) { r.colour = 0; }, 0},
        {"red is a colour", [](StyleRecord& r) { r.colour = 0xFF; }, CharPresence::kColour},
        {"bold", [](StyleRecord& r) { r.fontRecord.lfWeight = 700; }, CharPresence::kWeight},
        {"normal weight", [](StyleRecord& r) { r.fontRecord.lfWeight = 400; }, 0},
        {"no background", [](StyleRecord& r) { r.background = 0x50000000; }, 0},
        {"zero background", [](StyleRecord& r) { r.background = 0; }, 0},
        {"background", [](StyleRecord& r) { r.background = 0x123456; }, CharPresence::kBackground},
        {"face", [](StyleRecord& r) { r.fontRecord.lfFaceName[0] = 'A'; }, CharPresence::kFaceName},
        {"italic underline strike",
         [](StyleRecord& r) {
             r.fontRecord.lfItalic = r.fontRecord.lfUnderline = r.fontRecord.lfStrikeOut = 1;
         },
         CharPresence::kItalic | CharPresence::kUnderline | CharPresence::kStrikeOut},
        {"option", [](StyleRecord& r) { r.charOption = 3; }, CharPresence::kCharOption},
        {"higher bits stay", [](StyleRecord& r) { r.charPresence = 0x7000 | 0x1FF; }, 0x7000},
    };
    for (const Case& c : cases) {
        FmtObject d(kFmtVersion);
        CharStyleDef s(&d, u"c", nullptr, nullptr);
        // With the height at 0 the height bit stays out of the result, so the cases need to list
        // just the bits of their own change.
        s.record().fontRecord.lfHeight = 0;
        c.change(s.record());
        // Writing to the record does not touch charPresence, so the marks are right only after
        // this call. setFontName and setCharOption set their own bit without it.
        s.updateCharPresence();
        EXPECT_EQ(s.record().charPresence, c.expected) << c.what;
    }
}

TEST(StyleRecord, SetParaDirection) {
    struct Case {
        std::uint16_t word;
        unsigned direction;
        std::uint16_t expected;
    };
    // Direction 1 sets 0x0100 and direction 0 removes it. When that changes the direction and
    // 0x8000 is clear, 0x4000 flips as well: 0x4000 becomes 0x0100 and 0x0000 becomes 0x4100, but
    // 0x8000 becomes 0x8100. A word that already has the wanted direction stays as it is, such as
    // 0x0100 with 1 or 0xC0FF with 0. Direction 2 changes nothing.
    const Case cases[] = {
        {0x4000, 1, 0x0100}, {0x8000, 1, 0x8100}, {0x0100, 1, 0x0100},          {0x0123, 0, 0x4000},
        {0x0123, 2, 0x0123}, {0x0000, 1, 0x4100}, {0xC0FF, 0, 0xC0FF & 0xFEFF},
    };
    for (const Case& c : cases) {
        CharStyleDef s(nullptr, u"c", nullptr, nullptr);
        s.record().paraDef.alignFlags = c.word;
        s.setParaDirection(c.direction);
        EXPECT_EQ(s.record().paraDef.alignFlags, c.expected) << std::hex << c.word << " " << c.direction;
    }
}

TEST(StyleRecord, SetFontNameLeavesNothingOfALongerName) {
    CharStyleDef a(nullptr, u"c", nullptr, nullptr);
    CharStyleDef b(nullptr, u"c", nullptr, nullptr);
    // Writing just "Arial" and its terminator over the longer name would leave "New Roman" behind
    // them. faceOf stops at the terminator and would not notice, hence the byte comparison with a
    // style that never had the longer name.
    a.setFontName("Times New Roman");
    a.setFontName("Arial");
    b.setFontName("Arial");
    EXPECT_EQ(faceOf(a.record()), "Arial");
    EXPECT_TRUE(sameBytes(&a.record().fontRecord, &b.record().fontRecord, sizeof(FontRecord)));
    EXPECT_TRUE(sameBytes(&a.record().fontRecordExt, &b.record().fontRecordExt, sizeof(FontRecordExt)));
    // The setter marks the face name as present by itself; updateCharPresence was not called.
    EXPECT_EQ(a.record().charPresence & CharPresence::kFaceName, CharPresence::kFaceName);
}

TEST(StyleRecord, SetCharOptionSetsAndClearsItsBit) {
    CharStyleDef s(nullptr, u"c", nullptr, nullptr);
    const std::uint32_t others = s.record().charPresence;
    s.setCharOption(5);
    EXPECT_EQ(s.record().charPresence, others | CharPresence::kCharOption);
    // Zero means no option, so the bit goes away again and the other marks are as before.
    s.setCharOption(0);
    EXPECT_EQ(s.record().charPresence, others);
}

TEST(StyleList, SameStyleAndFindStyle) {
    FmtObject d(kFmtVersion);
    CharStyleDef upper(&d, u"Name", nullptr, nullptr);
    CharStyleDef lower(&d, u"name", nullptr, nullptr);
    EXPECT_FALSE(isSameStyle(upper, lower));
    addCharStyle(d, u"a");
    // addStyle appends without looking for an equal style, so this is the way to get duplicates
    // into the list. registerIn would refuse them.
    auto twin = [&](const std::u16string& n) {
        d.addStyle(std::make_unique<CharStyleDef>(&d, n, nullptr, nullptr));
    };
    twin(u"x");  // 3rd entry
    twin(u"y");
    twin(u"x");  // 5th entry, equal to the 3rd
    CharStyleDef probe(&d, u"x", nullptr, nullptr);
    // The probe is not in the list. It is matched by content, which gives index 2 here and number
    // 3 on the next line.
    EXPECT_EQ(d.findStyle(&probe), 2);
    EXPECT_EQ(probe.styleNumber(), 3u);
    // The fifth entry reports number 3, because a number is looked up by content and the first
    // equal entry wins.
    EXPECT_EQ(d.styles()[4]->styleNumber(), 3u);
    EXPECT_EQ(d.findStyle(nullptr), -1);
    // Without a document there is no list to look in, and the number is 0.
    EXPECT_EQ(CharStyleDef(nullptr, u"x", nullptr, nullptr).styleNumber(), 0u);
}

TEST(StyleList, LookupsFollowTheListAsItChanges) {
    FmtObject d(kFmtVersion);
    // If a miss were remembered, the same question after the style is added would still answer
    // null.
    EXPECT_EQ(d.findStyleByName(u"p"), nullptr);  // asked before the style exists
    StyleDefBase* p = addParaStyle(d, u"p");
    StyleDefBase* q = addParaStyle(d, u"q");
    EXPECT_EQ(d.findStyleByName(u"p"), p);
    EXPECT_EQ(d.findStyleByName(u"q"), q);
    // Names are compared with regard to case.
    EXPECT_EQ(d.findStyleByName(u"P"), nullptr);

    // A listed style renamed: found under its new name only; the first of two equal names wins.
    q->setStyleName(u"r");
    EXPECT_EQ(d.findStyleByName(u"q"), nullptr);
    EXPECT_EQ(d.findStyleByName(u"r"), q);
    StyleDefBase* later = addParaStyle(d, u"s");
    p->setStyleName(u"s");
    EXPECT_EQ(d.findStyleByName(u"s"), p);
    EXPECT_EQ(d.findStyle(later), 1);  // the renamed style equals it now and comes first

    // A listed style whose record changes is found by its new content, not its old.
    p->record().paraDef.leftIndent = 5;
    CharStyleDef before(&d, u"s", nullptr, nullptr);
    // The copy brings the paragraph style's type along, so a CharStyleDef object can equal a
    // listed paragraph style: name and record decide, not the class. It holds indent 5 while the
    // listed style moves on to 99, so the first search misses and the second, after the probe is
    // set to 99 too, gives index 1.
    static_cast<StyleDefBase&>(before).record() = p->record();
    p->record().paraDef.leftIndent = 99;
    EXPECT_EQ(d.findStyle(&before), -1);
    before.record().paraDef.leftIndent = 99;
    EXPECT_EQ(d.findStyle(&before), 1);

    // The base style renamed after the document element, as the import does.
    d.baseStyle()->setStyleName(u"doc");
    EXPECT_EQ(d.findStyleByName(u"doc"), d.baseStyle());
    // The new name does not move the base style: it is still the first entry.
    EXPECT_EQ(d.baseStyle()->styleNumber(), 1u);

    rebuildStyleDefs(d, d.styles());
    // From here on the entries are read by position, not through p, q or later, since the rebuild
    // has replaced the list those pointers came from.
    ASSERT_EQ(d.styles().size(), 4u);
    EXPECT_EQ(d.findStyleByName(u"r"), d.styles()[2].get());
    EXPECT_EQ(d.findStyleByName(u"s"), d.styles()[1].get());
    // Entries 2 and 4 are both named "s", but indent 99 against 0 keeps them unequal. The last one
    // therefore has its own number 4, although a search by name stops at the second.
    EXPECT_EQ(d.styles()[3]->styleNumber(), 4u);
}

TEST(StyleRecord, CopyCssFormat) {
    FmtObject d(kFmtVersion);
    StyleDefBase* base = d.baseStyle();
    const StyleRecord before = base->record();
    // A null source is allowed and leaves every byte of the record as it was.
    base->copyCssFormat(nullptr);
    EXPECT_TRUE(sameBytes(&before, &base->record(), sizeof(StyleRecord)));

    CharStyleDef source(nullptr, u"src", nullptr, nullptr);
    StyleRecord& s = source.record();
    // Zeroing the source's paragraph part shows which fields are really copied: a copied field
    // drops to 0 in the base style, one that is left out keeps its old value.
    std::memset(&s.paraDef, 0, sizeof(ParaDef));
    s.paraDef.leftIndent = 720;
    s.paraDef.field78 = 0x7777;
    s.paraDef.field75 = 0x55;
    s.fontRecord.lfWeight = 700;
    s.colour = 0;
    source.setFontName("Courier");
    // Set beforehand to show that the copy leaves this field alone, as it does the style's name.
    base->record().contentClass = 4;
    base->copyCssFormat(&source);
    const StyleRecord& r = base->record();
    EXPECT_EQ(r.paraPresence, 0x6FFBFEu);  // every bit but 0x1, 0x400 and 0x100000
    EXPECT_EQ(r.charPresence, 0x7DFFu);
    EXPECT_EQ(r.paraDef.leftIndent, 720);
    EXPECT_EQ(r.paraDef.listType, 0);  // copied even where the source's value is 0
    EXPECT_EQ(r.paraDef.field78, 0);   // not copied
    EXPECT_EQ(r.paraDef.field75, 0);
    // The source has 0 here, so the 1 is the base style's own value and the field was not copied.
    EXPECT_EQ(r.paraDef.field84, 1);
    // The source's tab stops are all zero, yet the default stops remain.
    EXPECT_TRUE(sameBytes(r.paraDef.tabStops, defaultTabStops, sizeof defaultTabStops));
    EXPECT_EQ(r.fontRecord.lfWeight, 700);
    // Black is copied as a colour here, although updateCharPresence would not count 0 as one.
    EXPECT_EQ(r.colour, 0u);
    EXPECT_EQ(faceOf(r), "Courier");
    EXPECT_EQ(r.contentClass, 4u);
    EXPECT_EQ(base->styleName(), u"[Default]");
}

TEST(StyleRecord, ApplyCharAttributesCopiesOnlyMarkedAttributes) {
    CharStyleDef s(nullptr, u"c", nullptr, nullptr);
    s.record().fontRecord.lfWeight = 700;
    s.record().fontRecord.lfItalic = 1;
    s.record().colour = 0xFF;
    // The marks are set by hand to leave italic out. updateCharPresence would mark it, and the
    // font below would then turn italic.
    s.record().charPresence = CharPresence::kWeight | CharPresence::kColour;
    FontDef f(makeFontRecord("Arial", 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), FontRecordExt{}, kNoColour,
              kNoBackground);
    s.applyCharAttributes(f);
    EXPECT_EQ(f.fontRecord.lfWeight, 700);
    EXPECT_EQ(f.fontRecord.lfItalic, 0);
    EXPECT_EQ(f.colour, 0xFFu);
    EXPECT_EQ(f.fontRecord.lfHeight, -240);
}

TEST(BaseStyle, Record) {
    FmtObject d(kFmtVersion);
    const StyleRecord& r = d.baseStyle()->record();
    // "[Default]" has nine characters, so the name takes (9 + 1) * 2 = 20 bytes and the record 274
    // + 20 = 294.
    EXPECT_EQ(r.recordSize, 294u);
    EXPECT_EQ(r.nameBytes, 20u);
    EXPECT_EQ(r.charPresence, 0x7DFFu);
    EXPECT_EQ(r.paraPresence, 0u);
    EXPECT_EQ(r.parentNumber, 0u);
    EXPECT_EQ(r.fontRecord.lfHeight, -240);
    EXPECT_EQ(r.fontRecord.lfWidth, 1);
    EXPECT_EQ(r.fontRecord.lfWeight, 400);
    EXPECT_EQ(faceOf(r), "Arial");
    EXPECT_EQ(r.paraDef.lineSpacing, 100);
    EXPECT_EQ(r.paraDef.field66, 0x20);
    EXPECT_EQ(r.paraDef.field67, 1);
    EXPECT_EQ(r.paraDef.paraBackground, 0x50000000u);
    EXPECT_TRUE(sameBytes(r.paraDef.tabStops, defaultTabStops, sizeof defaultTabStops));
    // The expected block is zero except for the wide face name at byte 16. "Arial" with its
    // terminator fills 12 bytes, up to byte 27, and any stray byte after it fails the test.
    unsigned char ext[80] = {};
    const char16_t arial[] = u"Arial";
    std::memcpy(ext + 16, arial, sizeof arial);
    EXPECT_TRUE(sameBytes(&r.fontRecordExt, ext, 80));
}

// Derivation: what each kind's operations give.
TEST(Derivation, ParaStyleFromBase) {
    FmtObject d(kFmtVersion);
    // Given a value other than the default 0, so that the child's copy of it can be seen.
    d.baseStyle()->record().paraPresence = 0x40;
    StyleDefPtr child = d.baseStyle()->deriveParaStyle(u"body");
    ASSERT_NE(dynamic_cast<ParaStyleDef*>(child.get()), nullptr);
    // The base style is itself a NullStyleDef; its child must be an ordinary paragraph style.
    EXPECT_EQ(dynamic_cast<NullStyleDef*>(child.get()), nullptr);
    const StyleRecord& r = child->record();
    EXPECT_EQ(faceOf(r), "Arial");
    EXPECT_EQ(r.fontRecord.lfHeight, -240);
    EXPECT_EQ(r.paraDef.lineSpacing, 100);
    EXPECT_TRUE(sameBytes(r.paraDef.tabStops, defaultTabStops, sizeof defaultTabStops));
    // The child takes over the base style's font values but none of its character marks, which
    // were 0x7DFF. The paragraph marks are passed on.
    EXPECT_EQ(r.charPresence, 0u);
    EXPECT_EQ(r.paraPresence, 0x40u);
    EXPECT_EQ(r.parentNumber, 1u);
    EXPECT_EQ(child->parentStyle(), d.baseStyle());
    EXPECT_EQ(child->styleName(), u"body");
    EXPECT_EQ(r.recordSize, 274u + 10u);
    EXPECT_FALSE(child->isListed());
}

TEST(Derivation, ParaStyleChildDropsMarkedColours) {
    struct Case {
        std::uint32_t colour;
        std::uint32_t presence;
        std::uint32_t childColour;
        std::uint32_t childPresence;
    };
    // A marked colour is reset to "not set" in the child and loses its mark, while the weight mark
    // is passed on. An unmarked colour is copied as it is, even 0xFF. The background is marked in
    // each case, so the child's is reset each time.
    const Case cases[] = {
        {0xFF, CharPresence::kColour | CharPresence::kWeight, 0x40000000, CharPresence::kWeight},
        {0, 0, 0, 0},
        {0xFF, 0, 0xFF, 0},
    };
    for (const Case& c : cases) {
        FmtObject d(kFmtVersion);
        StyleDefBase* p = addParaStyle(d, u"p");
        p->record().colour = c.colour;
        p->record().background = 0x00FF00;
        p->record().charPresence = c.presence | CharPresence::kBackground;
        StyleDefPtr child = p->deriveStyle(u"q");
        EXPECT_EQ(child->record().colour, c.childColour);
        EXPECT_EQ(child->record().charPresence, c.childPresence);
        EXPECT_EQ(child->record().background, 0x50000000u);
        EXPECT_EQ(child->record().parentNumber, 2u);
    }
}

TEST(Derivation, CharStyles) {
    FmtObject d(kFmtVersion);
    StyleDefBase* p = addParaStyle(d, u"p");
    p->record().fontRecord.lfWeight = 700;
    p->record().charPresence = CharPresence::kWeight;
    StyleDefPtr fromPara = p->deriveCharStyle(u"em");
    ASSERT_NE(dynamic_cast<CharStyleDef*>(fromPara.get()), nullptr);
    EXPECT_EQ(fromPara->record().styleType, 2u);
    EXPECT_EQ(fromPara->record().fontRecord.lfWeight, 700);
    // From a paragraph style the weight value comes along but its mark does not. Between two
    // character styles, below, the marks are copied too: 0x13 stays 0x13.
    EXPECT_EQ(fromPara->record().charPresence, 0u);
    EXPECT_EQ(fromPara->record().parentNumber, 2u);

    StyleDefBase* c = addCharStyle(d, u"c");
    c->record().charPresence = 0x13;
    StyleDefPtr fromChar = c->deriveCharStyle(u"cc");
    EXPECT_EQ(fromChar->record().charPresence, 0x13u);
    EXPECT_EQ(fromChar->record().parentNumber, 3u);
    EXPECT_EQ(fromChar->getParaDef(), nullptr);

    StyleDefPtr fromBase = d.baseStyle()->deriveCharStyle(u"b");
    EXPECT_EQ(fromBase->record().charPresence, 0u);
    EXPECT_EQ(faceOf(fromBase->record()), "Arial");
}

TEST(Derivation, ParaStyleFromCharStyleTakesTheBaseFormat) {
    FmtObject d(kFmtVersion);
    StyleDefBase* c = addCharStyle(d, u"c");
    // Differs from the base style's -240, which shows that the font comes from the character style
    // even though the paragraph format comes from the base style.
    c->record().fontRecord.lfHeight = -400;
    StyleDefPtr child = c->deriveParaStyle(u"p");
    ASSERT_NE(dynamic_cast<ParaStyleDef*>(child.get()), nullptr);
    const StyleRecord& r = child->record();
    EXPECT_EQ(r.paraDef.lineSpacing, 100);
    EXPECT_EQ(r.paraDef.listType, 1);
    EXPECT_EQ(r.paraDef.field66, 0x20);
    EXPECT_TRUE(sameBytes(r.paraDef.tabStops, defaultTabStops, sizeof defaultTabStops));
    EXPECT_EQ(r.fontRecord.lfHeight, -400);
    EXPECT_EQ(r.parentNumber, 2u);
    EXPECT_EQ(d.styles().size(), 2u);  // the temporary base style is gone
}

TEST(Derivation, DeriveWithFormats) {
    FmtObject d(kFmtVersion);
    ParaDef pd = d.baseStyle()->record().paraDef;
    pd.leftIndent = 500;
    FontDef fd(makeFontRecord("Courier", 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), FontRecordExt{}, 0xFF,
               kNoBackground);

    // Base without format: a character style with the font of a new style.
    StyleDefPtr charChild = d.baseStyle()->deriveStyleWith(u"n", nullptr, nullptr);
    EXPECT_EQ(charChild->record().styleType, 2u);
    // The font is a new style's -160, not the base style's -240.
    EXPECT_EQ(charChild->record().fontRecord.lfHeight, -160);
    // Base with format: a paragraph style with the base font unless one is given.
    StyleDefPtr paraChild = d.baseStyle()->deriveStyleWith(u"n", &pd, nullptr);
    EXPECT_EQ(paraChild->record().styleType, 1u);
    EXPECT_EQ(paraChild->record().paraDef.leftIndent, 500);
    EXPECT_EQ(paraChild->record().fontRecord.lfHeight, -240);
    // N4: missing parts keep the defaults of a new style.
    StyleDefPtr bare = d.baseStyle()->deriveParaStyleWith(u"n", nullptr, &fd);
    // A new style's 0, not the base style's 100: nothing is filled in from the parent here.
    EXPECT_EQ(bare->record().paraDef.lineSpacing, 0);
    EXPECT_EQ(bare->record().fontRecord.lfHeight, -200);
    // The given font has a colour, and the new style's marks follow from the font.
    EXPECT_EQ(bare->record().charPresence & CharPresence::kColour, CharPresence::kColour);
    // P2 falls back on the parent's own parts.
    StyleDefBase* p = addParaStyle(d, u"p");
    p->record().paraDef.spaceAfter = 99;
    StyleDefPtr p2 = p->deriveStyleWith(u"q", nullptr, &fd);
    EXPECT_EQ(p2->record().paraDef.spaceAfter, 99);
    EXPECT_EQ(p2->record().fontRecord.lfHeight, -200);
    // C2 ignores the format.
    StyleDefBase* c = addCharStyle(d, u"c");
    StyleDefPtr c2 = c->deriveStyleWith(u"cc", &pd, nullptr);
    EXPECT_EQ(c2->record().styleType, 2u);
    // The 500 in pd is dropped, since a character style takes no paragraph format.
    EXPECT_EQ(c2->record().paraDef.leftIndent, 0);
}

TEST(Derivation, GetParaDefReplacesTabStops) {
    FmtObject d(kFmtVersion);
    ParaStyleDef p(&d, u"p", nullptr, nullptr, nullptr, nullptr);
    // The record's own stops are zero, so the defaults are put into the returned copy. Changes to
    // that copy do not reach the style.
    ParaDefPtr pd = p.getParaDef();
    ASSERT_NE(pd, nullptr);
    EXPECT_TRUE(sameBytes(pd->tabStops, defaultTabStops, sizeof defaultTabStops));
    pd->leftIndent = 1;
    EXPECT_EQ(p.record().paraDef.leftIndent, 0);  // a copy
}

TEST(StyleList, RegisterInListsAStyleOnce) {
    FmtObject d(kFmtVersion);
    StyleDefPtr s = d.baseStyle()->deriveCharStyle(u"c");
    // The list takes ownership of a style it adopts, so the smart pointer has to let go first;
    // otherwise both would delete it. The second registerIn finds the style already listed and
    // does nothing.
    StyleDefBase* raw = s.release();
    raw->registerIn(d);
    raw->registerIn(d);
    EXPECT_EQ(d.styles().size(), 2u);
    EXPECT_TRUE(raw->isListed());
    // An equal style is listed, so the twin is turned away and its smart pointer remains the
    // owner.
    StyleDefPtr twin = d.baseStyle()->deriveCharStyle(u"c");
    twin->registerIn(d);
    EXPECT_EQ(d.styles().size(), 2u);
    EXPECT_FALSE(twin->isListed());
}

TEST(StyleList, RegisterNumberInGivesTheNumberOfTheFirstEqualStyle) {
    FmtObject d(kFmtVersion);
    FmtObject other(kFmtVersion);
    StyleDefBase* para = d.baseStyle()->deriveParaStyle(u"p").release();
    StyleDefBase* chr = d.baseStyle()->deriveCharStyle(u"c").release();
    StyleDefPtr twin = d.baseStyle()->deriveCharStyle(u"c");
    StyleDefPtr foreign = other.baseStyle()->deriveParaStyle(u"f");
    struct Case {
        StyleDefBase* style;
        std::uint16_t number;
        std::size_t listSize;
    };
    // The rows build on each other, because the list grows from one to the next. The base style is
    // number 1, so the first adopted style becomes 2 and the list has 2 entries.
    const Case cases[] = {
        {para, 2, 2},           // adopted at the end
        {chr, 3, 3},            // adopted at the end
        {para, 2, 3},           // already listed
        {twin.get(), 3, 3},     // an equal style is listed: its number, not adopted
        {foreign.get(), 0, 4},  // another document's style: its own document's number (unlisted there)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.style->registerNumberIn(d), c.number) << testing::PrintToString(c.style->styleName());
        // Asking a second time gives the same number and adds nothing, which the size on the next
        // line confirms after both calls.
        EXPECT_EQ(c.style->registerNumberIn(d), c.style->styleNumber());
        EXPECT_EQ(d.styles().size(), c.listSize);
    }
    EXPECT_FALSE(twin->isListed());
    foreign.release();  // the document owns it now
}

TEST(StyleList, RebuildStyleDefs) {
    FmtObject source(kFmtVersion);
    source.baseStyle()->setStyleName(u"doc");
    StyleDefBase* p = addParaStyle(source, u"P");
    p->record().paraDef.leftIndent = 300;
    p->record().paraPresence = 0x2;
    p->record().contentClass = 7;
    p->record().fontRecord.lfWeight = 700;
    StyleDefBase* c = addCharStyle(source, u"C");
    c->record().colour = 0xFF;

    FmtObject target(kFmtVersion);
    // This style must be gone afterwards: three entries are left, all from the source.
    addParaStyle(target, u"old");
    rebuildStyleDefs(target, source.styles());
    const StyleList& list = target.styles();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(target.docInfo().record.styleCount, 3u);
    EXPECT_EQ(target.baseStyle(), list[0].get());
    EXPECT_NE(dynamic_cast<NullStyleDef*>(list[0].get()), nullptr);
    EXPECT_EQ(list[0]->styleName(), u"doc");
    EXPECT_EQ(list[0]->record().charPresence, 0x7DFFu);
    EXPECT_EQ(list[1]->styleName(), u"P");
    EXPECT_EQ(list[1]->record().styleType, 1u);
    EXPECT_EQ(list[1]->record().parentNumber, 1u);
    EXPECT_EQ(list[1]->record().paraDef.leftIndent, 300);
    // The rebuilt style keeps its indent of 300, but its paragraph marks 0x2 and content class 7
    // start again from 0.
    EXPECT_EQ(list[1]->record().paraPresence, 0u);
    EXPECT_EQ(list[1]->record().contentClass, 0u);
    // The character marks are worked out from the values: the source set weight 700 without
    // marking it, and the mark appears here.
    EXPECT_EQ(list[1]->record().charPresence,
              CharPresence::kFaceName | CharPresence::kHeight | CharPresence::kWeight);
    EXPECT_EQ(list[2]->styleName(), u"C");
    EXPECT_EQ(list[2]->record().styleType, 2u);
    EXPECT_EQ(list[2]->record().parentNumber, 1u);
    EXPECT_EQ(list[2]->record().colour, 0xFFu);
    EXPECT_EQ(list[2]->record().paraDef.lineSpacing, 0);  // a new style's paragraph fields
}

TEST(StyleList, RebuildFromItsOwnList) {
    FmtObject d(kFmtVersion);
    addParaStyle(d, u"P");
    // The list passed in is the one being replaced, so its content must still be readable while
    // the new entries are made. The base style pointer has to move to the new first entry.
    rebuildStyleDefs(d, d.styles());
    ASSERT_EQ(d.styles().size(), 2u);
    EXPECT_EQ(d.styles()[1]->styleName(), u"P");
    EXPECT_EQ(d.baseStyle(), d.styles()[0].get());
}

}  // namespace
