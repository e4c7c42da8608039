// Loading that fails: parse-error codes and positions, and what a failed load leaves behind.
#include "dom_test_support.h"

using namespace domtest;
using namespace std::string_view_literals;

namespace {

// Loads broken, odd and good input and checks the error code, the position and the state of the
// document afterwards. A table covers single inputs with their expected code and byte offset;
// further tests reload a document after shortening its bytes, shrink a SAFEARRAY in place, pass
// sources of the wrong type or load from text. They rely on each load starting over, so that
// neither content nor error from the load before it remains.
struct ErrorCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* label;
    // A view with its own length, because some inputs hold NUL bytes: "<a/>\0"sv has five bytes,
    // while the same literal read as a C string ends after four.
    std::string_view bytes;
    LONG code;
    LONG filepos;  // -1: not checked
};

class DomParseError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DomParseError, CodeAndPosition) {
    IXMLDOMDocumentPtr doc = newDocument();
    LoadOutcome out = loadBytes(doc, GetParam().bytes);
    EXPECT_EQ(out.errorCode, GetParam().code);
    if (GetParam().code == 0) {
        EXPECT_EQ(out.hr, S_OK);
        EXPECT_EQ(out.ok, VARIANT_TRUE);
        return;
    }
    EXPECT_EQ(out.hr, S_FALSE);
    EXPECT_EQ(out.ok, VARIANT_FALSE);
    if (GetParam().filepos >= 0) {
        EXPECT_EQ(out.filepos, GetParam().filepos);
    }
    // A failed load must not leave a partly built tree behind.
    IXMLDOMElementPtr root;
    EXPECT_EQ(doc->get_documentElement(&root), S_FALSE);
}

// Offsets count bytes from zero and include a byte order mark. For NulInside, <a>x takes bytes 0
// to 3, so the NUL is at 4. For Utf16LoneSurrogate, two bytes of mark and three characters of two
// bytes put the bad unit at 8. A malformed or cut UTF-8 sequence is reported at its first byte.
INSTANTIATE_TEST_SUITE_P(
    Codes, DomParseError,
    ::testing::Values(
        ErrorCase{"Plain", "<a>x</a>", 0, -1}, ErrorCase{"TrailingNul", "<a/>\0"sv, QD_XML_E_INVALID_CHAR, 4},
        ErrorCase{"NulPadding", "<a/>\0\0\0"sv, QD_XML_E_INVALID_CHAR, 4},
        ErrorCase{"NulInside", "<a>x\0y</a>"sv, QD_XML_E_INVALID_CHAR, 4},
        ErrorCase{"ControlInside", "<a>x\x01y</a>", QD_XML_E_INVALID_CHAR, 4},
        ErrorCase{"ControlInAttribute", "<a b='\x1F'/>", QD_XML_E_INVALID_CHAR, 6},
        ErrorCase{"NonCharacterFFFE", "<a>\xEF\xBF\xBE</a>", QD_XML_E_INVALID_CHAR, 3},
        ErrorCase{"Utf8Undeclared", "<a>\xE9t\xE9</a>", QD_XML_E_INVALID_CHAR, 3},
        ErrorCase{"Utf8Overlong", "<a>\xC0\xAF</a>", QD_XML_E_INVALID_CHAR, 3},
        ErrorCase{"Utf8Cut", "<a/>\xE2\x82", QD_XML_E_INVALID_CHAR, 4},
        ErrorCase{"Utf8FourBytes", "<a>\xF0\x9F\x98\x80</a>", 0, -1},
        ErrorCase{"EncodedSurrogate", "<a>\xED\xA0\x80</a>", QD_XML_E_INVALID_CHAR, 3},
        ErrorCase{"Utf16NulPadding", "\xFF\xFE<\0a\0/\0>\0\0\0"sv, QD_XML_E_INVALID_CHAR, 10},
        ErrorCase{"Utf16LoneSurrogate", "\xFF\xFE<\0a\0>\0\x00\xD8<\0/\0a\0>\0"sv, QD_XML_E_INVALID_CHAR, 8},
        ErrorCase{"Utf16OddByte", "\xFF\xFE<\0a\0/\0>\0\n"sv, QD_XML_E_INVALID_CHAR, 10},
        // An error before the bad character is the first error.
        ErrorCase{"SyntaxBeforeNul", "<a></b>\0"sv, QD_XML_E_SYNTAX, -1},
        ErrorCase{"Mismatch", "<a></b>", QD_XML_E_SYNTAX, -1},
        ErrorCase{"Unclosed", "<a><b></a>", QD_XML_E_SYNTAX, -1},
        ErrorCase{"TwoRoots", "<a/><b/>", QD_XML_E_SYNTAX, -1},
        ErrorCase{"BadEntity", "<a>&nope;</a>", QD_XML_E_SYNTAX, -1},
        ErrorCase{"Empty", "", QD_XML_E_MISSING_ROOT, -1},
        ErrorCase{"OnlySpace", " \r\n", QD_XML_E_MISSING_ROOT, -1},
        ErrorCase{"OnlyProlog", "<?xml version='1.0'?><!--c-->", QD_XML_E_MISSING_ROOT, -1},
        ErrorCase{"Utf16Document", "\xFF\xFE<\0a\0/\0>\0"sv, 0, -1},
        ErrorCase{"Latin1Declared", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>", 0, -1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DomParseError, LineAndColumnOfTheBadCharacter) {
    IXMLDOMDocumentPtr doc = newDocument();
    LoadOutcome out = loadBytes(doc, "<a>\n  <b>\xC3\xA9\x02</b>\n</a>");
    EXPECT_EQ(out.errorCode, QD_XML_E_INVALID_CHAR);
    EXPECT_EQ(out.line, 2);
    // Line and column count from one and the column counts characters: two spaces, the three of
    // <b> and the accented letter come first, which makes 7. The offset counts bytes from zero,
    // and that letter takes two, so it is 11.
    EXPECT_EQ(out.linepos, 7);
    EXPECT_EQ(out.filepos, 11);
}

TEST(DomParseError, LineOfASyntaxError) {
    IXMLDOMDocumentPtr doc = newDocument();
    LoadOutcome out = loadBytes(doc, "<a>\n<b>\n</c>\n</a>");
    EXPECT_EQ(out.errorCode, QD_XML_E_SYNTAX);
    EXPECT_EQ(out.line, 3);
    // The first two lines take bytes 0 to 7, so any offset above 7 lies in the line of the wrong
    // end tag or after it.
    EXPECT_GT(out.filepos, 7);
}

// Cutting the NUL padding one byte at a time ends in a load, as the byte loader expects.
TEST(DomParseError, ShorterInputLoadsOnceThePaddingIsGone) {
    // The length is given because the constructor would otherwise stop at the first NUL: 15 bytes
    // of XML and 3 of padding.
    std::string bytes("<doc>text</doc>\0\0\0", 18);
    IXMLDOMDocumentPtr doc = newDocument();
    int retries = 0;
    while (loadBytes(doc, bytes).errorCode == QD_XML_E_INVALID_CHAR) {
        bytes.pop_back();
        ++retries;
    }
    EXPECT_EQ(retries, 3);
    EXPECT_EQ(shapeOf(rootOf(doc)), "3:#text");
}

// A bad character early in a document: every shorter attempt that still holds it fails the same
// way, down to the cut that removes it.
TEST(DomParseError, RetriesPastAnEarlyBadCharacterStayCheap) {
    std::string bytes = "<doc><p>x\x01</p>";
    while (bytes.size() < 20000) bytes += "<p>filler text</p>";
    bytes += "</doc>";
    IXMLDOMDocumentPtr doc = newDocument();
    // One array is shrunk in place for all the attempts, over twenty thousand loads in total, so
    // the work done per load matters here.
    _variant_t source = byteArray(bytes);
    ULONG size = static_cast<ULONG>(bytes.size());
    LoadOutcome out{};
    for (;;) {
        VARIANT_BOOL ok = VARIANT_FALSE;
        HRESULT hr = doc->load(source, &ok);
        out = outcomeOf(doc, hr, ok);
        if (out.errorCode != QD_XML_E_INVALID_CHAR) break;
        // <doc><p>x takes bytes 0 to 8, so the bad character stays at 9 however much is cut from
        // the end.
        ASSERT_EQ(out.filepos, 9);
        SAFEARRAYBOUND bound{--size, 0};
        // Resizing fails on a locked array, so the load must have released its access to the data
        // by now.
        ASSERT_EQ(SafeArrayRedim(source.parray, &bound), S_OK);
    }
    // The last attempt holds just <doc><p>x. The bad character is gone, and what remains is an
    // unclosed document, hence the syntax error.
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(out.errorCode, QD_XML_E_SYNTAX);
}

// The array's current element count is what loads, not its first allocation.
TEST(DomParseError, RedimmedArrayLoadsItsCurrentSize) {
    IXMLDOMDocumentPtr doc = newDocument();
    _variant_t source = byteArray(std::string("<a/>\0\0", 6));
    // Four elements from index 0 leave <a/>; the two NULs cut off here would make the load fail.
    SAFEARRAYBOUND bound{4, 0};
    ASSERT_EQ(SafeArrayRedim(source.parray, &bound), S_OK);
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(doc->load(source, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
}

TEST(DomParseError, EveryLoadReplacesContentAndError) {
    IXMLDOMDocumentPtr doc = newDocument();
    EXPECT_EQ(loadBytes(doc, "<a><b/></a>").errorCode, 0);
    // The tree of the load before must be gone although this one produced nothing to replace it.
    EXPECT_NE(loadBytes(doc, "<a>").errorCode, 0);
    VARIANT_BOOL has = VARIANT_TRUE;
    doc->hasChildNodes(&has);
    EXPECT_EQ(has, VARIANT_FALSE);
    EXPECT_EQ(loadBytes(doc, "<c/>").errorCode, 0);
    EXPECT_EQ(nameOf(rootOf(doc)), "c");
}

TEST(DomParseError, UnsupportedSourcesAreInvalidArguments) {
    IXMLDOMDocumentPtr doc = newDocument();
    VARIANT_BOOL ok;
    _variant_t number;
    number.vt = VT_I4;
    number.lVal = 5;
    EXPECT_EQ(doc->load(number, &ok), E_INVALIDARG);
    _variant_t empty;
    EXPECT_EQ(doc->load(empty, &ok), E_INVALIDARG);
    // Four bytes, but numbered from 1. A byte array is accepted only if it starts at index 0, has
    // one dimension and holds bytes.
    SAFEARRAYBOUND bound{4, 1};
    SAFEARRAY* shifted = SafeArrayCreate(VT_UI1, 1, &bound);
    _variant_t array;
    array.vt = VT_ARRAY | VT_UI1;
    // The variant now owns the array and destroys it at the end of the test, so nothing frees it
    // by hand.
    array.parray = shifted;
    EXPECT_EQ(doc->load(array, &ok), E_INVALIDARG);
    SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    _variant_t twoDims;
    twoDims.vt = VT_ARRAY | VT_UI1;
    twoDims.parray = SafeArrayCreate(VT_UI1, 2, square);
    EXPECT_EQ(doc->load(twoDims, &ok), E_INVALIDARG);
    _variant_t words;
    words.vt = VT_ARRAY | VT_UI1;
    // The variant claims bytes while the array was made with four-byte integers, so the loader has
    // to check the array itself.
    words.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    EXPECT_EQ(doc->load(words, &ok), E_INVALIDARG);
}

TEST(DomParseError, UndeclaredPrefixesAndOddTargetsLoad) {
    IXMLDOMDocumentPtr doc = newDocument();
    // Prefixes without a declaration are no syntax error here, and neither are targets that merely
    // begin with xml.
    EXPECT_EQ(loadBytes(doc, "<?xml:stylesheet href='a'?><p:a q:b='1'><?xml-Stylesheet x?></p:a>").errorCode,
              0);
}

TEST(DomParseError, LoadXmlTakesUtf16Text) {
    IXMLDOMDocumentPtr doc = newDocument();
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(doc->loadXML(_bstr_t(u"<?xml version='1.0' encoding='UTF-16'?><a>\u00e9</a>").GetBSTR(), &ok),
              S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    // The text is already UTF-16, so the encoding it declares must be ignored; obeying UTF-8 here
    // would misread it.
    EXPECT_EQ(doc->loadXML(_bstr_t(u"<?xml version='1.0' encoding='UTF-8'?><b/>").GetBSTR(), &ok), S_OK);
    EXPECT_EQ(nameOf(rootOf(doc)), "b");
    EXPECT_EQ(doc->loadXML(_bstr_t(u"<a>").GetBSTR(), &ok), S_FALSE);
    EXPECT_EQ(ok, VARIANT_FALSE);
    BSTR url = nullptr;
    EXPECT_EQ(doc->get_url(&url), S_FALSE);
}

// The same fault behind more well-formed lines: its position moves by exactly their bytes and
// lines, however far into the document it is.
TEST(DomParseError, PositionFarIntoALargeDocument) {
    const std::string tail = "<b>x</b>\n</c>\n</a>";
    const std::string line = "<b>some text in a row</b>\n";
    IXMLDOMDocumentPtr doc = newDocument();
    // The short document sets the reference position, so the test does not depend on where exactly
    // the parser puts the error.
    const LoadOutcome near = loadBytes(doc, "<a>\n" + tail);
    ASSERT_EQ(near.errorCode, QD_XML_E_SYNTAX);
    // 90000 lines is more than a 16-bit line counter can hold.
    for (std::size_t lines : {std::size_t{3000}, std::size_t{90000}}) {
        std::string bytes = "<a>\n";
        for (std::size_t i = 0; i < lines; ++i) bytes += line;
        bytes += tail;
        const LoadOutcome far = loadBytes(doc, bytes);
        EXPECT_EQ(far.errorCode, QD_XML_E_SYNTAX) << lines;
        EXPECT_EQ(far.line, near.line + static_cast<LONG>(lines)) << lines;
        EXPECT_EQ(far.linepos, near.linepos) << lines;
        // A line has 26 bytes, so 3000 of them move the offset by 78000 and 90000 by 2340000,
        // while the column stays the same.
        EXPECT_EQ(far.filepos, near.filepos + static_cast<LONG>(lines * line.size())) << lines;
    }
}

}  // namespace
