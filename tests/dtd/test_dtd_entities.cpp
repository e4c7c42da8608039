// Entity declarations as the store keeps them while a text is parsed.
#include "tests/dtd/dtd_fixture.h"

namespace {

using dtdtest::narrow;

// Parses without the final clean-up, so that the entity store can be looked at.
std::string entitiesOf(const std::u16string& text) {
    DtdReader r;
    // The text goes straight into the scan buffer, and 0 is the position where scanning starts, so
    // no file or decoding takes part.
    r.dtdText.assign(text, 0);
    r.parseDeclarations();
    std::string out;
    for (const EntityDecl& e : r.entities) {
        if (!out.empty()) out += "; ";
        // The kind comes first as a prefix, then the name, the type as a number and the value in
        // brackets, which make an empty value visible as "[]". Entities follow in the order of the
        // store.
        out += (e.entityKind == ParameterEntity ? "%" : "&") + narrow(e.name) + " " +
               std::to_string(e.entityType) + " [" + narrow(e.value) + "]";
    }
    return out;
}

// General and parameter entities do not share their names, so a can be stored once as each kind,
// while a second declaration of the same kind is dropped. In a quoted value, character references
// and parameter references are replaced when the declaration is read, but a general reference
// stays as text: x&amp;y&#38;z is stored as x&amp;y&z.
TEST(DtdEntities, DeclarationsAndTheirRecords) {
    const struct {
        const char* what;
        std::u16string text;
        // In these cases the type is 1 for a quoted value, 2 after SYSTEM, 3 after PUBLIC, 4 with
        // NDATA and 0 after another keyword.
        const char* stored;
    } cases[] = {
        {"internal general", u"<!ENTITY a 'x'>", "&a 1 [x]"},
        {"internal parameter", u"<!ENTITY % p \"v\">", "%p 1 [v]"},
        {"spaces after '%'", u"<!ENTITY %   \t p 'v'>", "%p 1 [v]"},
        {"same name, both kinds", u"<!ENTITY a 'g'><!ENTITY % a 'p'>", "&a 1 [g]; %a 1 [p]"},
        {"first declaration wins", u"<!ENTITY a 'first'><!ENTITY a 'second'>", "&a 1 [first]"},
        {"amp stays, a character reference to 38 does not", u"<!ENTITY a 'x&amp;y&#38;z'>",
         "&a 1 [x&amp;y&z]"},
        {"parameter reference expanded", u"<!ENTITY % p 'in'><!ENTITY a 'x%p;y'>", "%p 1 [in]; &a 1 [xiny]"},
        {"white space becomes spaces, so does a referenced TAB", u"<!ENTITY a 'x\ty\nz&#9;.'>",
         "&a 1 [x y z .]"},
        {"'<' kept", u"<!ENTITY a '<b>'>", "&a 1 [<b>]"},
        {"the other quote inside", u"<!ENTITY a \"it's\">", "&a 1 [it's]"},
        {"system general keeps no value", u"<!ENTITY e SYSTEM 'e.xml'>", "&e 2 []"},
        {"system parameter keeps its literal", u"<!ENTITY % e SYSTEM 'e.dtd'>", "%e 2 [e.dtd]"},
        {"public parameter keeps its system literal", u"<!ENTITY % e PUBLIC '-//A//B' 'e.dtd'>",
         "%e 3 [e.dtd]"},
        {"unparsed", u"<!ENTITY e PUBLIC '-//A//B' 'e.gif' NDATA gif>", "&e 4 []"},
        {"unparsed from system", u"<!ENTITY e SYSTEM 'e.gif' NDATA gif>", "&e 4 []"},
        {"other keyword", u"<!ENTITY e OTHER 'x'>", "&e 0 []"},
        {"lower-case keyword", u"<!ENTITY e system 'x'>", "&e 0 []"},
        {"value cut off by the end", u"<!ENTITY a 'unterminated", "&a 1 []"},
        {"no name stores nothing", u"<!ENTITY 'x'><!ENTITY b 'y'>", "&b 1 [y]"},
        {"name from a parameter entity", u"<!ENTITY % n 'nm'><!ENTITY %n; 'v'>", "%n 1 [nm]; &nm 1 [v]"},
    };
    for (const auto& c : cases) EXPECT_EQ(entitiesOf(c.text), c.stored) << c.what;
}

// A replacement is not joined with the text before it to form a new reference. In (%%n;;) the
// first % has no name and vanishes, then %n; gives m, so the model is seq(m); joined to %m; it
// would be seq(y).
TEST(DtdEntities, ReferencesWhileParsing) {
    const struct {
        const char* what;
        std::u16string text;
        // The group's kind comes first, then its particles and the repeat mark; a group of one
        // particle counts as seq.
        const char* model;
    } cases[] = {
        {"parameter entity in a model", u"<!ENTITY % i 'a | b'><!ELEMENT x (%i;)*>", "cho(a|b)*"},
        {"nested parameter entities", u"<!ENTITY % i 'a'><!ENTITY % j '%i;, b'><!ELEMENT x (%j;)>",
         "seq(a,b)"},
        {"entity declared later is unknown", u"<!ELEMENT x (a%i;)><!ENTITY % i ', b'>", "seq(a)"},
        {"external parameter entity vanishes", u"<!ENTITY % e SYSTEM 'e.dtd'><!ELEMENT x (a%e;)>", "seq(a)"},
        {"character reference in a name", u"<!ELEMENT x (&#97;b)>", "seq(ab)"},
        {"a '%' ends the name of the reference before it, which vanishes",
         u"<!ENTITY % n 'm'><!ENTITY % m 'y'><!ELEMENT x (%%n;;)>", "seq(m)"},
        {"a '&' ends the name of a parameter-entity reference: both are expanded",
         u"<!ENTITY % n 'a'><!ELEMENT x (%n&#98;)>", "seq(ab)"},
        {"comment inside a model", u"<!ELEMENT x (a, <!-- c --> b)>", "seq(a,b)"},
    };
    for (const auto& c : cases) {
        DtdReader r;
        dtdtest::parse(r, c.text);
        EXPECT_EQ(dtdtest::model(r, u"x"), c.model) << c.what;
    }
}

}  // namespace
