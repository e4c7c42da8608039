// Documents in encodings other than UTF-8 and UTF-16 load from bytes, and the scan for characters
// XML does not allow reads them right or leaves them to the parser.
#include <string>

#include "dom/dom_char_scan.h"
#include "dom_test_support.h"

using namespace domtest;

namespace {

// ASCII text as UCS-4, most significant byte first or last.
std::string ucs4(std::u32string_view text, bool bigEndian) {
    std::string out;
    for (char32_t c : text)
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(c >> (bigEndian ? 24 - 8 * k : 8 * k)));
    return out;
}

// ASCII text in EBCDIC (code page 037): only the characters these documents use.
std::string ebcdic(std::string_view text) {
    std::string out;
    for (char c : text) {
        unsigned char e = 0;
        if (c >= 'a' && c <= 'i')
            e = static_cast<unsigned char>(0x81 + (c - 'a'));
        else if (c >= 'j' && c <= 'r')
            e = static_cast<unsigned char>(0x91 + (c - 'j'));
        else if (c >= 's' && c <= 'z')
            e = static_cast<unsigned char>(0xA2 + (c - 's'));
        else if (c >= 'A' && c <= 'I')
            e = static_cast<unsigned char>(0xC1 + (c - 'A'));
        else if (c >= 'J' && c <= 'R')
            e = static_cast<unsigned char>(0xD1 + (c - 'J'));
        else if (c >= 'S' && c <= 'Z')
            e = static_cast<unsigned char>(0xE2 + (c - 'S'));
        else if (c >= '0' && c <= '9')
            e = static_cast<unsigned char>(0xF0 + (c - '0'));
        else {
            switch (c) {
                case '<':
                    e = 0x4C;
                    break;
                case '>':
                    e = 0x6E;
                    break;
                case '?':
                    e = 0x6F;
                    break;
                case '/':
                    e = 0x61;
                    break;
                case '=':
                    e = 0x7E;
                    break;
                case '"':
                    e = 0x7F;
                    break;
                case '.':
                    e = 0x4B;
                    break;
                case ' ':
                    e = 0x40;
                    break;
                case '-':
                    e = 0x60;
                    break;
                case '\x01':
                    e = 0x01;
                    break;
                default:
                    ADD_FAILURE() << "no EBCDIC byte for " << c;
            }
        }
        out.push_back(static_cast<char>(e));
    }
    return out;
}

const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC";  // two characters: "Japan"
// The same two characters in ISO-2022-JP: shifted to JIS X 0208 by ESC $ B, back by ESC ( B.
const std::string kJis = "\x1B$BF|K\\\x1B(B";

struct EncodedCase {
    const char* what;
    std::string bytes;
    std::string rootText;  // empty: the document does not load
    LONG errorCode;
};

const EncodedCase kEncoded[] = {
    {"ISO-2022-JP", "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><doc>" + kJis + "</doc>", kJapanese, 0},
    {"ISO-2022-JP with a control character after its escapes",
     "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><doc>" + kJis + "\x01</doc>", "",
     QD_XML_E_INVALID_CHAR},
    {"IBM037", ebcdic("<?xml version=\"1.0\" encoding=\"IBM037\"?><doc>Text 42</doc>"), "Text 42", 0},
    {"IBM037 with a control character", ebcdic("<?xml version=\"1.0\" encoding=\"IBM037\"?><doc>a\x01</doc>"),
     "", QD_XML_E_INVALID_CHAR},
    {"UCS-4 declared", ucs4(U"<?xml version=\"1.0\" encoding=\"UCS-4\"?><doc>a\u00E9\U0001F600b</doc>", true),
     "a\xC3\xA9\xF0\x9F\x98\x80"
     "b",
     0},
    {"UCS-4 without a declaration", ucs4(U"<doc>plain</doc>", true), "plain", 0},
    {"UCS-4 with a control character", ucs4(U"<doc>a\u0001b</doc>", true), "", QD_XML_E_INVALID_CHAR},
    {"Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><doc>\x93\xfa\x96\x7b</doc>", kJapanese, 0},
    // A UTF-8 byte-order mark and a declaration of another encoding contradict each other: the
    // document is not read in either.
    {"UTF-8 byte-order mark, declared UTF-8",
     "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><doc>\xC3\xA9</doc>", "\xC3\xA9", 0},
    {"UTF-8 byte-order mark, declared ISO-8859-1",
     "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><doc>\xC3\xA9</doc>", "", QD_XML_E_SYNTAX},
    {"UTF-8 byte-order mark, declared windows-1252",
     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?><doc>\xC3\xA9</doc>", "", QD_XML_E_SYNTAX},
    {"UTF-8 byte-order mark, declared Shift_JIS",
     "\xEF\xBB\xBF<?xml version='1.0' encoding='Shift_JIS'?><doc>\xC3\xA9</doc>", "", QD_XML_E_SYNTAX},
};

class DomEncodings : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(DomEncodings, LoadFromBytes) {
    const EncodedCase& c = GetParam();
    IXMLDOMDocumentPtr doc = newDocument();
    LoadOutcome out = loadBytes(doc, c.bytes);
    EXPECT_EQ(out.errorCode, c.errorCode);
    if (c.errorCode == 0 && out.errorCode == 0) {
        EXPECT_EQ(textOf(rootOf(doc)), c.rootText);
    }
}

void PrintTo(const EncodedCase& c, std::ostream* os) {
    *os << c.what;
}

INSTANTIATE_TEST_SUITE_P(Documents, DomEncodings, ::testing::ValuesIn(kEncoded));

// What the scan finds decides the byte load's retries: it must find the right offset in the encodings
// it reads and nothing in those it leaves to the parser.
struct ScanCase {
    const char* what;
    std::string bytes;
    bool found;
    std::size_t offset;
};

const std::string kUcs4Doc = ucs4(U"<doc>ab</doc>", true);

const ScanCase kScans[] = {
    {"UCS-4 padded with NULs", kUcs4Doc + std::string(8, '\0'), true, kUcs4Doc.size()},
    {"UCS-4 cut in its last unit", kUcs4Doc + std::string(3, '\0'), true, kUcs4Doc.size()},
    {"UCS-4 little-endian with a surrogate", ucs4(U"<d>", false) + ucs4(std::u32string(1, 0xD800), false),
     true, 12},
    {"UCS-4 above U+10FFFF", ucs4(U"<d>", true) + ucs4(std::u32string(1, 0x110000), true), true, 12},
    {"UCS-4 byte-order mark, then a NUL",
     std::string("\0\0\xFE\xFF", 4) + ucs4(std::u32string(U"<d>\0", 4), true), true, 16},
    {"UCS-4 plain", kUcs4Doc, false, 0},
    {"ISO-2022-JP: its escapes are not controls",
     "<?xml version=\"1.0\" encoding=\"iso-2022-jp\"?><doc>" + kJis + "</doc>", false, 0},
    {"IBM037: not read by the scan", ebcdic("<?xml version=\"1.0\" encoding=\"IBM037\"?><doc/>") + '\x01',
     false, 0},
    {"an encoding the scan does not know", "<?xml version='1.0' encoding='x-unknown'?><d>\x01</d>", false, 0},
    {"a known single-byte encoding keeps its control check",
     "<?xml version='1.0' encoding='windows-1252'?><d>\x01", true, 48},
    {"a known multi-byte encoding keeps its NUL check",
     std::string("<?xml version='1.0' encoding='EUC-JP'?><d>\xC6\xFC</d>") + '\0', true, 48},
    {"UTF-16 padded with a NUL unit", std::string("\xFF\xFE<\0d\0/\0>\0\0\0", 12), true, 10},
};

TEST(DomCharScan, ReadsTheEncodingsItKnowsAndLeavesTheOthers) {
    for (const ScanCase& c : kScans) {
        auto found = qd::dom::findIllegalCharacter(c.bytes);
        EXPECT_EQ(found.has_value(), c.found) << c.what;
        if (found && c.found) {
            EXPECT_EQ(found->offset, c.offset) << c.what;
        }
    }
}

// Padding after a UCS-4 document is found by the scan, so a byte load reports it where it starts.
TEST(DomEncodings, PaddedUcs4IsAnIllegalCharacterWhereThePaddingStarts) {
    IXMLDOMDocumentPtr doc = newDocument();
    LoadOutcome out = loadBytes(doc, kUcs4Doc + std::string(4, '\0'));
    EXPECT_EQ(out.errorCode, QD_XML_E_INVALID_CHAR);
    EXPECT_EQ(out.filepos, static_cast<LONG>(kUcs4Doc.size()));
    EXPECT_EQ(loadBytes(doc, kUcs4Doc).errorCode, 0);
}

}  // namespace
