// Element styles: one per element name, derived along the element tree, formatted from the rule.
#include "import/dom/dom_calls.h"
#include "tests/import/reader_harness.h"

namespace {

using harness::Rule;

// Checks how the reader turns elements and their CSS rules into styles. load parses a document
// into the reader, element picks a node of it, and rule adds a rule that a test can go on editing
// through the reference it gets. A test then either asks for finished styles with getParaStyle,
// getCharStyle or applyRootStyle, or derives a style by hand and applies a rule to it with the
// applyCss methods. Rules have to be complete before a style is asked for, because a listed style
// is reused for later elements of its name.
class ElementStyles : public ::testing::Test {
  protected:
    harness::ComApartment com;
    FilterParams params = harness::emptyParams();
    // Takes the address of params, so params has to stand above it to be constructed first and
    // destroyed last.
    QdCssFormatter reader{&params};
    IXMLDOMDocumentPtr doc;

    // Loads xml into the reader's own document without walking it.
    void load(const std::string& xml) {
        DWORD count = static_cast<DWORD>(xml.size());
        doc = reader.loadDocument(reinterpret_cast<const BYTE*>(xml.data()), &count);
    }
    // The element reached by child indexes from the document element.
    IXMLDOMNodePtr element(std::initializer_list<LONG> path) {
        // An empty path gives the document element itself, and {0, 0} the first child of its first
        // child. An index past the end leaves node empty, and a further step from there raises
        // E_POINTER.
        IXMLDOMNodePtr node = dom::documentElement(doc);
        for (LONG i : path) node = dom::listItem(dom::childNodes(node), i);
        return node;
    }
    CCSSStyleDef& rule(const std::u16string& name, int display = 7) {
        harness::addRule(reader, {name, display});
        return *reader.findCssStyle(name);
    }
};

TEST_F(ElementStyles, AncestorsAreRegisteredOutermostFirst) {
    load("<doc><s><p>t</p></s></doc>");
    // Only p is asked for; the styles of doc and s are made on the way, because each style needs
    // its parent first.
    StyleDefBase* p = reader.getParaStyle(element({0, 0}), true, nullptr);
    EXPECT_EQ(harness::styleNames(*reader.fmtObject),
              (std::vector<std::string>{"[Default]", "doc", "s", "p"}));
    EXPECT_EQ(p->parentStyle()->styleName(), u"s");
}

TEST_F(ElementStyles, SameNameUnderAnotherParentSharesTheFirstStyle) {
    load("<doc><a><x>1</x></a><b><x>2</x></b></doc>");
    StyleDefBase* first = reader.getParaStyle(element({0, 0}), true, nullptr);
    StyleDefBase* second = reader.getParaStyle(element({1, 0}), true, nullptr);
    EXPECT_EQ(first, second);
    // The second x lies under b, yet the style keeps the parent from its first use.
    EXPECT_EQ(first->parentStyle()->styleName(), u"a");
}

TEST_F(ElementStyles, UnregisteredStyleStillRegistersItsParent) {
    load("<doc><p>t</p></doc>");
    // With false the style is not put into the list and belongs to the caller, hence the
    // unique_ptr. The listed styles in the other tests are held as plain pointers.
    std::unique_ptr<StyleDefBase> p(reader.getParaStyle(element({0}), false, nullptr));
    EXPECT_FALSE(p->isListed());
    EXPECT_EQ(harness::styleNames(*reader.fmtObject), (std::vector<std::string>{"[Default]", "doc"}));
}

TEST_F(ElementStyles, CharacterStylesOfTheNameAreReturnedForParagraphs) {
    load("<doc><i>t</i></doc>");
    rule(u"i", 6);
    StyleDefBase* c = reader.getCharStyle(element({0}), nullptr);
    EXPECT_EQ(c->record().styleType, kCharacterStyle);
    // The parent without a style of its own gets a character style too.
    EXPECT_EQ(harness::styleNames(*reader.fmtObject), (std::vector<std::string>{"[Default]", "doc", "i"}));
    EXPECT_EQ(reader.fmtObject->findStyleByName(u"doc")->record().styleType, kCharacterStyle);
    // The lookup goes by name and not by kind, so asking for a paragraph style gives back the
    // character style already listed.
    EXPECT_EQ(reader.getParaStyle(element({0}), true, nullptr), c);
}

TEST_F(ElementStyles, RootStyleGivesTheBaseStyleTheDocumentElementsNameOnce) {
    load("<book><p>t</p></book>");
    CCSSStyleDef& book = rule(u"book");
    book.record().colour = 0x000000FF;
    reader.applyRootStyle(doc);
    StyleDefBase* base = reader.fmtObject->baseStyle();
    EXPECT_EQ(base->styleName(), u"book");
    EXPECT_EQ(base->record().colour, 0x000000FFu);
    // The base style was renamed and formatted in place; no second style was added for book.
    EXPECT_EQ(reader.fmtObject->styles().size(), 1u);
    // A copy, not a reference: the second call has to leave every byte of the record as it was.
    const StyleRecord before = base->record();
    reader.applyRootStyle(doc);
    EXPECT_EQ(std::memcmp(&before, &base->record(), sizeof before), 0);
    EXPECT_EQ(reader.getParaStyle(element({}), true, nullptr), base);
    EXPECT_EQ(reader.getParaStyle(element({0}), true, nullptr)->parentStyle(), base);
}

TEST_F(ElementStyles, RootStyleFromAStyleAlreadyListedKeepsThatStyle) {
    // A stylesheet instruction after the document element: its style is in the list already.
    load("<book><p>t</p></book>");
    CCSSStyleDef& book = rule(u"book");
    book.record().colour = 0x0000FF00;
    // Made before the root style is applied, so book is listed as an ordinary style derived from
    // the base style.
    StyleDefBase* listed = reader.getParaStyle(element({}), true, nullptr);
    reader.applyRootStyle(doc);
    StyleDefBase* base = reader.fmtObject->baseStyle();
    EXPECT_NE(listed, base);
    EXPECT_EQ(base->styleName(), u"book");
    EXPECT_EQ(base->record().colour, 0x0000FF00u);
    // Both styles now carry the name. The base style is first in the list, which is why a search
    // by name finds it.
    EXPECT_EQ(harness::styleNames(*reader.fmtObject), (std::vector<std::string>{"book", "book"}));
    EXPECT_EQ(reader.fmtObject->findStyleByName(u"book"), base);
    EXPECT_EQ(listed->record().colour, 0x0000FF00u);
    // Elements styled after it take the base style, which comes first of the name now, although
    // the name found the other style before.
    EXPECT_EQ(reader.getParaStyle(element({}), true, nullptr), base);
    EXPECT_EQ(reader.getParaStyle(element({0}), true, nullptr)->parentStyle(), base);
}

// The formats a style takes from its rule.
struct CharCase {
    const char* what;
    // Null for the case without a rule. The lambdas capture nothing, so they convert to plain
    // function pointers.
    void (*setRule)(CCSSStyleDef&);
    void (*check)(const StyleRecord&);
};

TEST_F(ElementStyles, CharacterFormatsFromTheRule) {
    const CharCase cases[] = {
        {"no rule: weight 400 and its bit, nothing else", nullptr,
         [](const StyleRecord& s) {
             // The weight is set and marked even without a rule, so a style never ends up with no
             // bits at all here.
             EXPECT_EQ(s.fontRecord.lfWeight, 400);
             EXPECT_EQ(s.charPresence, CharPresence::kWeight);
         }},
        {"black is a colour", [](CCSSStyleDef& r) { r.record().colour = 0; },
         [](const StyleRecord& s) {
             // 0 is a real colour, so absence needs a value of its own: kCssNotSet in the rule and
             // kNoColour in the style.
             EXPECT_EQ(s.colour, 0u);
             EXPECT_TRUE(s.charPresence & CharPresence::kColour);
         }},
        {"a colour not set in the CSS changes nothing",
         [](CCSSStyleDef& r) { r.record().colour = kCssNotSet; },
         [](const StyleRecord& s) {
             EXPECT_EQ(s.colour, kNoColour);
             EXPECT_FALSE(s.charPresence & CharPresence::kColour);
         }},
        {"right to left gives the Arabic character set", [](CCSSStyleDef& r) { r.direction = 1; },
         [](const StyleRecord& s) {
             EXPECT_EQ(s.fontRecord.lfCharSet, 178);
             EXPECT_TRUE(s.charPresence & CharPresence::kCharSet);
             EXPECT_TRUE(s.paraDef.alignFlags & 0x100);
         }},
        {"left to right gives character set 1", [](CCSSStyleDef& r) { r.direction = 0; },
         [](const StyleRecord& s) {
             EXPECT_EQ(s.fontRecord.lfCharSet, 1);
             EXPECT_TRUE(s.charPresence & CharPresence::kCharSet);
         }},
        {"face, height, weight and italic marked in the rule",
         [](CCSSStyleDef& r) {
             r.setFontName("Courier");
             r.record().fontRecord.lfHeight = -300;
             r.record().fontRecord.lfWeight = 700;
             r.record().fontRecord.lfItalic = 1;
             // Height, weight and italic are marked by hand, since a value alone does not say that
             // it was given. The face goes in through setFontName.
             r.record().charPresence |= CharPresence::kHeight | CharPresence::kWeight | CharPresence::kItalic;
         },
         [](const StyleRecord& s) {
             EXPECT_STREQ(s.fontRecord.lfFaceName, "Courier");
             EXPECT_EQ(s.fontRecord.lfHeight, -300);
             EXPECT_EQ(s.fontRecord.lfWeight, 700);
             EXPECT_EQ(s.fontRecord.lfItalic, 1);
             EXPECT_EQ(s.charPresence & 0xF, 0xFu);
         }},
    };
    for (const auto& c : cases) {
        // A reader for each case, so that a rule for e from one case cannot reach the next.
        FilterParams p = harness::emptyParams();
        QdCssFormatter r(&p);
        const std::string xml = "<doc><e>t</e></doc>";
        DWORD count = static_cast<DWORD>(xml.size());
        IXMLDOMDocumentPtr d = r.loadDocument(reinterpret_cast<const BYTE*>(xml.data()), &count);
        if (c.setRule) {
            harness::addRule(r, {u"e", 7});
            c.setRule(*r.findCssStyle(u"e"));
        }
        IXMLDOMNodePtr e = dom::listItem(dom::childNodes(dom::documentElement(d)), 0);
        // Derived straight from the base style and not through getParaStyle, so that the effect of
        // the two calls below is seen by itself.
        StyleDefPtr style = r.fmtObject->baseStyle()->deriveParaStyle(u"e");
        // The right-to-left case checks alignment flags as well as the character set, so both
        // formats are applied before the check.
        r.applyCssParaFormat(style.get(), e);
        r.applyCssCharFormat(style.get(), e);
        SCOPED_TRACE(c.what);
        c.check(style->record());
    }
}

struct ParaCase {
    // In the inputs 0 leaves the presence bit unset, so a case cannot express a value of 0 that
    // was given on purpose.
    const char* what;
    int display;
    std::uint16_t listType;   // 0: not given
    std::uint16_t bullet;     // 0: not given
    std::int16_t firstLine;   // 0: not given
    std::int16_t leftIndent;  // 0: not given
    // In twips like the page sizes of the test; 0 stands for no width.
    std::int32_t cssWidth;
    bool inTable;
    // expected
    std::uint16_t eListType;
    std::uint16_t eBullet;
    std::uint16_t eSuffix;
    std::int16_t eLeft;
    std::int16_t eFirst;
    std::int16_t eRight;
};

TEST_F(ElementStyles, ParagraphFormatsFromTheRule) {
    const ParaCase cases[] = {
        {"list item without a list type is a plain block", 23, 0, 0, 0, 0, 0, false, 1, 0x2022, 0, 0, 0, 0},
        {"bulleted list item", 23, 2, 0, 0, 0, 0, false, 2, 0x2022, 0, 362, -362, 0},
        {"numbered list item", 23, 4, 0, 0, 0, 0, false, 4, 0x2022, '.', 362, -362, 0},
        {"unknown list type becomes a space bullet", 23, 9, 0, 0, 0, 0, false, 2, 0x20, 0, 362, -362, 0},
        {"CSS first-line indent gives the hanging indent", 23, 2, 0, 500, 0, 0, false, 2, 0x2022, 0, 500,
         -500, 0},
        {"left margin replaces the list indent", 23, 2, 0, 500, 720, 0, false, 2, 0x2022, 0, 720, -500, 0},
        {"a width narrows the box from the right", 7, 0, 0, 0, 0, 5000, false, 1, 0x2022, 0, 0, 0, 3000},
        {"a width with a left indent", 7, 0, 0, 0, 500, 5000, false, 1, 0x2022, 0, 500, 0, 2500},
        {"a width wider than the page gives none", 7, 0, 0, 0, 0, 9000, false, 1, 0x2022, 0, 0, 0, 0},
        {"a width inside a table gives none", 7, 0, 0, 0, 0, 5000, true, 1, 0x2022, 0, 0, 0, 0},
        {"a table-like element takes no width", 16, 0, 0, 0, 0, 5000, false, 1, 0x2022, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        FilterParams p = harness::emptyParams();
        // Leaves 10000 - 1000 - 1000 = 8000 for the text. A width of 5000 then gives a right
        // indent of 3000, or 2500 with a left indent of 500. A width of 9000 would give -1000, and
        // the indent stays 0.
        p.pageWidth = 10000;
        p.marginLeft = 1000;
        p.marginRight = 1000;
        QdCssFormatter r(&p);
        // A table context on the reader is what puts the element inside a table, where the width
        // is expected to be ignored.
        if (c.inTable)
            r.tableContext = std::make_shared<TableContext>(r, *r.textBlock, nullptr, TableKindTable, 0, 1);
        const std::string xml = "<doc><e>t</e></doc>";
        DWORD count = static_cast<DWORD>(xml.size());
        IXMLDOMDocumentPtr d = r.loadDocument(reinterpret_cast<const BYTE*>(xml.data()), &count);
        harness::addRule(r, {u"e", c.display});
        CCSSStyleDef& rule = *r.findCssStyle(u"e");
        StyleRecord& rr = rule.record();
        // Value and presence bit are set together; the bit is what marks the value as given in the
        // rule.
        if (c.listType) {
            rr.paraDef.listType = c.listType;
            rr.paraPresence |= ParaPresence::kListType;
        }
        if (c.bullet) {
            rr.paraDef.bulletChar = c.bullet;
            rr.paraPresence |= ParaPresence::kBulletChar;
        }
        // For a list item this becomes a hanging indent: 500 gives a left indent of 500 and a
        // first line of -500. Without it the same pair is 362 and -362.
        if (c.firstLine) {
            rr.paraDef.firstLineIndent = c.firstLine;
            rr.paraPresence |= ParaPresence::kFirstLineIndent;
        }
        // Replaces only the left side of the hanging indent: 720 with a first-line indent of 500
        // gives 720 and -500.
        if (c.leftIndent) {
            rr.paraDef.leftIndent = c.leftIndent;
            rr.paraPresence |= ParaPresence::kLeftIndent;
        }
        rule.cssWidth = c.cssWidth;
        IXMLDOMNodePtr e = dom::listItem(dom::childNodes(dom::documentElement(d)), 0);
        StyleDefPtr style = r.fmtObject->baseStyle()->deriveParaStyle(u"e");
        r.applyCssParaFormat(style.get(), e);
        const ParaDef& pd = style->record().paraDef;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pd.listType, c.eListType);
        EXPECT_EQ(pd.bulletChar, c.eBullet);
        EXPECT_EQ(pd.numberSuffix, c.eSuffix);
        EXPECT_EQ(pd.leftIndent, c.eLeft);
        EXPECT_EQ(pd.firstLineIndent, c.eFirst);
        EXPECT_EQ(pd.rightIndent, c.eRight);
        EXPECT_EQ(pd.lineSpacing, 100);
        // The right indent is marked as given even where it is 0.
        EXPECT_TRUE(style->record().paraPresence & ParaPresence::kRightIndent);
    }
}

TEST_F(ElementStyles, WithoutARuleOnlyAlignmentAndLineSpacingChange) {
    load("<doc><e>t</e></doc>");
    StyleDefPtr style = reader.fmtObject->baseStyle()->deriveParaStyle(u"e");
    // A reference to the live record, so s shows the changes made by the call further down.
    StyleRecord& s = style->record();
    s.paraDef.alignFlags = 0x40C3;
    s.paraDef.lineSpacing = 150;
    // Cleared so that the check below proves that the call sets the bit itself.
    s.paraPresence &= ~ParaPresence::kLineSpacing;
    // Copied before the call and then changed by hand in the three places where a difference is
    // expected.
    StyleRecord expected = s;
    // 0x40C3 loses only the bit 0x4000; the low bits 0xC3 stay.
    expected.paraDef.alignFlags = 0x00C3;
    expected.paraDef.lineSpacing = 100;
    expected.paraPresence |= ParaPresence::kLineSpacing;
    reader.applyCssParaFormat(style.get(), element({0}));
    EXPECT_EQ(s.paraDef.alignFlags, 0x00C3);
    EXPECT_EQ(s.paraPresence, expected.paraPresence);
    // Compares the whole record, so a change to any other field fails here. The two narrower
    // checks before it show which field is wrong in the likely cases.
    EXPECT_EQ(std::memcmp(&s, &expected, sizeof s), 0);
}

TEST_F(ElementStyles, RuleFlagGroupReplacesTheParentsBits) {
    load("<doc><e>t</e></doc>");
    CCSSStyleDef& e = rule(u"e");
    e.record().paraDef.alignFlags = 0x8020;
    StyleDefPtr style = reader.fmtObject->baseStyle()->deriveParaStyle(u"e");
    // Of 0x40C3 only the 0x0003 survives. 0x4000 is dropped, and 0x00C0 lies in the group 0x00E0,
    // which is replaced by the rule's 0x0020. With the rule's 0x8000 added, the result is 0x8023.
    style->record().paraDef.alignFlags = 0x40C3;
    reader.applyCssParaFormat(style.get(), element({0}));
    // Alignment from the rule; flag bits the union, with 0x00E0 taken from the rule.
    EXPECT_EQ(style->record().paraDef.alignFlags, 0x8023);
}

}  // namespace

namespace {

// The fields of the companion module's boxes and the spacing: copied by their presence bits, the
// field at 14 only along with one of the box fields.
struct BoxCase {
    const char* what;
    // The rule holds the same values in every case, so these presence bits alone decide what is
    // taken over.
    std::uint32_t ruleBits;
    std::uint16_t eField14;
    std::uint16_t eField16;
    std::uint32_t eField86;
    std::uint32_t eBackground;
    std::int16_t eSpaceBefore;
    std::int16_t eSpaceAfter;
    std::uint32_t eAddedBits;
};

TEST_F(ElementStyles, BoxFieldsAndSpacingFromTheRule) {
    // Always marked with a rule: line spacing, right indent, spacing and first-line indent.
    constexpr std::uint32_t kAlways = 0x40 | 0x4 | 0x10 | 0x20 | 0x8;
    // kAlways is 0x7C. Field 14 starts as 1 in the style and is 0x200 in the rule, so an expected
    // 1 means it was left alone.
    const BoxCase cases[] = {
        {"nothing given: spacing 0 and marked, box fields kept", 0, 1, 0, 0, 0, 0, 0, kAlways},
        {"spacing from the rule", 0x10 | 0x20, 1, 0, 0, 0, 120, 240, kAlways},
        {"field 16 brings field 14 along", 0x100 | 0x80, 0x200, 7, 0, 0, 0, 0, kAlways | 0x100 | 0x80},
        {"field 14 alone is not taken", 0x80, 1, 0, 0, 0, 0, 0, kAlways},
        {"a background brings field 14 along", 0x400000 | 0x80, 0x200, 0, 0, 0x00FF00, 0, 0,
         kAlways | 0x400000 | 0x80},
        {"field 86 without field 14", 0x200000, 1, 0, 0x12345678, 0, 0, 0, kAlways | 0x200000},
    };
    // One document and one rule serve all cases; what changes is the rule's presence bits and the
    // style, which is derived anew each time.
    load("<doc><e>t</e></doc>");
    CCSSStyleDef& e = rule(u"e");
    ParaDef& rp = e.record().paraDef;
    rp.field14 = 0x200;
    rp.field16 = 7;
    rp.field86 = 0x12345678;
    rp.paraBackground = 0x00FF00;
    rp.spaceBefore = 120;
    rp.spaceAfter = 240;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned and not or-ed, so no bit of the case before remains.
        e.record().paraPresence = c.ruleBits;
        StyleDefPtr style = reader.fmtObject->baseStyle()->deriveParaStyle(u"e");
        ParaDef& sp = style->record().paraDef;
        // Starting values that differ from the rule's, so that a field copied without its bit
        // would show.
        sp.field14 = 1;
        sp.field16 = 0;
        sp.field86 = 0;
        sp.paraBackground = 0;
        const std::uint32_t before = style->record().paraPresence;
        reader.applyCssParaFormat(style.get(), element({0}));
        EXPECT_EQ(sp.field14, c.eField14);
        EXPECT_EQ(sp.field16, c.eField16);
        EXPECT_EQ(sp.field86, c.eField86);
        EXPECT_EQ(sp.paraBackground, c.eBackground);
        // Without its bit the rule's 120 is not taken, and the spacing is set to 0 and marked all
        // the same.
        EXPECT_EQ(sp.spaceBefore, c.eSpaceBefore);
        EXPECT_EQ(sp.spaceAfter, c.eSpaceAfter);
        // The derived style may carry some bits already, so only new ones are compared, which
        // catches a bit set without reason. The next check catches a missing one, including those
        // that were there before.
        EXPECT_EQ(style->record().paraPresence & ~before, c.eAddedBits & ~before);
        EXPECT_EQ(style->record().paraPresence & c.eAddedBits, c.eAddedBits);
    }
}

}  // namespace
