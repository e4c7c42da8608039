/*
 * Exercises the text block of the document model: how appended text is split into character runs,
 * how fonts and paragraph formats are entered once and numbered, when text is refused, and what
 * finish and clear leave behind. A typical test passes styles to append, then compares the runs,
 * fonts and formats of the block with values worked out apart from it. Tests that loop over a
 * table of cases mostly build a new BlockFixture for each case, so no state carries over.
 * Positions in text, font numbers, format numbers and style numbers count from 1, while fontIndex
 * and paraFormatIndex count from 0 and return -1 for nothing found.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/fmt_exception.h"
#include "model/fmt_object.h"
#include "model/table_row.h"
#include "model_fixture.h"
#include "stream_bytes.h"

namespace {

class TextBlockTest : public ::testing::Test, public BlockFixture {
  protected:
    // Opens a paragraph first, because an append with a null style takes its font from the
    // paragraph style and is refused without one. It also enters the font and format of para, so
    // these hold position 0 in the tests that use this fixture's block.
    void SetUp() override { block->newParagraph(para); }
    StyleDefBase* bold(const std::u16string& name = u"b") { return addBoldCharStyle(document, name); }
};

// The last accepted length is the limit itself: 14990 + 10 = 15000 passes outside a table and
// 14990 + 11 = 15001 does not, while in a table the edge lies at 65000. With limitOn false neither
// edge applies, as 15090 and 66000 units show.
TEST_F(TextBlockTest, LimitBounds) {
    struct Case {
        bool inTable;
        bool limitOn;
        std::uint32_t filled;
        std::size_t more;
        bool accepted;
    };
    const Case cases[] = {
        {false, true, 14990, 10, true}, {false, true, 14990, 11, false},  {true, true, 64990, 10, true},
        {true, true, 64990, 11, false}, {false, false, 14990, 100, true}, {true, false, 65000, 1000, true},
    };
    for (const Case& c : cases) {
        BlockFixture f;
        f.block->newParagraph(f.para);
        // The limit is off while filling, because inTable is set only afterwards: the 64990 units
        // of the table cases would otherwise be measured against the lower limit and the
        // preparation itself would throw.
        f.block->limitOn = false;
        f.block->append(std::u16string(c.filled, u'a'), nullptr);
        f.block->inTable = c.inTable;
        f.block->limitOn = c.limitOn;
        const std::u16string more(c.more, u'b');
        // A refused append must leave the block as it was, so the styled attempt meets the same
        // state as the unstyled one. An accepted append uses up the room, so that case stops after
        // the first style. The cast gives both list elements one type, which the braced list
        // needs.
        for (StyleDefBase* style : {static_cast<StyleDefBase*>(nullptr), f.para}) {
            const std::uint32_t before = f.block->textLength();
            const std::size_t runs = f.block->runs().size();
            EXPECT_EQ(f.block->overflows(c.more, style), !c.accepted);
            if (c.accepted) {
                EXPECT_NO_THROW(f.block->append(more, style));
                EXPECT_EQ(f.block->textLength(), before + c.more);
                f.block->limitOn = false;
                break;
            }
            // The refusal has to come before any change: text, count, runs and the end of the
            // paragraph are compared with their values from before the call, so a caller can catch
            // the exception and go on with the block.
            EXPECT_THROW(f.block->append(more, style), TextOverflowException);
            EXPECT_EQ(f.block->textLength(), before);
            EXPECT_EQ(f.block->blockText().size(), before);
            EXPECT_EQ(f.block->runs().size(), runs);
            // The end of an open paragraph lies one past its text, at the place of the closing
            // line feed: with 14990 units in the block, last is 14991.
            EXPECT_EQ(f.block->paragraphs().back()->last, before + 1);
        }
    }
}

// The question asked before appending must answer as the append itself: a finished block takes
// nothing and unstyled text without a paragraph style is refused, neither of them as an overflow.
TEST_F(TextBlockTest, OverflowsAnswersAsAppendDoes) {
    struct Case {
        bool withParagraph;
        bool styled;
        bool finished;
        bool overflows;
    };
    // The block is full in each row, so only the other conditions decide. In the fourth row there
    // is neither a paragraph nor a style, and the missing style counts before the full block:
    // overflows says false and append throws FmtException. In the fifth the finished block ignores
    // the text.
    const Case cases[] = {
        {true, false, false, true},   {true, true, false, true}, {false, true, false, true},
        {false, false, false, false}, {true, true, true, false},
    };
    for (const Case& c : cases) {
        BlockFixture f;
        if (c.withParagraph) f.block->newParagraph(f.para);
        f.block->limitOn = false;
        // The filling is styled with f.para even where no paragraph was opened, since unstyled
        // text would be refused there.
        f.block->append(std::u16string(kBlockLimit, u'a'), f.para);
        f.block->limitOn = true;
        // Finishing has to follow the filling, because a finished block ignores appended text and
        // would stay empty.
        if (c.finished) f.block->finish(false);
        StyleDefBase* style = c.styled ? f.para : nullptr;
        EXPECT_EQ(f.block->overflows(1, style), c.overflows);
        if (c.overflows) {
            EXPECT_THROW(f.block->append(u"b", style), TextOverflowException);
        } else if (!c.finished) {
            EXPECT_THROW(f.block->append(u"b", style), FmtException);
        } else {
            EXPECT_NO_THROW(f.block->append(u"b", style));
        }
    }
}

// An empty text can still start a run. The first append finds no run and starts one of length 0,
// the second matches its font and adds nothing, and the bold one starts a second run of length 0,
// all without changing the text length.
TEST_F(TextBlockTest, EmptyTexts) {
    StyleDefBase* b = bold();
    block->append(u"", nullptr);
    ASSERT_EQ(block->runs().size(), 1u);
    block->append(u"", nullptr);
    EXPECT_EQ(block->runs().size(), 1u);  // the fonts match: nothing changes
    block->append(u"", b);
    ASSERT_EQ(block->runs().size(), 2u);
    EXPECT_EQ(block->runs().back().runLength, 0u);
    EXPECT_EQ(block->textLength(), 0u);
}

// The quick answer for an empty text must never skip an append that would have done something: a run
// to start, a limit to raise or another style's font to enter.
TEST_F(TextBlockTest, AppendsNothingOnlyWhereAnEmptyAppendChangesNothing) {
    enum Before { kNothing, kSameStyle, kOtherStyle, kPastLimit, kFinished };
    struct Case {
        Before before;
        bool styled;
        bool nothing;
    };
    const Case cases[] = {
        {kNothing, true, false},    {kSameStyle, true, true},  {kSameStyle, false, false},
        {kOtherStyle, true, false}, {kPastLimit, true, false}, {kFinished, true, true},
    };
    for (const Case& c : cases) {
        BlockFixture f;
        f.block->newParagraph(f.para);
        StyleDefBase* other = addBoldCharStyle(f.document, u"o");
        if (c.before == kSameStyle) f.block->append(u"x", f.para);
        if (c.before == kOtherStyle) f.block->append(u"x", other);
        if (c.before == kPastLimit) {
            f.block->limitOn = false;
            // One unit more than the limit is needed. At exactly the limit an empty text would
            // still fit, since the length would not pass it, and there would be nothing to raise.
            f.block->append(std::u16string(kBlockLimit + 1, u'a'), f.para);
            f.block->limitOn = true;
        }
        if (c.before == kFinished) f.block->finish(false);
        StyleDefBase* style = c.styled ? f.para : nullptr;
        EXPECT_EQ(f.block->appendsNothing(style), c.nothing) << c.before;
        // Only a true answer is put to the test below, by making the empty append and comparing
        // the block before and after. A false answer merely sends the caller on to append, so it
        // may be given more often than strictly needed.
        if (!c.nothing) continue;
        const std::size_t runs = f.block->runs().size();
        const std::uint32_t length = f.block->textLength();
        // Calling back() on an empty list is undefined, and the finished case had no text
        // appended, so the last run is read only when there is one.
        const std::uint16_t runLength = runs != 0 ? f.block->runs().back().runLength : 0;
        EXPECT_NO_THROW(f.block->append(u"", style));
        EXPECT_EQ(f.block->runs().size(), runs);
        EXPECT_EQ(f.block->textLength(), length);
        if (runs != 0) {
            EXPECT_EQ(f.block->runs().back().runLength, runLength);
        }
    }
}

// Appends with the same style grow the open run, 2 + 3 = 5, and a change of font starts another.
// The bold text fills positions 1 to 5, "p" takes 6 and "zz" starts at 7. Going back to style a
// makes a third run and does not reopen the first.
TEST_F(TextBlockTest, RunContinuationAndSplitting) {
    StyleDefBase* a = bold(u"a");
    block->append(u"xx", a);
    block->append(u"yyy", a);
    ASSERT_EQ(block->runs().size(), 1u);
    EXPECT_EQ(block->runs()[0].runLength, 5u);
    EXPECT_EQ(block->runs()[0].charStyleNumber, a->styleNumber());
    block->append(u"p", nullptr);  // the paragraph's font differs from the bold one
    block->append(u"zz", a);
    ASSERT_EQ(block->runs().size(), 3u);
    const CharRun& unstyled = block->runs()[1];
    EXPECT_EQ(unstyled.first, 6u);
    EXPECT_EQ(unstyled.runLength, 1u);
    // Number 0 marks text appended without a style, which works because the numbers of real styles
    // start at 1.
    EXPECT_EQ(unstyled.charStyleNumber, 0u);
    EXPECT_EQ(unstyled.colour, 0x40000000u);
    EXPECT_EQ(unstyled.background, 0x50000000u);
    EXPECT_EQ(block->runs()[2].charStyleNumber, a->styleNumber());
    EXPECT_EQ(block->runs()[2].first, 7u);
    // Starting a run closes the one before it, so only the last run is still open for more text.
    EXPECT_TRUE(block->runs()[0].closed);
    EXPECT_FALSE(block->runs()[2].closed);
}

TEST_F(TextBlockTest, RunsCoverTheTextWithoutGaps) {
    StyleDefBase* a = bold(u"a");
    StyleDefBase* c = addCharStyle(document, u"c");
    StyleDefBase* q = addParaStyle(document, u"q");
    // The other height gives q a font of its own, so the paragraph opened after the second round
    // changes the font beneath the same character styles.
    q->record().fontRecord.lfHeight = -400;
    const std::u16string texts[] = {u"one", u"", u"three", u"x", u"yy", u"zzz"};
    StyleDefBase* styles[] = {a, nullptr, c, a, nullptr, c};
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 6; ++i) block->append(texts[i], styles[i]);
        block->newParagraph(round == 1 ? q : para);
    }
    // Runs count from 1, and each must start where the one before it ended. A run of length 0
    // leaves the expected position unchanged, so the next run shares its start. At the end the
    // position is one past the text, which shows that the line feeds between paragraphs belong to
    // runs too.
    std::uint32_t next = 1;
    for (const CharRun& run : block->runs()) {
        EXPECT_EQ(run.first, next);
        next += run.runLength;
    }
    EXPECT_EQ(next, block->textLength() + 1);
}

TEST_F(TextBlockTest, UnstyledTextContinuesAcrossParagraphsWithTheSameFont) {
    block->append(u"ab", nullptr);
    block->newParagraph(para);
    block->append(u"cd", nullptr);
    // One run: "ab", the closing line feed (styled with the paragraph style, whose font is the same)
    // and "cd".
    ASSERT_EQ(block->runs().size(), 2u);
    // "ab" stays a run of its own with no style number. The line feed carries the number of the
    // paragraph style and so opens the second run, which "cd" then joins because its font matches:
    // 1 + 2 = 3. The joined text keeps the run's style number although it was appended without a
    // style.
    EXPECT_EQ(block->runs()[0].runLength, 2u);
    EXPECT_EQ(block->runs()[1].runLength, 3u);
    EXPECT_EQ(block->runs()[1].charStyleNumber, para->styleNumber());
}

TEST_F(TextBlockTest, FontNumberOfAFaceNameStyle) {
    StyleDefBase* face = addCharStyle(document, u"face");
    face->setFontName("Courier");
    face->record().fontRecord.lfHeight = -500;  // its own font differs from the merged one in height
    StyleDefBase* plain = bold(u"plain");
    block->append(u"a", face);
    block->append(u"b", plain);
    const FontDefPtr own = face->getFontDef();
    // A style that names a face gives its run the number of the style's own font, not of the font
    // merged with the paragraph style. The plain style below takes the merged one, which is still
    // the active font because its append came last.
    EXPECT_EQ(block->runs()[0].fontNumber, block->fontIndex(own.get()) + 1);
    EXPECT_EQ(block->runs()[1].fontNumber, block->fontIndex(block->activeFont()) + 1);
    // Guards the two comparisons above: if a font were not found, fontIndex would give -1, the sum
    // would be 0, and an equally wrong run number of 0 would pass.
    EXPECT_NE(block->runs()[0].fontNumber, 0u);
    EXPECT_EQ(block->fonts()[block->runs()[1].fontNumber - 1]->fontRecord.lfWeight, 700);
}

TEST_F(TextBlockTest, StyledRunTakesTheStyleColours) {
    StyleDefBase* red = addCharStyle(document, u"red");
    red->record().colour = 0xFF;
    red->record().background = 0xFF00;
    red->record().charPresence |= CharPresence::kColour | CharPresence::kBackground;
    block->append(u"r", red);
    EXPECT_EQ(block->runs()[0].colour, 0xFFu);
    EXPECT_EQ(block->runs()[0].background, 0xFF00u);
}

TEST_F(TextBlockTest, UnregisteredCharStyleEntersTheDocument) {
    StyleDefPtr fresh = document.baseStyle()->deriveCharStyle(u"fresh");
    fresh->record().fontRecord.lfItalic = 1;
    fresh->record().charPresence = CharPresence::kItalic;
    // The append below hands the style to the document, whose list then owns it, so the unique
    // pointer must give it up first or it would be deleted twice.
    StyleDefBase* raw = fresh.release();
    block->append(u"i", raw);
    EXPECT_TRUE(raw->isListed());
    EXPECT_EQ(document.styles().back().get(), raw);
    // The new style is the last in the list and numbers count from 1, so its number equals the
    // size of the list.
    EXPECT_EQ(block->runs()[0].charStyleNumber, document.styles().size());
}

TEST_F(TextBlockTest, FontsAndFormatsAreKeptWithoutDuplicates) {
    FontDefPtr f = para->getFontDef();
    FontRecordExt otherExt = f->fontRecordExt;
    otherExt.wideFaceName[0] = u'Q';
    FontDef* kept = block->addFont(f->fontRecord, f->fontRecordExt, f->colour, f->background);
    // The wide face name plays no part in comparing fonts: a font that differs only there is
    // answered with the one already kept. A different background, tried next, does make another
    // font.
    EXPECT_EQ(block->addFont(f->fontRecord, otherExt, f->colour, f->background), kept);
    const std::size_t fonts = block->fonts().size();
    block->addFont(f->fontRecord, f->fontRecordExt, f->colour, 0x123);
    EXPECT_EQ(block->fonts().size(), fonts + 1);
    EXPECT_EQ(block->fontIndex(nullptr), -1);

    ParaDef a = para->record().paraDef;
    ParaDef b = a;
    b.tabStops[3].position = 7;
    b.field75 = 9;
    ParaDef* first = block->addParaFormat(a, a);
    // Tab stops and field75 are left out of the comparison, so b is answered with the format
    // entered for a. The kept format holds the default tab stops, as the next check shows, whereas
    // a difference in field80 is enough for a new entry.
    EXPECT_EQ(block->addParaFormat(b, b), first);
    EXPECT_TRUE(std::memcmp(first->tabStops, defaultTabStops, sizeof defaultTabStops) == 0);
    ParaDef c = a;
    c.field80 = 1;
    EXPECT_NE(block->addParaFormat(c, c), first);
    // The format of para was entered at position 0 when the fixture opened its paragraph, and a
    // has the same content, so c is the second entry.
    EXPECT_EQ(block->paraFormatIndex(&c), 1);
    EXPECT_EQ(block->paraFormatIndex(nullptr), -1);
    // The list part comes from the second argument.
    ParaDef list = a;
    list.listType = 3;
    EXPECT_EQ(block->addParaFormat(a, list)->listType, 3);
}

TEST_F(TextBlockTest, AlternatingFontsAndFormatsKeepTheirPositions) {
    const FontDef f = para->recordFont();
    FontRecord bold = f.fontRecord;
    bold.lfWeight = 700;
    ParaDef a = para->record().paraDef;
    ParaDef b = a;
    b.leftIndent = 40;
    for (int round = 0; round < 3; ++round) {
        const FontDef* plain = block->addFont(f.fontRecord, f.fontRecordExt, f.colour, f.background);
        const FontDef* heavy = block->addFont(bold, f.fontRecordExt, f.colour, f.background);
        // Asking for the two fonts in turn, and for the first again, would expose a lookup that
        // merely repeats its last answer. The formats below are alternated for the same reason.
        EXPECT_EQ(block->fontIndex(plain), 0);
        EXPECT_EQ(block->fontIndex(heavy), 1);
        EXPECT_EQ(block->fontIndex(plain), 0);
        const ParaDef* first = block->addParaFormat(a, a);
        const ParaDef* second = block->addParaFormat(b, b);
        EXPECT_EQ(block->paraFormatIndex(first), 0);
        EXPECT_EQ(block->paraFormatIndex(second), 1);
    }
    EXPECT_EQ(block->fonts().size(), 2u);
    EXPECT_EQ(block->paraFormats().size(), 2u);

    // Finishing drops the fonts no run uses; positions are those of the fonts kept.
    block->addFont(bold, f.fontRecordExt, 0x00FF00, f.background);
    // Entering a font does not make it the active one: this run takes the paragraph's font at
    // position 0, not the font added just before. The added font and the heavy one are therefore
    // unused and are dropped by finish.
    block->append(u"x", nullptr);
    block->finish(false);
    ASSERT_EQ(block->fonts().size(), 1u);
    const FontDef kept(bold, f.fontRecordExt, 0x00FF00, f.background);
    EXPECT_EQ(block->fontIndex(&kept), -1);
    EXPECT_EQ(block->fontIndex(block->fonts()[0].get()), 0);
    EXPECT_EQ(block->runs()[0].fontNumber, 1u);
}

// The font a styled append on `paraStyle` enters as the active one, worked out apart from the block.
FontDef mergedFont(const StyleDefBase& charStyle, const StyleDefBase& paraStyle) {
    FontDef font = paraStyle.recordFont();
    // The order matters: the paragraph style gives the whole font, and the character style then
    // writes its own attributes over it.
    charStyle.applyCharAttributes(font);
    return font;
}

TEST_F(TextBlockTest, StylesChangedBetweenAppendsEnterTheirNewFonts) {
    struct Case {
        const char* what;
        bool changeParagraphStyle;
        void (*change)(StyleDefBase&);
    };
    // Each change happens between two appends with the same pair of styles, where a font
    // remembered from the first append would be out of date. The changes go through record(),
    // setFontName and setFontDef. "presence only" alters no font value, yet the merged font turns
    // italic because the style's italic value now counts.
    const Case cases[] = {
        {"weight", false,
         [](StyleDefBase& s) {
             s.record().fontRecord.lfWeight = 900;
             s.record().charPresence |= CharPresence::kWeight;
         }},
        {"colour", false,
         [](StyleDefBase& s) {
             s.record().colour = 0x0000FF;
             s.record().charPresence |= CharPresence::kColour;
         }},
        {"face name", false, [](StyleDefBase& s) { s.setFontName("Courier"); }},
        {"presence only", false, [](StyleDefBase& s) { s.record().charPresence |= CharPresence::kItalic; }},
        {"paragraph height", true, [](StyleDefBase& s) { s.record().fontRecord.lfHeight = -480; }},
        {"paragraph face name", true, [](StyleDefBase& s) { s.setFontName("Times"); }},
        {"font set whole", false,
         [](StyleDefBase& s) {
             FontDef font = s.recordFont();
             font.fontRecord.lfWeight = 300;
             s.setFontDef(&font);
         }},
        {"paragraph font set whole", true,
         [](StyleDefBase& s) {
             FontDef font = s.recordFont();
             font.fontRecord.lfHeight = -520;
             s.setFontDef(&font);
         }},
    };
    for (const Case& c : cases) {
        BlockFixture f;
        f.block->newParagraph(f.para);
        StyleDefBase* b = addBoldCharStyle(f.document, u"b");
        // Not marked present: the style's own font differs from the merged one, which is not italic yet.
        b->record().fontRecord.lfItalic = 1;
        b->record().fontRecord.lfHeight = -200;
        f.block->append(u"x", b);
        const std::size_t fonts = f.block->fonts().size();
        c.change(c.changeParagraphStyle ? *f.para : *b);
        f.block->append(u"y", b);
        // Both the style's own font and the merged one are entered as they are now.
        const FontDef want = mergedFont(*b, *f.para);
        const FontDef own = b->recordFont();
        // Only growth is asked for, because the number of new fonts depends on the case. The
        // weight change makes both the style's own font and the merged one new, while a change of
        // paragraph height makes only the merged one new.
        EXPECT_GT(f.block->fonts().size(), fonts) << c.what;
        EXPECT_GE(f.block->fontIndex(&want), 0) << c.what;
        EXPECT_GE(f.block->fontIndex(&own), 0) << c.what;
        ASSERT_NE(f.block->activeFont(), nullptr);
        EXPECT_TRUE(sameFont(*f.block->activeFont(), want)) << c.what;
        // Compared separately because fonts are matched without the wide face name, so the
        // comparison above cannot be relied on to notice a stale one.
        EXPECT_TRUE(f.block->activeFont()->fontRecordExt == want.fontRecordExt) << c.what;
        // A run that starts now takes the changed font.
        f.block->append(u"z", f.para);
        // The text in f.para's style ended the run of b, so this append has to start a run and
        // look up its font number afresh.
        f.block->append(u"w", b);
        const bool ownFace = (b->record().charPresence & CharPresence::kFaceName) != 0;
        EXPECT_EQ(f.block->runs().back().fontNumber, f.block->fontIndex(ownFace ? &own : &want) + 1)
            << c.what;
    }
}

TEST_F(TextBlockTest, ManyStylePairsKeepTheirFontNumbers) {
    // More pairs of styles than the block remembers, each with its own font, in turn and again.
    StyleDefBase* q = addParaStyle(document, u"q");
    q->record().fontRecord.lfHeight = -300;
    std::vector<StyleDefBase*> styles;
    // The weights run from 100 to 700, and the styles at 0, 3 and 6 also name a face, so both ways
    // of choosing a run's font occur among the pairs.
    for (int i = 0; i < 7; ++i) {
        StyleDefBase* s = addCharStyle(document, u"c" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
        s->record().fontRecord.lfWeight = static_cast<std::int16_t>(100 * (i + 1));
        s->record().charPresence |= CharPresence::kWeight;
        if (i % 3 == 0) s->setFontName("Courier");
        styles.push_back(s);
    }
    for (int round = 0; round < 3; ++round) {
        // The second round puts the same character styles on q, whose height differs, and the
        // third returns to para. A font remembered by character style alone would be wrong in
        // both.
        StyleDefBase* paragraphStyle = round == 1 ? q : para;
        block->newParagraph(paragraphStyle);
        for (StyleDefBase* s : styles) {
            // Each style is left for the paragraph style and taken up again at once, so its font
            // number is looked up both after another style and on the return.
            for (StyleDefBase* t : {s, paragraphStyle, s}) {
                block->append(u"ab", t);
                const CharRun& run = block->runs().back();
                const bool ownFace = (t->record().charPresence & CharPresence::kFaceName) != 0;
                const FontDef own = t->recordFont();
                const FontDef want = ownFace ? own : mergedFont(*t, *paragraphStyle);
                EXPECT_EQ(run.fontNumber, block->fontIndex(&want) + 1);
                EXPECT_TRUE(sameFont(*block->activeFont(), mergedFont(*t, *paragraphStyle)));
            }
        }
    }
}

TEST_F(TextBlockTest, FontsPastAFewKeepTheirPositionsThroughFinishing) {
    // More fonts than are found one by one, every third one used by a run: finishing drops the others
    // and the kept ones are found again at their new positions, and not entered twice.
    const FontDef f = para->recordFont();
    auto fontOf = [&](int i) {
        FontRecord record = f.fontRecord;
        record.lfWeight = static_cast<std::int16_t>(100 + i);
        return FontDef(record, f.fontRecordExt, f.colour, f.background);
    };
    constexpr int kFonts = 20;
    for (int i = 0; i < kFonts; ++i) {
        const FontDef font = fontOf(i);
        const FontDef* kept =
            block->addFont(font.fontRecord, font.fontRecordExt, font.colour, font.background);
        EXPECT_EQ(block->addFont(font.fontRecord, font.fontRecordExt, font.colour, font.background), kept);
        // A run of length 0 is enough to count as a use of the font. The uses fall on 0, 3, 6, 9,
        // 12, 15 and 18, which makes the seven fonts that finish keeps.
        if (i % 3 == 0) block->addRun(kept, 1, 0, 0);
    }
    const std::size_t before = block->fonts().size();
    block->finish(false);
    ASSERT_EQ(block->fonts().size(), 7u);
    EXPECT_LT(block->fonts().size(), before);
    for (int i = 0; i < kFonts; ++i) {
        const FontDef font = fontOf(i);
        // Kept fonts close up in their old order: font 18 moves from among the twenty to position
        // 18 / 3 = 6, and a dropped one such as 19 is no longer found.
        EXPECT_EQ(block->fontIndex(&font), i % 3 == 0 ? i / 3 : -1) << i;
    }
    const FontDef last = fontOf(18);
    EXPECT_EQ(block->addFont(last.fontRecord, last.fontRecordExt, last.colour, last.background),
              block->fonts()[6].get());
    EXPECT_EQ(block->fonts().size(), 7u);
}

TEST_F(TextBlockTest, EachNextBlockEntersItsOwnFontsAndFormats) {
    // The styles of a finished block, used again in the next block (made new or cleared), in an order
    // that enters their fonts and formats at other positions than before: each run and paragraph
    // takes its own block's numbers, none the earlier block's.
    StyleDefBase* q = addParaStyle(document, u"q");
    q->record().paraDef.leftIndent = 360;
    StyleDefBase* b = bold();
    StyleDefBase* i = addCharStyle(document, u"i");
    i->record().fontRecord.lfItalic = 1;
    i->record().charPresence |= CharPresence::kItalic;
    // The lambda returns nothing because the ASSERT macros leave their function with a plain
    // return. A failed one ends only this filling, not the test.
    auto fill = [&](TextBlock& into, bool reversed) {
        for (StyleDefBase* paragraphStyle : reversed ? std::vector{q, para} : std::vector{para, q}) {
            Paragraph* paragraph = into.newParagraph(paragraphStyle);
            ASSERT_GE(paragraph->formatNumber, 1);
            ASSERT_LE(paragraph->formatNumber, into.paraFormats().size());
            EXPECT_EQ(into.paraFormats()[paragraph->formatNumber - 1]->leftIndent,
                      std::as_const(*paragraphStyle).record().paraDef.leftIndent);
            for (StyleDefBase* t :
                 reversed ? std::vector{i, b, paragraphStyle} : std::vector{b, i, paragraphStyle}) {
                into.append(u"ab", t);
                const FontDef want = mergedFont(*t, *paragraphStyle);
                EXPECT_EQ(into.runs().back().fontNumber, into.fontIndex(&want) + 1);
                EXPECT_TRUE(sameFont(*into.fonts()[into.runs().back().fontNumber - 1], want));
            }
        }
    };
    fill(*block, false);
    TextBlock* next = document.newTextBlock();
    // In reverse order the format of q is entered first and gets number 1, which para's format has
    // in the first block. A number remembered with the style and used here would point at the
    // wrong format.
    fill(*next, true);
    next->finish(true);
    next->clear();
    fill(*next, false);
}

TEST(TextBlockClear, AClearedBlockFindsItsNewFontsAndFormats) {
    // A block that held more fonts and formats than are found one by one, cleared and filled with a
    // few others, finds those and none of the earlier ones.
    BlockFixture f;
    const FontDef base = f.para->recordFont();
    ParaDef format = f.para->record().paraDef;
    for (int i = 0; i < 12; ++i) {
        FontRecord record = base.fontRecord;
        record.lfWeight = static_cast<std::int16_t>(100 + i);
        f.block->addFont(record, base.fontRecordExt, base.colour, base.background);
        format.leftIndent = static_cast<std::int16_t>(i);
        f.block->addParaFormat(format, format);
    }
    f.block->clear();
    EXPECT_TRUE(f.block->fonts().empty());
    EXPECT_TRUE(f.block->paraFormats().empty());
    FontRecord record = base.fontRecord;
    // Weight 105 was entered by the loop at i = 5, so it would be found if clear emptied the lists
    // but not the lookup behind them. The indent of 5 below checks the same for formats.
    record.lfWeight = 105;
    const FontDef probe(record, base.fontRecordExt, base.colour, base.background);
    EXPECT_EQ(f.block->fontIndex(&probe), -1);
    record.lfWeight = 999;
    const FontDef* fresh = f.block->addFont(record, base.fontRecordExt, base.colour, base.background);
    EXPECT_EQ(fresh->fontRecord.lfWeight, 999);
    // Positions start again at 0 after clearing, although twelve fonts had been entered before.
    EXPECT_EQ(f.block->fontIndex(fresh), 0);
    format.leftIndent = 5;
    EXPECT_EQ(f.block->paraFormatIndex(&format), -1);
    format.leftIndent = 77;
    EXPECT_EQ(f.block->addParaFormat(format, format)->leftIndent, 77);
    EXPECT_EQ(f.block->paraFormatIndex(&format), 0);
    EXPECT_EQ(f.block->paraFormats().size(), 1u);
}

TEST_F(TextBlockTest, ManyDistinctFormatsStayDistinct) {
    // Each format is entered twice in a row, so a lookup that misses an existing entry shows up as
    // a count above 3000. The number of entries is large so that the lookup is also tried after
    // much growth.
    for (int i = 0; i < 3000; ++i) {
        ParaDef p = para->record().paraDef;
        p.leftIndent = static_cast<std::int16_t>(i);
        block->addParaFormat(p, p);
        block->addParaFormat(p, p);
        block->addCellFormat(static_cast<std::uint32_t>(i), 0, nullptr, nullptr, 0);
        block->addCellFormat(static_cast<std::uint32_t>(i), 0, nullptr, nullptr, 0);
    }
    EXPECT_EQ(block->paraFormats().size(), 3000u);  // the paragraph style's own has indent 0
    EXPECT_EQ(block->cellFormats().size(), 3000u);
    ParaDef probe = para->record().paraDef;
    probe.leftIndent = 1234;
    EXPECT_EQ(block->paraFormats()[block->paraFormatIndex(&probe)]->leftIndent, 1234);
}

TEST_F(TextBlockTest, SetTextCountsWithoutRuns) {
    // A separate fixture is used because SetUp has already opened a paragraph in the inherited
    // block, and the list of paragraphs must be empty at the end.
    BlockFixture f;
    f.block->setText(std::u16string(20, u'x'));
    EXPECT_EQ(f.block->textLength(), 20u);
    EXPECT_TRUE(f.block->runs().empty());
    EXPECT_TRUE(f.block->paragraphs().empty());
}

TEST_F(TextBlockTest, AddRunUsesTheActiveLink) {
    Link* link = block->addLink(u"http://a");
    // This is the font of para, entered when SetUp opened the paragraph. Its position 0 gives the
    // run font number 1.
    const FontDef* font = block->fonts()[0].get();
    CharRun& run = block->addRun(font, 3, 4, 2);
    EXPECT_EQ(run.fontNumber, 1u);
    EXPECT_EQ(run.first, 3u);
    EXPECT_EQ(run.runLength, 4u);
    EXPECT_EQ(run.charStyleNumber, 2u);
    EXPECT_EQ(run.linkId, link->linkId);
    EXPECT_EQ(run.inLink, 1u);
    FontDef stranger(font->fontRecord, font->fontRecordExt, 0x1, 0x2);
    // Unlike append, addRun does not enter a font. One the block does not hold, or a null one,
    // gives number 0, which follows from the -1 for not found plus 1.
    EXPECT_EQ(block->addRun(&stranger, 1, 1, 0).fontNumber, 0u);
    EXPECT_EQ(block->addRun(nullptr, 1, 1, 0).fontNumber, 0u);
    EXPECT_TRUE(block->runs()[0].closed);
}

TEST_F(TextBlockTest, AppendingToAFinishedBlockDoesNothing) {
    block->append(u"ab", nullptr);
    block->finish(false);
    // A copy of the text as finish left it, so the check below compares with that state and not
    // with a reference to the same string.
    const std::u16string text = block->blockText();
    block->append(u"cd", nullptr);
    EXPECT_EQ(block->blockText(), text);
    EXPECT_EQ(block->textLength(), 2u);
}

TEST_F(TextBlockTest, AFinishedBlockStillEntersAStylesFormats) {
    block->append(u"ab", para);
    block->finish(false);
    StyleDefBase* wide = addParaStyle(document, u"wide");
    wide->record().paraDef.leftIndent = 40;
    const ParaDef* kept = block->addStyleFormats(*wide);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->leftIndent, 40);
    EXPECT_EQ(block->addStyleFormats(*wide), kept);
    // The new format was entered last, so its position is the size less one.
    const int at = static_cast<int>(block->paraFormats().size()) - 1;
    EXPECT_EQ(block->paraFormatIndex(kept), at);
    // A format of the same content that the block does not hold is found by its content.
    const ParaDef copy = *kept;
    EXPECT_EQ(block->paraFormatIndex(&copy), at);
    // A change of the style's record after its entry enters the new format.
    wide->record().paraDef.leftIndent = 80;
    const ParaDef* changed = block->addStyleFormats(*wide);
    EXPECT_NE(changed, kept);
    EXPECT_EQ(changed->leftIndent, 80);
    // The changed format is added beside the earlier one and does not replace it, so paragraphs
    // that already use the old position keep their format.
    EXPECT_EQ(block->paraFormatIndex(&copy), at);
}

TEST_F(TextBlockTest, AStylesFormatFollowsEachWayItsRecordChanges) {
    struct Case {
        const char* what;
        void (*change)(StyleDefBase&);
        bool (*changed)(const ParaDef&);
    };
    // The record can change by direct writing, through setParaDirection or through setParaDef, and
    // after each of them the format remembered for the style must no longer be given out.
    const Case cases[] = {
        {"record", [](StyleDefBase& s) { s.record().paraDef.leftIndent = 80; },
         [](const ParaDef& p) { return p.leftIndent == 80; }},
        {"direction", [](StyleDefBase& s) { s.setParaDirection(1); },
         [](const ParaDef& p) { return (p.alignFlags & 0x100) != 0; }},
        {"format set whole",
         [](StyleDefBase& s) {
             ParaDef format = s.record().paraDef;
             format.rightIndent = 60;
             s.setParaDef(&format);
         },
         [](const ParaDef& p) { return p.rightIndent == 60; }},
    };
    for (const Case& c : cases) {
        BlockFixture f;
        StyleDefBase* wide = addParaStyle(f.document, u"wide");
        wide->record().paraDef.leftIndent = 40;
        const ParaDef* kept = f.block->addStyleFormats(*wide);
        ASSERT_NE(kept, nullptr) << c.what;
        // A copy taken before the change, needed to put the record back later. Reading through a
        // const reference picks the const overload of record(), so the read asks for no writable
        // access.
        const ParaDef before = std::as_const(*wide).record().paraDef;
        c.change(*wide);
        const ParaDef* now = f.block->addStyleFormats(*wide);
        EXPECT_NE(now, kept) << c.what;
        EXPECT_TRUE(c.changed(*now)) << c.what;
        // Changed back, the style's record is as it was entered: its format is the kept one again.
        wide->record().paraDef = before;
        EXPECT_EQ(f.block->addStyleFormats(*wide), kept) << c.what;
    }
}

TEST(TextBlockMisuse, UnstyledTextNeedsAParagraphStyle) {
    struct Case {
        bool insertParagraph;
        bool styled;
        bool accepted;
    };
    const Case cases[] = {
        {false, false, false}, {true, false, false}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        BlockFixture f;
        // This paragraph has no style, so opening it is not enough for unstyled text: the second
        // row is refused just as the first is. A style passed to append is accepted with or
        // without a paragraph.
        if (c.insertParagraph) f.block->insertParagraph(nullptr, 1, 1, 0);
        StyleDefBase* style = c.styled ? f.para : nullptr;
        if (!c.accepted) {
            EXPECT_THROW(f.block->append(u"x", style), FmtException);
            EXPECT_EQ(f.block->textLength(), 0u);
            continue;
        }
        f.block->append(u"x", style);
        ASSERT_EQ(f.block->runs().size(), 1u);
        EXPECT_EQ(f.block->textLength(), 1u);
        EXPECT_EQ(f.block->runs()[0].fontNumber, 1u);
        if (c.insertParagraph) {
            EXPECT_EQ(f.block->paragraphs()[0]->last, 2u);
        }
    }
}

// Links: a change of the active link starts a new run.
TEST_F(TextBlockTest, LinkChangesStartRuns) {
    block->append(u"before", nullptr);
    Link* first = block->addLink(u"http://one");
    block->append(u"in", nullptr);
    block->append(u"side", nullptr);
    Link* second = block->addLink(u"http://two");
    block->append(u"next", nullptr);
    block->activeLink = nullptr;
    block->append(u"after", nullptr);
    // The font is the same throughout, so only the link separates these runs. "in" and "side"
    // share a link and join to 6 characters, and clearing activeLink makes "after" a run without a
    // link.
    ASSERT_EQ(block->runs().size(), 4u);
    EXPECT_EQ(block->runs()[0].linkId, 0u);
    EXPECT_EQ(block->runs()[1].linkId, first->linkId);
    EXPECT_EQ(block->runs()[1].inLink, 1u);
    EXPECT_EQ(block->runs()[1].runLength, 6u);
    EXPECT_EQ(block->runs()[2].linkId, second->linkId);
    EXPECT_EQ(block->runs()[3].linkId, 0u);
    EXPECT_EQ(block->runs()[3].inLink, 0u);
    StyleDefBase* a = bold(u"a");
    block->append(u"s", a);
    block->addLink(u"http://three");
    block->append(u"t", a);
    // Bold "s" is the fifth run. "t" has the same style and would have joined it, but the new link
    // makes it the sixth.
    EXPECT_EQ(block->runs().size(), 6u);
}

TEST(Links, IdsAndUrls) {
    BlockFixture f;
    Link* one = f.block->addLink(u"0123456789");
    EXPECT_EQ(one->linkId, 1u);
    // The size is in bytes and counts a closing null unit: (10 + 1) * 2 = 22. An empty address is
    // the exception below, with 0 and not 2.
    EXPECT_EQ(one->urlBytes, 22u);
    EXPECT_EQ(one->linkKind, 1u);
    EXPECT_EQ(f.block->activeLink, one);
    Link* empty = f.block->addLink(u"");
    EXPECT_EQ(empty->urlBytes, 0u);
    EXPECT_EQ(f.block->activeLink, empty);
    TextBlock* next = f.document.newTextBlock();
    // Link ids are counted across the document, so the first link of another block gets 3, and the
    // counter then holds 4, the next id. The explicit length keeps the null inside the string, and
    // the stored address ends before it.
    EXPECT_EQ(next->addLink(std::u16string(u"ab\0cd", 5))->linkId, 3u);
    EXPECT_EQ(next->links()[0]->linkUrl, u"ab");
    EXPECT_EQ(f.document.linkCounter(), 4u);
    EXPECT_TRUE(f.block->runs().empty());  // a link without text has no run
}

}  // namespace

// A cleared block is filled as a new one is: the same records, numbers and stream.
TEST(TextBlockClear, AClearedBlockWritesAsANewOne) {
    struct Styled {
        // Members are initialised in the order they are declared, so the document must come first:
        // the styles and the block below are made from it.
        FmtObject document{kFmtVersion};
        StyleDefBase* para = addParaStyle(document, u"p");
        StyleDefBase* bold = addBoldCharStyle(document, u"b");
        TextBlock* block = document.newTextBlock();
    };
    auto fill = [](Styled& s) {
        s.block->inTable = true;
        s.block->newParagraph(s.para);
        s.block->append(u"plain ", nullptr);
        s.block->addLink(u"http://one");
        s.block->append(u"bold", s.bold);
        s.block->activeLink = nullptr;
        s.block->newParagraph(s.para);
        s.block->append(u"second", nullptr);
        const Box box{1, 2, 3, 4};
        auto row = std::make_unique<TableRow>(*s.block, 1);
        // The row belongs to this block, and its cell format is entered in the same block, so the
        // position of the format is part of what the two streams compare.
        row->addCell()->setFormat(s.block->addCellFormat(0x50000000, 1, &box, &box, 30));
        s.block->addRow(std::move(row));
        s.block->finish(true);
    };
    Styled fresh;
    fill(fresh);
    Styled reused;
    // Another filling first, with the limit turned off and with the fonts, formats and cell format of
    // the later one after others of its own, so that positions kept from it would be wrong.
    reused.block->limitOn = false;
    reused.block->newParagraph(reused.bold);
    reused.block->append(std::u16string(300, u'x'), reused.bold);
    reused.block->newParagraph(reused.para);
    reused.block->append(u"y", nullptr);
    const Box other{9, 9, 9, 9};
    const Box box{1, 2, 3, 4};
    auto row = std::make_unique<TableRow>(*reused.block, 2);
    row->addCell()->setFormat(reused.block->addCellFormat(0, 2, &other, nullptr, 5));
    // Here the shared cell format is entered second, after a different one, whereas fill enters it
    // first. A position kept through clear would therefore change the stream.
    row->addCell()->setFormat(reused.block->addCellFormat(0x50000000, 1, &box, &box, 30));
    reused.block->addRow(std::move(row));
    reused.block->finish(false);
    reused.block->clear();
    // Clearing has to undo more than the text: without reset flags, the finished block would
    // ignore the next filling, and inTable and limitOn would carry over the choices of the earlier
    // one.
    EXPECT_EQ(reused.block->textLength(), 0u);
    EXPECT_FALSE(reused.block->finished());
    EXPECT_FALSE(reused.block->inTable);
    EXPECT_TRUE(reused.block->limitOn);
    fill(reused);
    // Both documents were set up with the same styles and both blocks were filled by the same
    // steps, so a difference in the streams can come only from something the earlier filling left
    // behind.
    EXPECT_EQ(writeBlock(*reused.block), writeBlock(*fresh.block));
}
