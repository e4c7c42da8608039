// DTD texts and the declaration nodes and content-model particles they leave in the store.
#include "tests/dtd/dtd_fixture.h"

namespace {

using dtdtest::declarations;
using dtdtest::model;
using dtdtest::parse;

// Pins the exact store layout. Links are 1-based positions in nodes and 0 means no link. From x at
// 1, firstChild leads to 3, then nextSibling to 4, 10 and 0, which are a, the choice group and d.
// Inside the group at 4, firstChild leads to 6 and then 8, which are b and c.
TEST(DtdDeclarations, ModelOfSequenceWithNestedChoiceIsStoredNodeByNode) {
    DtdReader r;
    parse(r, u"<!ELEMENT x (a, (b | c)*, d?)>");
    ASSERT_TRUE(r.loaded);
    // Ten is the declaration of x, four placeholders for a to d, and five particles, the group
    // being one. This has to be an ASSERT: the loop below runs to the size of nodes, so an extra
    // node would index past the end of expected.
    ASSERT_EQ(r.nodes.size(), 10u);
    // Placeholders come just before the first particle that references them.
    const struct {
        const char16_t* name;
        std::int32_t kind, type;
        char occurrence;
        std::uint64_t next, parent, first, declaration;
    } expected[] = {
        {u"x", DeclarationNode, ContentSequence, 0, 0, 0, 3, 0},
        {u"a", DeclarationNode, ContentUndeclared, 0, 0, 0, 0, 0},
        {u"", ParticleNode, ContentUndeclared, 0, 4, 1, 0, 2},
        {u"", ParticleNode, ContentChoice, '*', 10, 1, 6, 0},
        {u"b", DeclarationNode, ContentUndeclared, 0, 0, 0, 0, 0},
        {u"", ParticleNode, ContentUndeclared, 0, 8, 4, 0, 5},
        {u"c", DeclarationNode, ContentUndeclared, 0, 0, 0, 0, 0},
        {u"", ParticleNode, ContentUndeclared, 0, 0, 4, 0, 7},
        {u"d", DeclarationNode, ContentUndeclared, 0, 0, 0, 0, 0},
        {u"", ParticleNode, ContentUndeclared, '?', 0, 1, 0, 9},
    };
    for (std::size_t i = 0; i < r.nodes.size(); ++i) {
        const ContentNode& n = r.nodes[i];
        const auto& e = expected[i];
        // Adds 1 to the index so that the number in a failure message matches the links in the
        // table.
        SCOPED_TRACE("node " + std::to_string(i + 1));
        // Particles have an empty name even when they refer to an element; the name is reached
        // through the declaration link, as node 3 does through 2.
        EXPECT_EQ(n.name, e.name);
        EXPECT_EQ(n.nodeKind, e.kind);
        EXPECT_EQ(n.contentType, e.type);
        // The indicator is stored as its character code, with 0 for none, so the char in the table
        // is widened before comparing.
        EXPECT_EQ(n.occurrence, static_cast<std::uint16_t>(e.occurrence));
        EXPECT_EQ(n.nextSibling, e.next);
        EXPECT_EQ(n.parent, e.parent);
        EXPECT_EQ(n.firstChild, e.first);
        EXPECT_EQ(n.declaration, e.declaration);
    }
}

// Each row parses a text and renders one declaration from it. Where the row is about something to
// be skipped, it looks up y, declared afterwards: getting ANY shows that the skip ended in the
// right place, for instance not at the '>' inside a quoted default. "none" means that no
// declaration node has the name, while "UNDECLARED" means a placeholder made by a reference, so
// (z) leaves z undeclared but a repeated model (c) leaves no c at all.
TEST(DtdDeclarations, TextsAndTheModelsTheyStore) {
    const struct {
        const char* what;
        std::u16string text;
        const char16_t* name;
        const char* model;
    } cases[] = {
        {"group of one", u"<!ELEMENT x (a)>", u"x", "seq(a)"},
        {"choice", u"<!ELEMENT x (a | b)>", u"x", "cho(a|b)"},
        {"mixed separators keep the first kind", u"<!ELEMENT x (a, b | c)>", u"x", "seq(a,b)"},
        {"nested groups with indicators", u"<!ELEMENT x (a, (b, c)+)?>", u"x", "seq(a,seq(b,c)+)?"},
        {"pcdata alone", u"<!ELEMENT x (#PCDATA)>", u"x", "PCDATA"},
        {"mixed content", u"<!ELEMENT x (#PCDATA | a | b)*>", u"x", "mix(a|b)*"},
        {"mixed content without its star", u"<!ELEMENT x (#PCDATA|a|b)>", u"x", "mix(a|b)*"},
        {"EMPTY", u"<!ELEMENT x EMPTY>", u"x", "EMPTY"},
        {"ANY", u"<!ELEMENT x ANY>", u"x", "ANY"},
        {"another keyword", u"<!ELEMENT x CDATA>", u"x", "OTHER"},
        {"lower-case empty", u"<!ELEMENT x empty>", u"x", "OTHER"},
        {"no content model", u"<!ELEMENT x>", u"x", "OTHER"},
        {"forward reference filled later", u"<!ELEMENT x (y)><!ELEMENT y EMPTY>", u"y", "EMPTY"},
        {"referenced, never declared", u"<!ELEMENT x (z)>", u"z", "UNDECLARED"},
        {"first declaration wins", u"<!ELEMENT x EMPTY><!ELEMENT x ANY>", u"x", "EMPTY"},
        {"redeclared model adds nothing", u"<!ELEMENT x (a)><!ELEMENT x (c)>", u"c", "none"},
        {"separator from a character reference", u"<!ELEMENT x (a&#124;b)>", u"x", "cho(a|b)"},
        {"indicator from a parameter entity", u"<!ENTITY % o '*'><!ELEMENT x (b%o;)>", u"x", "seq(b*)"},
        {"model from a parameter entity", u"<!ENTITY %    m '(p|q)'><!ELEMENT x %m;>", u"x", "cho(p|q)"},
        {"general entity in a model", u"<!ENTITY g 'b'><!ELEMENT x (&g;)>", u"x", "seq(b)"},
        {"declared entity beats a predefined one", u"<!ENTITY lt 'q'><!ELEMENT x (&lt;)>", u"x", "seq(q)"},
        {"keywords in upper case only", u"<!element x EMPTY><!ELEMENT y ANY>", u"x", "none"},
        {"default value holding '>'", u"<!ATTLIST a t CDATA 'x>y' u (m|n) #IMPLIED><!ELEMENT y ANY>", u"y",
         "ANY"},
        {"fixed default", u"<!ATTLIST a t CDATA #FIXED \"v>\"><!ELEMENT y ANY>", u"y", "ANY"},
        {"notation attribute", u"<!ATTLIST a t NOTATION (g|h) #REQUIRED><!ELEMENT y ANY>", u"y", "ANY"},
        {"notation declaration", u"<!NOTATION g PUBLIC '-//g//x'><!NOTATION h SYSTEM 'h>'><!ELEMENT y ANY>",
         u"y", "ANY"},
        {"processing instruction ending in a doubled question mark",
         u"<?pi a ? > ?"
         u"?><!ELEMENT y ANY>",
         u"y", "ANY"},
        {"comments", u"<!-- c --><!ELEMENT x EMPTY><!-- > - ->--><!ELEMENT y ANY>", u"y", "ANY"},
        {"DOCTYPE skipped", u"<!DOCTYPE d><!ELEMENT y ANY>", u"y", "ANY"},
        {"included section", u"<![INCLUDE[<!ELEMENT x EMPTY>]]><!ELEMENT y ANY>", u"x", "EMPTY"},
        {"after an included section", u"<![ INCLUDE [<!ELEMENT x EMPTY>]]><!ELEMENT y ANY>", u"y", "ANY"},
        {"ignored section", u"<![IGNORE[<!ELEMENT x EMPTY>]]><!ELEMENT y ANY>", u"x", "none"},
        {"ignored nested section", u"<![IGNORE[ <![ a ]]> <!ELEMENT x EMPTY> ]]><!ELEMENT y ANY>", u"x",
         "none"},
        {"after an ignored nested section", u"<![IGNORE[ <![ a ]]> <!ELEMENT x EMPTY> ]]><!ELEMENT y ANY>",
         u"y", "ANY"},
        {"ignored section ending in ]]]>", u"<![IGNORE[ x ]]]><!ELEMENT y ANY>", u"y", "ANY"},
        {"keyword of a section from an entity", u"<!ENTITY % k 'INCLUDE'><![%k;[<!ELEMENT x ANY>]]>", u"x",
         "ANY"},
        {"element from an entity between declarations",
         u"<!ENTITY % e '<!ELEMENT x EMPTY>'>%e;<!ELEMENT y ANY>", u"x", "EMPTY"},
        {"external entity followed by '<'", u"<!ENTITY % e SYSTEM 'e.dtd'>%e;<!ELEMENT y ANY>", u"y", "ANY"},
    };
    for (const auto& c : cases) {
        // A fresh reader for each row keeps the nodes and entities of one text from affecting the
        // next, as most rows reuse the names x and y.
        DtdReader r;
        parse(r, c.text);
        // The rendering follows the stored links, so it shows what was kept and not what was
        // written: (#PCDATA|a|b) comes out as mix(a|b)* although the text has no star.
        EXPECT_EQ(model(r, c.name), c.model) << c.what;
    }
}

// Here the result is the list of all declaration nodes, placeholders included, so a lone "a" shows
// that b was never reached. The row with a NUL passes its length, 18 + 1 + 18 = 37, because a
// string built from the pointer alone would end at the NUL and test nothing. The row that is cut
// off keeps the placeholders b and c made before the text ran out.
TEST(DtdDeclarations, WhatEndsTheParse) {
    const struct {
        const char* what;
        std::u16string text;
        const char* declared;
    } cases[] = {
        {"text between declarations", u"<!ELEMENT a EMPTY> junk <!ELEMENT b EMPTY>", "a"},
        {"a NUL", std::u16string(u"<!ELEMENT a EMPTY>\0<!ELEMENT b EMPTY>", 37), "a"},
        {"an external entity followed by a space",
         u"<!ELEMENT a ANY><!ENTITY % e SYSTEM 'e'>%e; <!ELEMENT b ANY>", "a"},
        {"an entity whose text begins with a space", u"<!ELEMENT a ANY><!ENTITY % s ' <!ELEMENT b ANY>'>%s;",
         "a"},
        {"a section without its '['", u"<!ELEMENT a ANY><![INCLUDE <!ELEMENT b ANY>", "a"},
        {"the ']' of an included section at the top", u"<!ELEMENT a ANY>]<!ELEMENT b ANY>", "a"},
        {"a '<' from a reference", u"<!ELEMENT a ANY>&lt;!ELEMENT b ANY>", "a"},
        {"an empty element name still declares", u"<!ELEMENT (x)><!ELEMENT (y)>", " x  y"},
        {"a declaration cut off", u"<!ELEMENT a (b, c", "a b c"},
    };
    for (const auto& c : cases) {
        DtdReader r;
        parse(r, c.text);
        // Names are joined by single spaces, so an empty name shows only as an extra space: " x
        // y" is an empty name, x, another empty name and y. Both nameless declarations are
        // therefore stored, unlike a repeated ordinary name.
        EXPECT_EQ(declarations(r), c.declared) << c.what;
    }
}

// Runs two parses on one reader, to show that a text without element declarations leaves it usable
// and that loaded follows the later parse.
TEST(DtdDeclarations, NoElementDeclarationLeavesTheReaderUnloaded) {
    DtdReader r;
    parse(r, u"<!ENTITY a 'x'><!ATTLIST b c CDATA #IMPLIED><!-- only this -->");
    EXPECT_FALSE(r.loaded);
    // The attribute list names b, but only element declarations and their models make nodes.
    EXPECT_TRUE(r.nodes.empty());
    EXPECT_TRUE(r.entities.empty());  // dropped after every parse
    parse(r, u"<!ELEMENT b EMPTY>");
    EXPECT_TRUE(r.loaded);
    // findNode answers a 1-based position, so 1 is the first node and 0 means not found.
    EXPECT_EQ(r.findNode(u"b", DeclarationNode), 1u);
    // The kind must match as well as the name; b exists only as a declaration.
    EXPECT_EQ(r.findNode(u"b", ParticleNode), 0u);
    EXPECT_EQ(r.findNode(u"", DeclarationNode), 0u);
    // Names are compared with case, so B does not find b.
    EXPECT_EQ(r.findNode(u"B", DeclarationNode), 0u);
}

}  // namespace
