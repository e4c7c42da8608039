/*
 * Pins down how a text block keeps its paragraphs, text positions, formats and fonts in step, and
 * how a document keeps its blocks and its style list. Positions and the numbers stored in
 * paragraphs and runs start at 1, with 0 for no format, while the index lookups start at 0 and
 * give a negative value for nothing found. The usual path is newParagraph, append, close and
 * finish; starting a paragraph closes the one before it, and starting a block finishes the one
 * before it. The later tests change styles after use and check that formats and lookups follow.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/fmt_exception.h"
#include "model/fmt_object.h"
#include "model_fixture.h"

namespace {

// An open paragraph's last is one past its text: after "abc" it is 4, exactly where close puts the
// line feed, so closing leaves the number as it is. The second close changes nothing. Style number
// 2 follows from the default style being 1 and "p" being added next.
TEST(Paragraphs, CloseAddsALineFeed) {
    BlockFixture f;
    Paragraph* p = f.block->newParagraph(f.para);
    EXPECT_EQ(p->first, 1u);
    EXPECT_EQ(p->last, 1u);
    EXPECT_EQ(p->paraStyleNumber, 2u);
    EXPECT_EQ(p->formatNumber, 1u);
    f.block->append(u"abc", nullptr);
    EXPECT_EQ(p->last, 4u);
    f.block->close(*p);
    EXPECT_EQ(f.block->blockText(), u"abc\n");
    EXPECT_EQ(p->first, 1u);
    EXPECT_EQ(p->last, 4u);
    EXPECT_TRUE(p->closed);
    f.block->close(*p);
    EXPECT_EQ(f.block->blockText(), u"abc\n");
}

// After closing, last is the position of the line feed itself, whether the text brought it along
// or close added it: 3 for "ab\n", and 1 for an empty paragraph.
TEST(Paragraphs, CloseCases) {
    struct Case {
        std::u16string text;
        std::u16string after;
        std::uint16_t last;
    };
    const Case cases[] = {
        {u"ab\n", u"ab\n", 3},  // already ends in a line feed
        {u"", u"\n", 1},        // empty: one line feed, first = last
    };
    for (const Case& c : cases) {
        BlockFixture f;
        Paragraph* p = f.block->newParagraph(f.para);
        if (!c.text.empty()) f.block->append(c.text, nullptr);
        f.block->close(*p);
        EXPECT_EQ(f.block->blockText(), c.after);
        EXPECT_EQ(p->first, 1u);
        EXPECT_EQ(p->last, c.last);
    }
}

// The block's text already ends in a line feed here, but it belongs to the first paragraph. "a\n"
// takes positions 1 and 2, so the second paragraph starts at 3 and its own line feed stands there
// too. A check on the block's last character alone would wrongly skip it.
TEST(Paragraphs, EmptyParagraphAfterALineFeedStillGetsOne) {
    BlockFixture f;
    f.block->newParagraph(f.para);
    f.block->append(u"a", nullptr);
    Paragraph* second = f.block->newParagraph(f.para);  // closes the first with "\n"
    f.block->close(*second);
    EXPECT_EQ(f.block->blockText(), u"a\n\n");
    EXPECT_EQ(second->first, 3u);
    EXPECT_EQ(second->last, 3u);
}

// The text fills the block exactly to its limit, and the break goes one character past it. The
// limit must therefore not be taken as a hard bound on textLength.
TEST(Paragraphs, CloseOnAFullBlockStillAddsTheBreak) {
    BlockFixture f;
    Paragraph* p = f.block->newParagraph(f.para);
    f.block->append(std::u16string(kBlockLimit, u'x'), nullptr);
    f.block->close(*p);
    EXPECT_EQ(f.block->textLength(), kBlockLimit + 1);
    EXPECT_TRUE(f.block->limitOn);
}

TEST(Paragraphs, FinishWithoutBreak) {
    BlockFixture f;
    Paragraph* p = f.block->newParagraph(f.para);
    f.block->append(u"ab", nullptr);
    f.block->finish(false);
    // The length is given because the literal would otherwise end at its NUL. The NUL is stored in
    // the text but not counted by textLength: three characters, length 2. Without a break no null
    // paragraph is added, and the paragraph's own last, 3, covers the NUL.
    EXPECT_EQ(f.block->blockText(), std::u16string(u"ab\0", 3));
    EXPECT_EQ(f.block->textLength(), 2u);
    EXPECT_EQ(p->last, 3u);
    ASSERT_EQ(f.block->paragraphs().size(), 1u);
    EXPECT_TRUE(f.block->finished());
}

TEST(Paragraphs, FinishWithBreakAndTableBlocks) {
    for (bool table : {false, true}) {
        BlockFixture f;
        Paragraph* p = f.block->newParagraph(f.para);
        f.block->append(u"ab", nullptr);
        f.block->inTable = table;
        // In a table block finish(false) must act like finish(true), so both rounds expect the
        // same result.
        f.block->finish(table ? false : true);
        EXPECT_EQ(f.block->blockText(), std::u16string(u"ab\n\0", 4));
        EXPECT_EQ(f.block->textLength(), 3u);
        EXPECT_EQ(p->last, 3u);
        ASSERT_EQ(f.block->paragraphs().size(), 2u);
        const Paragraph& closing = *f.block->paragraphs()[1];
        // The line feed at 3 ends the real paragraph, and the NUL at 4 gets a paragraph of its
        // own, which takes over the style number. It does not become the active paragraph; that
        // stays the last real one.
        EXPECT_NE(dynamic_cast<const NullParagraph*>(&closing), nullptr);
        EXPECT_EQ(closing.first, 4u);
        EXPECT_EQ(closing.last, 4u);
        EXPECT_EQ(closing.paraStyleNumber, 2u);
        EXPECT_EQ(f.block->activeParagraph(), p);
    }
}

// A block without paragraphs gets neither line feed nor NUL, so its text stays empty. A finished
// block is left alone by a second finish: no further NUL and no third paragraph.
TEST(Paragraphs, FinishWithoutParagraphsAndTwice) {
    BlockFixture f;
    f.block->finish(true);
    EXPECT_TRUE(f.block->blockText().empty());
    BlockFixture g;
    g.block->newParagraph(g.para);
    g.block->append(u"x", nullptr);
    g.block->finish(true);
    const std::u16string text = g.block->blockText();
    g.block->finish(true);
    EXPECT_EQ(g.block->blockText(), text);
    EXPECT_EQ(g.block->paragraphs().size(), 2u);
}

TEST(Paragraphs, FinishDropsUnusedFonts) {
    BlockFixture f;
    f.block->newParagraph(f.para);
    const FontDefPtr base = f.para->getFontDef();
    FontRecord ra = base->fontRecord;
    ra.lfWeight = 100;
    FontRecord rb = base->fontRecord;
    rb.lfWeight = 200;
    f.block->addFont(ra, base->fontRecordExt, kNoColour, kNoBackground);
    f.block->addFont(rb, base->fontRecordExt, kNoColour, kNoBackground);
    // Fonts: [paragraph font, A, B]; runs use only B.
    const FontDef* b = f.block->fonts()[2].get();
    // Runs are added directly, without text, so that nothing uses the paragraph font or A.
    f.block->addRun(b, 1, 0, 0);
    f.block->addRun(b, 1, 0, 0);
    f.block->finish(false);
    ASSERT_EQ(f.block->fonts().size(), 1u);
    EXPECT_EQ(f.block->fonts()[0]->fontRecord.lfWeight, 200);
    // B was third in the list and is now alone, so finish has to renumber the runs along with
    // dropping the fonts; a run still saying 3 would point past the end. The run's number is 1
    // where fontIndex gives 0.
    for (const CharRun& run : f.block->runs()) EXPECT_EQ(run.fontNumber, 1u);
    EXPECT_EQ(f.block->fontIndex(f.block->fonts()[0].get()), 0);
}

// The arguments are the format, first, last and the style number. Only numbers are stored: style
// stays null, the positions are taken as given, and a null format gives format number 0. The
// inserted paragraph becomes the active one.
TEST(Paragraphs, InsertParagraph) {
    BlockFixture f;
    const ParaDef* kept = f.para->registerFormatsIn(*f.block);
    Paragraph* first = f.block->insertParagraph(kept, 1, 5, 2);
    Paragraph* second = f.block->insertParagraph(nullptr, 6, 9, 0);
    EXPECT_EQ(first->formatNumber, 1u);
    EXPECT_EQ(first->paraStyleNumber, 2u);
    EXPECT_EQ(first->style, nullptr);
    EXPECT_FALSE(first->closed);
    EXPECT_EQ(second->formatNumber, 0u);
    EXPECT_EQ(second->first, 6u);
    EXPECT_EQ(second->last, 9u);
    EXPECT_EQ(f.block->activeParagraph(), second);
}

// The result is the paragraph that is last afterwards, not the one removed. A sole paragraph is
// never dropped, so the first call returns it and the count stays 1; with two, the second goes and
// the first is active again.
TEST(Paragraphs, DropLastParagraph) {
    BlockFixture f;
    Paragraph* only = f.block->newParagraph(f.para);
    EXPECT_EQ(f.block->dropLastParagraph(), only);
    EXPECT_EQ(f.block->paragraphs().size(), 1u);
    f.block->newParagraph(f.para);
    EXPECT_EQ(f.block->dropLastParagraph(), only);
    EXPECT_EQ(f.block->paragraphs().size(), 1u);
    EXPECT_EQ(f.block->activeParagraph(), only);
}

// setStyle records the style and its number but enters no format in the block, hence format number
// 0. A null style is accepted without effect, and a null paragraph ignores any style.
TEST(Paragraphs, SetStyle) {
    BlockFixture f;
    Paragraph* p = f.block->insertParagraph(nullptr, 1, 1, 0);
    p->setStyle(nullptr);
    EXPECT_EQ(p->style, nullptr);
    p->setStyle(f.para);
    EXPECT_EQ(p->style, f.para);
    EXPECT_EQ(p->paraStyleNumber, 2u);
    EXPECT_EQ(p->formatNumber, 0u);
    NullParagraph n(*f.block, nullptr);
    n.setStyle(f.para);
    EXPECT_EQ(n.style, nullptr);
}

TEST(Paragraphs, CharacterStyleParagraphHasNoFormat) {
    BlockFixture f;
    StyleDefBase* c = addCharStyle(f.document, u"c");
    Paragraph* p = f.block->newParagraph(c);
    EXPECT_EQ(p->formatNumber, 0u);
    EXPECT_EQ(p->paraStyleNumber, 3u);
}

// Each case changes one value of a style already used in the block. Paragraph values, background
// included, must lead to one new format, and font values, text colour included, to one new font. A
// changed tab stop alone leads to neither.
TEST(Paragraphs, StylesChangedBetweenParagraphsEnterTheirNewFormats) {
    struct Case {
        const char* what;
        void (*change)(StyleDefBase&);
        bool newFormat;
        bool newFont;
    };
    const Case cases[] = {
        {"indent", [](StyleDefBase& s) { s.record().paraDef.leftIndent = 720; }, true, false},
        {"list part", [](StyleDefBase& s) { s.record().paraDef.listType = 3; }, true, false},
        {"background", [](StyleDefBase& s) { s.record().paraDef.paraBackground = 0x00FF00; }, true, false},
        {"tab stops only", [](StyleDefBase& s) { s.record().paraDef.tabStops[2].position = 5; }, false,
         false},
        {"font height", [](StyleDefBase& s) { s.record().fontRecord.lfHeight = -480; }, false, true},
        {"colour", [](StyleDefBase& s) { s.record().colour = 0x0000FF; }, false, true},
    };
    for (const Case& c : cases) {
        BlockFixture f;
        f.block->newParagraph(f.para);
        const std::size_t formats = f.block->paraFormats().size();
        const std::size_t fonts = f.block->fonts().size();
        c.change(*f.para);
        // Straight from the style, as no line feed closing a paragraph enters its font first.
        const ParaDef* kept = f.para->registerFormatsIn(*f.block);
        EXPECT_EQ(f.block->paraFormats().size(), formats + (c.newFormat ? 1 : 0)) << c.what;
        EXPECT_EQ(f.block->fonts().size(), fonts + (c.newFont ? 1 : 0)) << c.what;
        const FontDef own = f.para->recordFont();
        // The font is looked up by content: own is a local copy, so its address cannot be in the
        // block's list.
        EXPECT_GE(f.block->fontIndex(&own), 0) << c.what;
        const Paragraph* p = f.block->newParagraph(f.para);
        EXPECT_EQ(p->formatNumber, f.block->paraFormatIndex(kept) + 1) << c.what;
        const ParaDefPtr want = f.para->getParaDef();
        EXPECT_EQ(p->formatNumber, f.block->paraFormatIndex(want.get()) + 1) << c.what;
    }
}

TEST(Paragraphs, ManyParagraphStylesKeepTheirFormatNumbers) {
    // More paragraph styles than the block remembers, in turn and again.
    BlockFixture f;
    std::vector<StyleDefBase*> styles;
    for (int i = 0; i < 7; ++i) {
        StyleDefBase* s = addParaStyle(f.document, u"s" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
        // Indents run from 0 to 600 and are all different, while the heights repeat every three
        // styles: -200, -220, -240. So a format belongs to one style, but a font is shared by
        // several.
        s->record().paraDef.leftIndent = static_cast<std::int16_t>(100 * i);
        s->record().fontRecord.lfHeight = static_cast<std::int16_t>(-200 - 20 * (i % 3));
        styles.push_back(s);
    }
    for (int round = 0; round < 3; ++round) {
        for (StyleDefBase* s : styles) {
            const Paragraph* p = f.block->newParagraph(s);
            ASSERT_GE(p->formatNumber, 1u);
            const ParaDef& format = *f.block->paraFormats()[p->formatNumber - 1];
            EXPECT_EQ(format.leftIndent, s->record().paraDef.leftIndent);
            f.block->append(u"x", nullptr);
            EXPECT_EQ(f.block->runs().back().fontNumber, f.block->fontIndex(f.block->activeFont()) + 1);
            EXPECT_EQ(f.block->activeFont()->fontRecord.lfHeight, s->record().fontRecord.lfHeight);
        }
    }
    // 21 paragraphs leave only 7 formats: the second and third rounds must find the existing ones
    // again.
    EXPECT_EQ(f.block->paraFormats().size(), styles.size());
}

// Paragraphs of a few styles in turn, one style changing in between: the changed one takes its new
// format, the others keep theirs, with more styles in turn than the block remembers too.
TEST(Paragraphs, StylesInTurnFollowAChangeOfOne) {
    for (const int count : {2, 11}) {
        BlockFixture f;
        std::vector<StyleDefBase*> styles;
        for (int i = 0; i < count; ++i) {
            StyleDefBase* s =
                addParaStyle(f.document, u"t" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
            s->record().paraDef.leftIndent = static_cast<std::int16_t>(50 * i);
            styles.push_back(s);
        }
        for (int round = 0; round < 3; ++round) {
            // The change comes after two full rounds, when the style's old format is already in
            // use.
            if (round == 2) styles[1]->record().paraDef.spaceBefore = 120;
            for (StyleDefBase* s : styles) {
                const Paragraph* p = f.block->newParagraph(s);
                ASSERT_GE(p->formatNumber, 1u) << count;
                const ParaDef& format = *f.block->paraFormats()[p->formatNumber - 1];
                EXPECT_EQ(format.leftIndent, s->record().paraDef.leftIndent) << count;
                EXPECT_EQ(format.spaceBefore, s->record().paraDef.spaceBefore) << count;
            }
        }
        // The old format of the changed style stays, as earlier paragraphs refer to it, and the
        // new one is added once: 3 formats for 2 styles, 12 for 11.
        EXPECT_EQ(f.block->paraFormats().size(), styles.size() + 1) << count;
    }
}

TEST(Document, NewDocument) {
    FmtObject d(kFmtVersion);
    EXPECT_EQ(d.version(), 1800u);
    EXPECT_TRUE(d.textBlocks().empty());
    ASSERT_EQ(d.styles().size(), 1u);
    EXPECT_EQ(d.styles()[0]->styleName(), u"[Default]");
    EXPECT_EQ(d.baseStyle()->styleNumber(), 1u);
    EXPECT_EQ(d.linkCounter(), 1u);
    EXPECT_EQ(d.docInfo().record.styleCount, 1u);
}

// Starting a block finishes its predecessor with a break, which gives "a\n\0". The second block
// was already finished without one, so the third must not add a line feed to it.
TEST(Document, NewTextBlockFinishesOnlyTheLastBlock) {
    FmtObject d(kFmtVersion);
    StyleDefBase* p = addParaStyle(d, u"p");
    TextBlock* first = d.newTextBlock();
    first->newParagraph(p);
    first->append(u"a", nullptr);
    TextBlock* second = d.newTextBlock();
    EXPECT_TRUE(first->finished());
    EXPECT_EQ(first->blockText(), std::u16string(u"a\n\0", 3));
    second->newParagraph(p);
    second->append(u"b", nullptr);
    second->finish(false);
    const std::u16string text = second->blockText();
    d.newTextBlock();
    EXPECT_EQ(second->blockText(), text);  // already finished
    EXPECT_EQ(d.textBlocks().size(), 3u);
}

// A null style is ignored. Equal styles are not merged, so "Item" is listed twice and the count
// rises to 3 with the default style; the lookup by name gives the first of them and heeds case.
TEST(Document, AddStyleAndFindByName) {
    FmtObject d(kFmtVersion);
    d.addStyle(nullptr);
    EXPECT_EQ(d.styles().size(), 1u);
    StyleDefBase* a = addParaStyle(d, u"Item");
    addParaStyle(d, u"Item");  // equal, appended again
    EXPECT_EQ(d.styles().size(), 3u);
    EXPECT_EQ(d.docInfo().record.styleCount, 3u);
    EXPECT_EQ(d.findStyleByName(u"Item"), a);
    EXPECT_EQ(d.findStyleByName(u"item"), nullptr);
    EXPECT_EQ(d.findStyleByName(u"[Default]"), d.baseStyle());
}

// Lookups by name and by content must follow a listed style's new name and a rebuilt list.
TEST(Document, LookupsFollowRenamesAndRebuilds) {
    struct Case {
        const char* what;
        void (*change)(FmtObject& d, StyleDefBase* a, StyleDefBase* b);
        const char16_t* name;
        int expected;  // position found by name, -1 none
    };
    // Before each change the list is the default style at 0, "Item" at 1, "Second" at 2 and
    // another "Item" at 3. With the first "Item" renamed, the lookup must therefore move on to 3.
    const Case cases[] = {
        {"renamed base style under its new name",
         [](FmtObject& d, StyleDefBase*, StyleDefBase*) { d.baseStyle()->setStyleName(u"doc"); }, u"doc", 0},
        {"renamed base style under its old name",
         [](FmtObject& d, StyleDefBase*, StyleDefBase*) { d.baseStyle()->setStyleName(u"doc"); },
         u"[Default]", -1},
        {"first of two namesakes renamed",
         [](FmtObject&, StyleDefBase* a, StyleDefBase*) { a->setStyleName(u"other"); }, u"Item", 3},
        {"second style takes the first one's name",
         [](FmtObject&, StyleDefBase*, StyleDefBase* b) { b->setStyleName(u"Item"); }, u"Item", 1},
        {"a style outside the list renamed",
         [](FmtObject& d, StyleDefBase*, StyleDefBase*) {
             // The derived style is never added and is gone at the end of this statement, so its
             // name must leave no trace in the document's lookup.
             d.baseStyle()->deriveParaStyle(u"loose")->setStyleName(u"Item2");
         },
         u"Item2", -1},
        {"old names gone after a rebuild",
         [](FmtObject& d, StyleDefBase*, StyleDefBase*) {
             FmtObject source(kFmtVersion);
             addParaStyle(source, u"fresh");
             rebuildStyleDefs(d, source.styles());
         },
         u"Item", -1},
        {"new names found after a rebuild",
         [](FmtObject& d, StyleDefBase*, StyleDefBase*) {
             FmtObject source(kFmtVersion);
             addParaStyle(source, u"fresh");
             // The source document ends with this lambda, so the lookups below run on the rebuilt
             // list without it.
             rebuildStyleDefs(d, source.styles());
         },
         u"fresh", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FmtObject d(kFmtVersion);
        StyleDefBase* a = addParaStyle(d, u"Item");
        StyleDefBase* b = addCharStyle(d, u"Second");
        addParaStyle(d, u"Item");
        c.change(d, a, b);
        StyleDefBase* found = d.findStyleByName(c.name);
        // The expected style is taken by position after the change, because a rebuild replaces the
        // list; a and b are not used from here on.
        EXPECT_EQ(found, c.expected < 0 ? nullptr : d.styles()[static_cast<std::size_t>(c.expected)].get());
        // Every listed style is found by content at the first position of an equal style.
        for (std::size_t i = 0; i < d.styles().size(); ++i) {
            const int position = d.findStyle(d.styles()[i].get());
            ASSERT_GE(position, 0);
            EXPECT_TRUE(isSameStyle(*d.styles()[static_cast<std::size_t>(position)], *d.styles()[i]));
            // The position can be lower than i: while both "Item" styles are equal, the one at 3
            // is found at 1.
            EXPECT_LE(static_cast<std::size_t>(position), i);
        }
    }
}

TEST(Document, AddingANullBlockIsRefused) {
    FmtObject d(kFmtVersion);
    try {
        d.add(nullptr);
        // Reached only if add returns normally; the exception must also leave the list of blocks
        // empty.
        FAIL();
    } catch (const FmtException& e) {
        EXPECT_EQ(e.message(), "FmtObject::add(TextBlockPtr) : Can't add null pointer");
    }
    EXPECT_TRUE(d.textBlocks().empty());
}

TEST(Document, TitleAndPathBytes) {
    FmtObject d(kFmtVersion);
    d.setTitle(u"My Document Title");
    d.setPath(u"");
    // The title's 17 characters and a NUL make 18 units of two bytes, 36 in all. An empty path
    // counts as 0 bytes, with no NUL.
    EXPECT_EQ(d.docInfo().record.titleBytes, 36u);
    EXPECT_EQ(d.docInfo().record.pathBytes, 0u);
}

}  // namespace
