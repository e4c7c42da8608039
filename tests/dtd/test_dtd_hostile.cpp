// Hostile DTD texts end in bounded time, keep what was stored before, and never crash.
#include "import/dtd/dtd_limits.h"
#include "tests/dtd/dtd_fixture.h"

namespace {

using dtdtest::declarations;
using dtdtest::model;

std::u16string repeat(const std::u16string& s, int n) {
    std::u16string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Ten levels of ten references each: 10^10 times the first value if expanded in full.
std::u16string laughs(const std::u16string& first) {
    // The value is put between single quotes, so first must not contain one.
    std::u16string text = u"<!ENTITY % l0 '" + first + u"'>";
    for (int level = 1; level <= 10; ++level) {
        // Written as &#37;, the percent sign becomes a plain character when the declaration is
        // read, so l1 is stored as ten copies of the text %l0; and grows only when it is used. A
        // bare %l0; would be expanded inside the declaration, and the texts would multiply while
        // the entities are still being declared.
        text += u"<!ENTITY % l" + dtdtest::widen(std::to_string(level)) + u" '" +
                repeat(u"&#37;l" + dtdtest::widen(std::to_string(level - 1)) + u";", 10) + u"'>";
    }
    return text;
}

// In many cases a declaration after the critical text, mostly z, tells the outcomes apart: with z
// in the result the parse went on, without it the parse ended before. An element's name is stored
// before its model is read, so a or b is listed even when its model breaks off.
TEST(DtdHostile, EndsAndKeepsWhatWasStored) {
    const struct {
        const char* what;
        std::u16string text;
        // The names include those that a model merely refers to: the cut-off text "a (b, (c" gives
        // "a b c", though b and c have no declaration of their own.
        const char* declared;
    } cases[] = {
        {"deeply nested groups end the parse",
         u"<!ELEMENT a " + repeat(u"(", 100000) + u"b" + repeat(u")", 100000) + u"><!ELEMENT z EMPTY>", "a"},
        {"groups nested up to the bound",
         u"<!ELEMENT a " + repeat(u"(", dtdlimits::kMaxGroupNesting) + u"b" +
             repeat(u")", dtdlimits::kMaxGroupNesting) + u"><!ELEMENT z EMPTY>",
         "a b z"},
        {"groups nested one past the bound",
         u"<!ELEMENT a " + repeat(u"(", dtdlimits::kMaxGroupNesting + 1) + u"b" +
             repeat(u")", dtdlimits::kMaxGroupNesting + 1) + u"><!ELEMENT z EMPTY>",
         "a"},
        {"included sections nested up to the bound",
         u"<!ELEMENT first EMPTY>" + repeat(u"<![INCLUDE[", dtdlimits::kMaxSectionNesting) +
             u"<!ELEMENT deep EMPTY>" + repeat(u"]]>", dtdlimits::kMaxSectionNesting) + u"<!ELEMENT z EMPTY>",
         "first deep z"},
        {"deeply nested included sections",
         u"<!ELEMENT first EMPTY>" + repeat(u"<![INCLUDE[", 100000) + u"<!ELEMENT deep EMPTY>" +
             repeat(u"]]>", 100000),
         "first"},
        {"a run of '&'", u"<!ELEMENT a EMPTY><!ELEMENT b (" + repeat(u"&", 200000) + u"c)>", "a b"},
        {"a run of '%'", u"<!ELEMENT a EMPTY><!ELEMENT b (" + repeat(u"%", 200000) + u"c)>", "a b"},
        {"a run of '<'", u"<!ELEMENT a EMPTY><!ELEMENT b (" + repeat(u"<", 200000) + u"c)>", "a b"},
        {"a run of '&' does not nest: the parse goes on",
         u"<!ELEMENT a EMPTY><!ELEMENT b (" + repeat(u"&", 200000) + u"c)><!ELEMENT z EMPTY>", "a b z"},
        {"a run of '%' does not nest: the parse goes on",
         u"<!ELEMENT a EMPTY><!ELEMENT b (" + repeat(u"%", 200000) + u"c)><!ELEMENT z EMPTY>", "a b z"},
        {"a run of '%' between declarations",
         u"<!ELEMENT a EMPTY>" + repeat(u"%", 200000) + u"<!ELEMENT z EMPTY>", "a z"},
        {"references nested past the bound end the parse",
         u"<!ELEMENT a EMPTY><!ELEMENT b (" + repeat(u"<%", 1000) + u")><!ELEMENT z EMPTY>", "a b"},
        {"references inside references", u"<!ELEMENT a EMPTY><!ELEMENT b (" + repeat(u"&#%&", 50000) + u")>",
         "a b"},
        {"a recursive parameter entity", u"<!ELEMENT a EMPTY><!ENTITY % r '&#37;r;'><!ELEMENT b (%r;)>",
         "a b"},
        {"a recursive entity between declarations", u"<!ELEMENT a EMPTY><!ENTITY % r '&#37;r;'>%r;", "a"},
        {"unterminated element", u"<!ELEMENT a (b, (c", "a b c"},
        {"unterminated entity", u"<!ELEMENT a ANY><!ENTITY e 'abc", "a"},
        {"unterminated attribute list", u"<!ELEMENT a ANY><!ATTLIST a b CDATA 'x", "a"},
        {"unterminated comment", u"<!ELEMENT a ANY><!-- x", "a"},
        {"unterminated ignored section", u"<!ELEMENT a ANY><![IGNORE[ <![ <![", "a"},
        {"unterminated processing instruction", u"<!ELEMENT a ANY><?pi ?", "a"},
        {"unterminated character reference", u"<!ELEMENT a (&#x", "a"},
        {"a stray attribute list", u"<!ELEMENT a ANY><!ATTLIST a " + repeat(u"= ", 100000) + u">", "a"},
        {"failed references read again and again",
         u"<!ELEMENT a EMPTY><" + repeat(u"%&", 8) + repeat(u"%", 32), "a"},
        {"failed references after a comment start",
         u"<!ELEMENT a EMPTY><!-" + repeat(u"%&", 12) + repeat(u"%", 32) + u"<!ELEMENT b ANY>", "a"},
        {"failed references in a model", u"<!ELEMENT a (" + repeat(u"&%", 10) + repeat(u"%", 32) + u")>",
         "a"},
    };
    // Each case ends by itself: the test's time-out is the bound, not a clock here.
    for (const auto& c : cases) {
        DtdReader r;
        dtdtest::parse(r, c.text);
        EXPECT_EQ(declarations(r), c.declared) << c.what;
    }
}

// The model of x asks for 10^10 copies of the first value, so the parse has to stop on the way.
// The three elements stand before, at and behind that point: y must keep its model, x must be
// stored, and after must be missing.
TEST(DtdHostile, ReplacementTextPastItsBoundEndsTheParseKeepingWhatWasStored) {
    const struct {
        const char* what;
        // Without a comma the copies run together into one long name; with it they become separate
        // particles. So one case strains the length of a name, the other the number of nodes.
        std::u16string first;
    } cases[] = {
        {"one endless name", u"lol"},
        {"endless particles", u"lol,"},
    };
    for (const auto& c : cases) {
        DtdReader r;
        dtdtest::parse(
            r, u"<!ELEMENT y (p | q)>" + laughs(c.first) + u"<!ELEMENT x (%l10;)><!ELEMENT after EMPTY>");
        EXPECT_EQ(model(r, u"y"), "cho(p|q)") << c.what;
        // Node numbers begin at 1, and 0 means that no such node was found.
        EXPECT_NE(r.findNode(u"x", DeclarationNode), 0u) << c.what;
        EXPECT_EQ(r.findNode(u"after", DeclarationNode), 0u) << c.what << ": the parse ended at the bound";
        EXPECT_LT(r.nodes.size(), dtdlimits::kMaxSplicedUnits) << c.what;
        // ASSERT leaves the test at the first name that is too long, where EXPECT could report a
        // great many nodes.
        for (const ContentNode& n : r.nodes) ASSERT_LE(n.name.size(), dtdlimits::kMaxSplicedUnits) << c.what;
    }
}

TEST(DtdHostile, ReplacementTextWithinItsBoundIsExpandedWhole) {
    // Five levels of ten: 10^5 particles, well inside the bound.
    std::u16string text = u"<!ENTITY % l0 'e,'>";
    for (int level = 1; level <= 5; ++level) {
        // As in laughs, the coded percent sign puts off the expansion until %l5; is read in the
        // model.
        text += u"<!ENTITY % l" + dtdtest::widen(std::to_string(level)) + u" '" +
                repeat(u"&#37;l" + dtdtest::widen(std::to_string(level - 1)) + u";", 10) + u"'>";
    }
    DtdReader r;
    // Each copy of l0 ends in a comma, so the e after %l5; completes the sequence: 100000
    // particles from the entity and this one make the 100001 expected below.
    dtdtest::parse(r, text + u"<!ELEMENT x (%l5; e)><!ELEMENT after EMPTY>");
    // Though referenced 100001 times, e is listed once, and after shows that the parse went on
    // behind the expanded model.
    EXPECT_EQ(declarations(r), "x e after");
    std::size_t particles = 0;
    for (const ContentNode& n : r.nodes) particles += n.nodeKind == ParticleNode ? 1 : 0;
    EXPECT_EQ(particles, 100001u);
}

}  // namespace
