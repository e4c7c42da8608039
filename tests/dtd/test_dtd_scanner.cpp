// The scanner: characters and their flags as the grammar reads them.
#include "import/dtd/dtd_char_classes.h"
#include "tests/dtd/dtd_fixture.h"

namespace {

using dtdtest::narrow;

// Every character up to the end as "char/flags", read with nextChar or nextCharExpanded.
std::string scan(const std::u16string& text, bool expanded) {
    DtdReader r;
    r.dtdText.assign(text, 0);
    std::string out;
    // The limit turns a scanner that fails to reach its end into a wrong result instead of an
    // endless test. It counts characters delivered, so a reference with 5000 digits uses a single
    // turn.
    for (int guard = 0; guard < 1000; ++guard) {
        if (expanded) {
            r.nextCharExpanded();
        } else {
            r.nextChar();
        }
        // The read that finds nothing more sets atEnd, so the test comes after the read and before
        // current is used.
        if (r.atEnd) break;
        if (!out.empty()) out += ' ';
        // In the cases below, flag 1 marks a %, & or < that stands in the text itself, and 2 a
        // character that came from a reference: a typed < gives "</1", but &lt; gives "</2" and
        // makes no markup.
        out += narrow(std::u16string(1, r.current)) + "/" + std::to_string(r.scanFlags);
    }
    return out;
}

// CR LF and a lone CR both arrive as one line feed. A surrogate pair is two units and gives two
// spaces.
TEST(DtdScanner, CharactersAsRead) {
    const struct {
        const char* what;
        std::u16string text;
        // A space that was read shows up as two in a row, the separator and the character itself.
        const char* read;
    } cases[] = {
        {"line ends", u"a\r\nb\rc\nd", "a/0 \n/0 b/0 \n/0 c/0 \n/0 d/0"},
        {"tab stays, other controls are spaces", u"\t\x01\x1F", "\t/0  /0  /0"},
        {"markup characters", u"%&<>", "%/1 &/1 </1 >/0"},
        {"surrogates and non-characters are spaces", u"\xD83D\xDE00\xFFFE\xFFFF\xFFFD",
         " /0  /0  /0  /0 \\uFFFD/0"},
        {"a NUL ends the text", std::u16string(u"a\0b", 3), "a/0"},
    };
    for (const auto& c : cases) EXPECT_EQ(scan(c.text, false), c.read) << c.what;
}

// Letters and name characters on both sides of 0x80, where the ASCII classes give way to the tables.
TEST(DtdScanner, NameCharacterClasses) {
    // The underscore and the colon are name characters but not letters here; readName still
    // accepts a leading underscore, as a later test shows.
    for (char16_t c = 0; c < 0x80; ++c) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool nameChar =
            letter || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_' || c == u':';
        EXPECT_EQ(isXmlLetter(c), letter) << int{c};
        EXPECT_EQ(isXmlNameChar(c), nameChar) << int{c};
    }
    const struct {
        char16_t c;
        bool letter;
        bool nameChar;
    } cases[] = {
        {0x00B7, false, true},   // extender
        {0x00C0, true, true},    // base character
        {0x00D7, false, false},  // between two base ranges
        {0x0300, false, true},   // combining character
        {0x0660, false, true},   // digit
        {0x3007, true, true},    // ideographic
        {0x4E00, true, true},    // ideographic
        {0xFFFD, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isXmlLetter(c.c), c.letter) << int{c.c};
        EXPECT_EQ(isXmlNameChar(c.c), c.nameChar) << int{c.c};
    }
}

// The large numbers show why the value must saturate: 4294967393 is 2^32 + 97 and would wrap to
// 'a', and hexadecimal 100000041 would wrap to 'A'. Saturated, both lie outside the range and give
// a space.
TEST(DtdScanner, ReferencesAndCommentsExpanded) {
    const struct {
        const char* what;
        std::u16string text;
        const char* read;
    } cases[] = {
        {"decimal character reference", u"&#65;.", "A/2 ./0"},
        {"hexadecimal character reference", u"&#x41;&#x4a;", "A/2 J/2"},
        {"upper-case X is no hexadecimal mark", u"&#X41;", "&/1 #/0 X/0 4/0 1/0 ;/0"},
        {"references outside the range give a space", u"&#9;&#0;&#65534;&#x110000;", " /2  /2  /2  /2"},
        {"highest character kept", u"&#65533;", "\\uFFFD/2"},
        {"a decimal value past 32 bits saturates", u"&#4294967393;", " /2"},
        {"a hexadecimal value past 32 bits saturates", u"&#x100000041;", " /2"},
        {"a long run of digits saturates", u"&#" + std::u16string(5000, u'9') + u";x", " /2 x/0"},
        {"missing ';' leaves the next character", u"&#65 b", "A/2  /0 b/0"},
        {"missing ';' before a lone CR", u"&#65\rb", "A/2 \n/0 b/0"},
        {"no digit keeps the '&'", u"&#;", "&/1 #/0 ;/0"},
        {"predefined entities make no markup", u"&lt;&gt;&amp;&apos;", "</2 >/2 &/2 '/2"},
        {"quot leaves nothing", u"&quot;x", "x/0"},
        {"unknown entity leaves nothing", u"&nope;x", "x/0"},
        {"'&' before a non-letter stays", u"& _x", "&/1  /0 _/0 x/0"},
        {"undeclared parameter entity leaves nothing, its ';' too", u"%p;y", "y/0"},
        {"'%' ends a parameter-entity name and starts a reference of its own", u"%p%q;y", "y/0"},
        {"'&' ends a parameter-entity name", u"%p&lt;y", "</2 y/0"},
        {"'&' ends an entity name and is read next", u"&lt&amp;x", "</2 &/2 x/0"},
        {"'%' ends an entity name", u"&lt%p;x", "</2 x/0"},
        {"comment and the space after it", u"<!-- a -- b -->  z", "z/0"},
        {"comment with a dash run", u"<!--a--->z", "z/0"},
        {"no comment keeps the '<'", u"<!x", "</1 !/0 x/0"},
        {"'<' before another '<'", u"<<!-- c -->q", "</1 q/0"},
        {"unterminated comment", u"<!-- open", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(scan(c.text, true), c.read) << c.what;
}

// The end of a name shows only in the character behind it, so that character has to remain
// readable for the next call. The chain of calls on one reader checks this.
TEST(DtdScanner, NamesAndPushback) {
    DtdReader r;
    r.dtdText.assign(u"_a.b-c:d9 %x; 1z", 0);
    EXPECT_EQ(r.readName(), u"_a.b-c:d9");
    r.skipSpace();
    EXPECT_EQ(r.readName(), u"");  // the undeclared reference vanishes, the space stops the name
    r.skipSpace();
    EXPECT_EQ(r.readName(), u"") << "a digit cannot start a name";
    // The failed readName left the 1 unread, so readNmtoken, which accepts a digit in front, still
    // gets both characters.
    EXPECT_EQ(r.readNmtoken(), u"1z");
    // One more read is needed here, since it is reading past the last character that sets atEnd.
    r.nextChar();
    EXPECT_TRUE(r.atEnd);
}

TEST(DtdScanner, SpliceInsertsAtTheCursor) {
    DtdReader r;
    r.dtdText.assign(u"ab", 0);
    // After this read the cursor stands at 1, between a and b. The splice goes in there without
    // moving the cursor, so the next character is X and b follows after Y. An empty splice reports
    // false.
    r.nextChar();
    EXPECT_FALSE(r.spliceText(u""));
    EXPECT_TRUE(r.spliceText(u"XY"));
    EXPECT_EQ(r.dtdText.text(), u"aXYb");
    EXPECT_EQ(r.dtdText.position(), 1u);
    r.nextChar();
    EXPECT_EQ(r.current, u'X');
}

}  // namespace

namespace {

TEST(ScanBuffer, SeekBackRereadsWhatWasInserted) {
    ScanBuffer b;
    // The second argument is the index where reading starts, so b is the first unit taken.
    b.assign(u"abcdef", 1);
    EXPECT_EQ(b.take(), u'b');
    EXPECT_EQ(b.take(), u'c');
    b.insert(u"XY");
    EXPECT_EQ(b.text(), u"abcXYdef");
    // Inserting leaves the cursor where it was, in front of X, so the unit before it is still c.
    EXPECT_EQ(b.before(), u'c');
    b.seek(1);
    b.seek(5);  // ahead of the cursor: ignored
    std::u16string rest;
    // take gives 0 at the end of the buffer, which stops the loop. The cursor is then at 8, six
    // original units and two inserted ones.
    for (char16_t c = b.take(); c != 0; c = b.take()) rest += c;
    EXPECT_EQ(rest, u"bcXYdef");
    EXPECT_EQ(b.position(), 8u);
    EXPECT_EQ(b.peek(), u'\0');
    b.assign(u"ab", 9);
    EXPECT_EQ(b.position(), 2u) << "a start past the end is clamped";
}

}  // namespace
