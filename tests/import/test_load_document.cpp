// Obtaining the document: byte loads with their retries, host documents, the two passes.
#include "frame/throw_code.h"
#include "import/dom/dom_calls.h"
#include "tests/import/reader_harness.h"

namespace {

using harness::Para;

// Drives whole imports from bytes and from documents supplied by a host. Byte input goes through
// parsing with shortened retries, and the count passed in comes back as the number of bytes used.
// A host document that has children is imported as it is, while an empty one receives the parsed
// result. With a second-pass node the first pass collects styles and links, and text is built from
// that node only. The last test feeds damaged input and accepts a document or a parse error.
class LoadDocument : public ::testing::Test {
  protected:
    // A fixture member outlives the locals of the test body, so their DOM pointers are released
    // before the apartment closes.
    harness::ComApartment com;
};

// Bytes to import and their expected outcome. The used count is compared only when the load is
// meant to succeed.
struct ByteLoadCase {
    const char* what;
    std::string bytes;
    int result;  // 0 or the raised result code
    DWORD used;  // the count after a load
};

const std::string kDoc = "<doc><p>text</p></doc>";

// Writes the little-endian byte order mark and then each character followed by a zero byte. This
// is right for ASCII only. The 22 characters of kDoc become 2 + 44 = 46 bytes.
std::string utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}
// Must stay below kDoc: namespace-scope objects in one source file are initialised in the order of
// their definitions.
const std::string kDoc16 = utf16(kDoc);

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST_F(LoadDocument, ByteLoadRetries) {
    // Shortening drops one byte per attempt and stops after 64. In UTF-16, 64 padding bytes
    // therefore still load and 65 don't; thirty characters of three bytes are 90 bytes and fail
    // too. A megabyte of NULs after the plain document does load, so there the cut must go
    // straight to the reported position. An error other than a disallowed character is not
    // retried.
    const ByteLoadCase cases[] = {
        {"a clean document loads whole", kDoc, 0, static_cast<DWORD>(kDoc.size())},
        {"three NUL bytes of padding are left out", kDoc + std::string(3, '\0'), 0,
         static_cast<DWORD>(kDoc.size())},
        {"a megabyte of NUL padding is left out", kDoc + std::string(1 << 20, '\0'), 0,
         static_cast<DWORD>(kDoc.size())},
        {"control bytes and junk after the document are left out", kDoc + "\x01junk<", 0,
         static_cast<DWORD>(kDoc.size())},
        {"another error at full size fails at once", "<doc><p></doc>", ResultParseError, 0},
        {"a bad byte inside the content fails after the full-size retry", "<doc>a\x01b</doc>",
         ResultParseError, 0},
        {"a bad first byte fails after the full-size retry", "\x01" + kDoc, ResultParseError, 0},
        {"a disallowed character of three bytes after the document is shortened byte by byte",
         kDoc + "\xEF\xBF\xBE", 0, static_cast<DWORD>(kDoc.size())},
        {"a disallowed byte after a multi-byte one is reached by shortening", kDoc + "\xEF\xBF\xBEx\x01", 0,
         static_cast<DWORD>(kDoc.size())},
        {"thirty disallowed three-byte characters pass the attempt limit", kDoc + repeat("\xEF\xBF\xBE", 30),
         ResultParseError, 0},
        {"UTF-16 with a NUL unit of padding is shortened byte by byte", kDoc16 + std::string(2, '\0'), 0,
         static_cast<DWORD>(kDoc16.size())},
        {"UTF-16 with forty bytes of padding still loads", kDoc16 + std::string(40, '\0'), 0,
         static_cast<DWORD>(kDoc16.size())},
        {"UTF-16 shortened in the last of 64 attempts loads", kDoc16 + std::string(64, '\0'), 0,
         static_cast<DWORD>(kDoc16.size())},
        {"UTF-16 that would need a 65th attempt fails", kDoc16 + std::string(65, '\0'), ResultParseError, 0},
        {"UTF-16 shortening stops after 64 attempts and the full size decides",
         kDoc16 + std::string(200, '\0'), ResultParseError, 0},
    };
    for (const auto& c : cases) {
        DWORD used = 0;
        int result = 0;
        try {
            auto doc = harness::importBytes(c.bytes, {}, nullptr, &used);
            if (c.result == 0) {
                EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"text", "p"}})) << c.what;
            }
        } catch (ResultCodeException code) {
            // If an import succeeds where a failure is expected, result stays 0 and the comparison
            // below reports it.
            result = code;
        }
        EXPECT_EQ(result, c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(used, c.used) << c.what;
        }
    }
}

// The same bytes must give the same paragraphs whichever value the flag has.
TEST_F(LoadDocument, FromBufferFlagDoesNotMatter) {
    for (bool fromBuffer : {true, false}) {
        FilterParams params = harness::emptyParams();
        QdCssFormatter reader(&params);
        DWORD count = static_cast<DWORD>(kDoc.size());
        std::shared_ptr<FmtObject> doc;
        doc = reader.generate(reinterpret_cast<const BYTE*>(kDoc.data()), &count, fromBuffer);
        EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"text", "p"}}));
    }
}

// A null argument gives a document without children, which the reader fills; otherwise the text is
// parsed into it.
IXMLDOMDocumentPtr hostDocument(const char16_t* xml) {
    IXMLDOMDocumentPtr doc = dom::createDocument();
    if (xml != nullptr) {
        VARIANT_BOOL ok = VARIANT_FALSE;
        _bstr_t text(xml);
        EXPECT_EQ(doc->loadXML(text.GetBSTR(), &ok), S_OK);
    }
    return doc;
}

// get_text hands over a BSTR that the caller must free, so the text is copied first. A null BSTR
// counts as empty text, and SysFreeString accepts null.
std::u16string textOf(IXMLDOMNode* node) {
    BSTR text = nullptr;
    EXPECT_EQ(node->get_text(&text), S_OK);
    std::u16string result = text ? text : u"";
    SysFreeString(text);
    return result;
}

TEST_F(LoadDocument, HostDocumentWithChildrenIsImportedWithoutLoading) {
    IXMLDOMDocumentPtr host = hostDocument(u"<doc><p>  host   text </p></doc>");
    FilterParams params = harness::emptyParams();
    params.hostDocument = host;
    // The path, the bytes and the count of 7 are all decoys. The host document has children, so
    // nothing is loaded and the count comes back unchanged.
    params.sourcePath = u"Z:\\no\\such\\file.xml";
    QdCssFormatter reader(&params);
    const std::string other = "<doc><p>bytes</p></doc>";
    DWORD count = 7;
    std::shared_ptr<FmtObject> doc;
    doc = reader.generate(reinterpret_cast<const BYTE*>(other.data()), &count, true);
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"host text", "p"}}));
    EXPECT_EQ(count, 7u);
    // The host's document comes back changed: its text normalised.
    EXPECT_EQ(textOf(host), u"host text");
}

TEST_F(LoadDocument, EmptyHostDocumentReceivesTheLoadedDocument) {
    IXMLDOMDocumentPtr host = hostDocument(nullptr);
    FilterParams params = harness::emptyParams();
    params.hostDocument = host;
    QdCssFormatter reader(&params);
    const std::string xml = "<doc><p> a  b </p><e/></doc>";
    DWORD count = static_cast<DWORD>(xml.size());
    std::shared_ptr<FmtObject> doc;
    doc = reader.generate(reinterpret_cast<const BYTE*>(xml.data()), &count, true);
    // The paragraphs and the host's own tree are both checked, since the normalised text has to
    // reach the two of them.
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"a b", "p"}, {"", "e"}}));
    IXMLDOMNodePtr root = dom::documentElement(host);
    ASSERT_TRUE(root);
    EXPECT_EQ(textOf(root), u"a b");
    // The empty element received its placeholder, written back empty.
    IXMLDOMNodePtr e = dom::listItem(dom::childNodes(root), 1);
    ASSERT_TRUE(e);
    EXPECT_TRUE(dom::hasChildNodes(e));
}

TEST_F(LoadDocument, HostObjectThatIsNotADocumentFails) {
    IXMLDOMDocumentPtr host = hostDocument(u"<doc><p>x</p></doc>");
    IXMLDOMNodePtr root = dom::documentElement(host);
    FilterParams params = harness::emptyParams();
    // An element is a valid COM object but not a document, and the reader reports that as
    // ResultFailed and not as a parse error.
    params.hostDocument = root;
    QdCssFormatter reader(&params);
    DWORD count = 0;
    std::shared_ptr<FmtObject> doc;
    int result = 0;
    try {
        doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);
    } catch (ResultCodeException code) {
        result = code;
    }
    EXPECT_EQ(result, ResultFailed);
}

TEST_F(LoadDocument, SecondPassImportsOnlyTheHostsNode) {
    IXMLDOMDocumentPtr host = hostDocument(u"<doc><h>title</h><p>one</p><q>two</q></doc>");
    IXMLDOMNodePtr root = dom::documentElement(host);
    IXMLDOMNodePtr q = dom::listItem(dom::childNodes(root), 2);
    FilterParams params = harness::emptyParams();
    params.hostDocument = host;
    params.secondPassNode = q;
    QdCssFormatter reader(&params);
    // Setting a second-pass node does not change the starting pass; generate moves through both
    // and ends at PassesDone.
    EXPECT_EQ(reader.pass, FirstPass);
    DWORD count = 0;
    std::shared_ptr<FmtObject> doc;
    doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);
    EXPECT_EQ(reader.pass, PassesDone);
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"two", "q"}}));
    // The first pass walks the whole document, so h and p have styles although only q contributes
    // a paragraph.
    EXPECT_EQ(harness::styleNames(*doc), (std::vector<std::string>{"[Default]", "doc", "h", "p", "q"}));
    // The first pass leaves the DOM as it is: only the second pass's node is written back.
    EXPECT_EQ(textOf(root), u"titleonetwo");
}

TEST_F(LoadDocument, FirstPassAddsNoPlaceholderAndTheSecondPassDoes) {
    IXMLDOMDocumentPtr host = hostDocument(u"<doc><e/><q><f/></q></doc>");
    IXMLDOMNodeListPtr children = dom::childNodes(dom::documentElement(host));
    IXMLDOMNodePtr e = dom::listItem(children, 0);
    IXMLDOMNodePtr q = dom::listItem(children, 1);
    FilterParams params = harness::emptyParams();
    params.hostDocument = host;
    params.secondPassNode = q;
    QdCssFormatter reader(&params);
    DWORD count = 0;
    std::shared_ptr<FmtObject> doc;
    doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"", "f"}}));
    // Outside the second-pass node, e was visited by the first pass only and stays empty in the
    // host's tree. The f inside q gets a child.
    EXPECT_FALSE(dom::hasChildNodes(e));
    EXPECT_TRUE(dom::hasChildNodes(dom::listItem(dom::childNodes(q), 0)));
}

TEST_F(LoadDocument, SecondPassNodeThatIsNotANodeLeavesTheFirstPassAlone) {
    IXMLDOMDocumentPtr host = hostDocument(u"<doc><p>one <a href=\"u\">link</a></p></doc>");
    // The parse error object does not support the node interface, so it can't serve as the
    // second-pass node.
    IXMLDOMParseErrorPtr notANode;
    IXMLDOMParseError* raw = nullptr;
    ASSERT_EQ(host->get_parseError(&raw), S_OK);
    notANode.Attach(raw);
    FilterParams params = harness::emptyParams();
    params.hostDocument = host;
    params.secondPassNode = notANode;
    params.importFlags = 0x400;
    QdCssFormatter reader(&params);
    harness::addRule(reader, {u"a", 6});
    DWORD count = 0;
    std::shared_ptr<FmtObject> doc;
    doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);
    ASSERT_EQ(doc->textBlocks().size(), 1u);
    // Without a usable node no second pass runs: the block has no text, but the link and the
    // styles found by the first pass remain.
    EXPECT_EQ(doc->textBlocks()[0]->textLength(), 0u);
    EXPECT_EQ(doc->textBlocks()[0]->links().size(), 1u);
    EXPECT_EQ(harness::styleNames(*doc), (std::vector<std::string>{"[Default]", "doc", "p", "a"}));
}

}  // namespace

namespace {

TEST_F(LoadDocument, DamagedBytesGiveADocumentOrAParseError) {
    // Holds an entity, a comment, a CDATA section, a two-byte character and a character reference,
    // so that edits can hit many kinds of markup.
    const std::string sample =
        "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"x\">]><d><p a=\"1\">one &e; <i>two</i></p>"
        "<!--c--><![CDATA[z]]><e/><p>caf\xC3\xA9 &#x1F600;</p></d>";
    // A fixed seed repeats the same edits on every run, so a round number in a failure message is
    // enough to reproduce it.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so they are shifted out
        // before the callers take remainders.
        return seed >> 8;
    };
    for (int round = 0; round < 400; ++round) {
        std::string bytes = sample;
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = next() % bytes.size();
            switch (next() % 3) {
                case 0:
                    bytes[at] = static_cast<char>(next());
                    break;
                case 1:
                    // Removes one to eight bytes; erase stops at the end of the string by itself.
                    bytes.erase(at, 1 + next() % 8);
                    break;
                default:
                    bytes.insert(at, 1, static_cast<char>(next() % 0x40));
                    // Values below 0x40 cover control bytes, digits and markup characters such as
                    // the ampersand and the angle brackets.
                    break;
            }
            // Keeps the size above zero, as the next edit takes a remainder by it.
            if (bytes.empty()) bytes = "<";
        }
        try {
            DWORD used = 0;
            auto doc = harness::importBytes(bytes, {}, nullptr, &used);
            // Retries can only shorten the input, so the count may not exceed what was passed in.
            EXPECT_LE(used, bytes.size());
            EXPECT_FALSE(doc->textBlocks().empty());
        } catch (ResultCodeException code) {
            // Another result code fails the round, and an exception of another type escapes and
            // fails the test.
            EXPECT_EQ(code, ResultParseError) << "round " << round;
        }
    }
}

}  // namespace
