// Loading a DTD from a file: the location, the decodings, and when a load reads at all.
#include "import/location/fetch_limit.h"
#include "qdplatform/qdextras.h"
#include "tests/dtd/dtd_fixture.h"

namespace {

using dtdtest::declarations;
using dtdtest::model;
using dtdtest::TempFolder;

std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
        const char high = static_cast<char>(c >> 8);
        const char low = static_cast<char>(c & 0xFF);
        // The braces build a string of exactly two characters, so a zero byte is kept: '<' in
        // big-endian order is 00 3C.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// One encoding holds for the whole text. In the case with one bad sequence, C3 9A would be a valid
// UTF-8 letter, but the later C0 sends everything to ANSI, where the same two bytes are the
// letters U+00C3 and U+0161. That reading of 9A is the one of code page 1252, on which the
// expectation rests.
TEST(DtdLoad, Decodings) {
    const std::u16string dtd = u"<!ELEMENT caf\u00E9 (\u4E00 | b)>";
    const struct {
        const char* what;
        // The NUL case passes its length, 18 + 1 + 18 = 37, because a plain literal would end at
        // the zero.
        std::string bytes;
        const char* declared;
    } cases[] = {
        {"UTF-8", "<!ELEMENT caf\xC3\xA9 (\xE4\xB8\x80 | b)>", "caf\\u00E9 \\u4E00 b"},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF<!ELEMENT caf\xC3\xA9 (\xE4\xB8\x80 | b)>",
         "caf\\u00E9 \\u4E00 b"},
        {"UTF-16 little-endian", utf16(dtd, false), "caf\\u00E9 \\u4E00 b"},
        {"UTF-16 big-endian", utf16(dtd, true), "caf\\u00E9 \\u4E00 b"},
        {"UTF-16 with an odd last byte", utf16(u"<!ELEMENT a EMPTY>", false) + "<", "a"},
        {"UTF-16 of only its byte-order mark", "\xFF\xFE", ""},
        {"a byte-order mark inside UTF-16 is a character", utf16(u"\uFEFF<!ELEMENT a EMPTY>", true), ""},
        {"UTF-8 of a single byte", "<", ""},
        {"bytes that are not UTF-8 are read in the ANSI code page", "<!ELEMENT caf\xE9 (na\xEFve)>",
         "caf\\u00E9 na\\u00EFve"},
        {"one bad sequence at the end sends the whole text to ANSI",
         "<!ELEMENT x\xC3\x9A (b)><!ELEMENT \xC0 EMPTY>", "x\\u00C3\\u0161 b \\u00C0"},
        {"a NUL ends the text", std::string("<!ELEMENT a EMPTY>\0<!ELEMENT b EMPTY>", 37), "a"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("d.dtd", c.bytes);
        DtdReader r;
        r.load(folder.url("d.dtd"), u"");
        EXPECT_EQ(declarations(r), c.declared) << c.what;
        // The first character of declared is the closing zero when no element is expected, so
        // loaded must be true exactly when an element was stored.
        EXPECT_EQ(r.loaded, *c.declared != '\0') << c.what;
    }
}

// With the conversion failing, the three bytes of a UTF-8 mark turn into ordinary characters in
// front of the declaration, and nothing is stored.
TEST(DtdLoad, AnsiCodePageWhenTheUtf8ConversionFails) {
    const struct {
        const char* what;
        std::string bytes;
        const char* declared;
    } cases[] = {
        {"ANSI letters", "<!ELEMENT caf\xE9 (na\xEFve)>", "caf\\u00E9 na\\u00EFve"},
        {"a UTF-8 byte-order mark is no mark in ANSI", "\xEF\xBB\xBF<!ELEMENT a EMPTY>", ""},
        {"UTF-16 needs no conversion", utf16(u"<!ELEMENT a EMPTY>", false), "a"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("d.dtd", c.bytes);
        DtdReader r;
        // The failure is switched on after the file is written and reset before the checks, so it
        // covers load alone. The setting lives outside the reader; left on, it would reach later
        // cases.
        qdFailAlways(QD_FAIL_UTF8_TO_WIDE, TRUE);
        r.load(folder.url("d.dtd"), u"");
        qdFailReset();
        EXPECT_EQ(declarations(r), c.declared) << c.what;
    }
}

TEST(DtdLoad, ByteOrderMarkOfUtf8ParsesLikeTheTextWithout) {
    TempFolder folder;
    const std::string text = "<!ELEMENT x (a?, b*)>";
    folder.write("plain.dtd", text);
    folder.write("marked.dtd", "\xEF\xBB\xBF" + text);
    DtdReader plain;
    DtdReader marked;
    plain.load(folder.url("plain.dtd"), u"");
    marked.load(folder.url("marked.dtd"), u"");
    // The plain model is checked against a fixed string first, so two empty models could not pass
    // as equal.
    EXPECT_EQ(model(plain, u"x"), "seq(a?,b*)");
    EXPECT_EQ(model(marked, u"x"), model(plain, u"x"));
}

// A relative identifier needs the document's URL to resolve, while an absolute one loads even with
// an unrelated base.
TEST(DtdLoad, LocationsRelativeToTheDocument) {
    TempFolder folder;
    folder.write("d.dtd", "<!ELEMENT a EMPTY>");
    const struct {
        const char* what;
        std::u16string systemId;
        std::u16string base;
        bool loaded;
    } cases[] = {
        {"relative to the document", u"d.dtd", folder.url("doc.xml"), true},
        {"absolute file URL", folder.url("d.dtd"), u"http://127.0.0.1:1/doc.xml", true},
        {"missing file", u"missing.dtd", folder.url("doc.xml"), false},
        {"relative without a base", u"d.dtd", u"", false},
    };
    for (const auto& c : cases) {
        DtdReader r;
        r.load(c.systemId, c.base);
        EXPECT_EQ(r.loaded, c.loaded) << c.what;
    }
}

TEST(DtdLoad, ReadsAgainUntilALoadStoresAnElement) {
    TempFolder folder;
    const std::u16string base = folder.url("doc.xml");
    // One reader goes through all four loads, so the order of the steps matters: the first two
    // leave it unloaded and it reads the changed file again, the third stores an element, and the
    // fourth finds it loaded.
    DtdReader r;
    folder.write("d.dtd", "");
    r.load(u"d.dtd", base);
    EXPECT_FALSE(r.loaded) << "empty file";

    folder.write("d.dtd", "<!ENTITY e 'x'><!ATTLIST a b CDATA #IMPLIED>");
    r.load(u"d.dtd", base);
    EXPECT_FALSE(r.loaded) << "entities and attribute lists only";
    // The entities go even when the load stores no element. As the first declaration of a name
    // wins, a leftover e would hide one in the next text.
    EXPECT_TRUE(r.entities.empty());

    folder.write("d.dtd", "<!ENTITY % m '(b)'><!ELEMENT a %m;>");
    r.load(u"d.dtd", base);
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(model(r, u"a"), "seq(b)");
    EXPECT_TRUE(r.entities.empty()) << "entities live only while the text is parsed";

    folder.write("d.dtd", "<!ELEMENT c EMPTY>");
    r.load(u"d.dtd", base);
    EXPECT_EQ(declarations(r), "a b") << "a loaded reader reads no more";
}

// A DTD text above the fetch's bound counts as one that could not be read. The files are sparse:
// after the declaration comes a hole of zero bytes, which would end the text where it begins.
TEST(DtdLoad, TextAboveTheFetchBoundIsNotRead) {
    const struct {
        const char* what;
        // The size needs 64 bits: 2^32 + 4096 cut to 32 bits is 4096, the very size of the case
        // that loads.
        std::uint64_t size;
        bool loaded;
    } cases[] = {
        {"small", 4096, true},
        {"one byte past the bound", std::uint64_t{kMaxFetchBytes} + 1, false},
        {"past 4 GiB, where the low 32 bits alone would look small", (std::uint64_t{1} << 32) + 4096, false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("d.dtd", "<!ELEMENT a EMPTY>");
        // The first ten characters of the URL are cut off to get a path for the file system, so
        // this line depends on the form of the URL that the folder gives.
        std::filesystem::resize_file(std::filesystem::path(dtdtest::narrow(folder.url("d.dtd")).substr(10)),
                                     c.size);
        DtdReader r;
        r.load(folder.url("d.dtd"), u"");
        EXPECT_EQ(r.loaded, c.loaded) << c.what;
    }
}

}  // namespace
