// Stylesheet instructions in the walk: which instructions read a stylesheet, from where, what comes
// back to the host, and what the base style becomes.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "../support/python_server.h"
#include "import/css/css_style_def.h"
#include "import/dom/dom_calls.h"
#include "qdplatform/qdextras.h"
#include "tests/import/stylesheet_fixture.h"

namespace {

using harness::Para;
using stylesheets::blockOf;

// The tests write stylesheets into a folder, import a document whose instructions name them, and
// then look at three results: the rules the reader holds, the location block and flags in the
// shared params_, and the styles of the document. Each stylesheet written in the set-up has a
// selector found in no other, so the rules present tell which file was read. Parameters have to be
// set before the import, and params_ carries its values from one import to the next within a test,
// so tests that import repeatedly reset it themselves.
class StylesheetInstruction : public stylesheets::Folder {
  protected:
    void SetUp() override {
        Folder::SetUp();
        write("a.css", "from-a { display: inline }");
        write("b.css", "from-b { display: inline }");
        // The location an unquoted value keeps when a space or an "=" cuts it: its opening quote.
        write("\"a", "from-quote { display: inline }");
        // This file exists but holds no rules, unlike missing.css, which no test writes, so the
        // two failures can be told apart.
        write("empty.css", "");
    }
};

// The target and data are joined into one instruction. The read field serves twice: it picks the
// selector expected among the rules and the path expected in the location block.
struct DataCase {
    std::string target;
    std::string data;
    const char* read;  // the file whose rule and path come back; none: no stylesheet is read
};

// Each case imports a document whose only instruction is the case's, from a file beside the
// stylesheets, and looks at the rules added and at the location handed back.
TEST_F(StylesheetInstruction, InstructionDataDecidesWhatIsRead) {
    // The data is cut at spaces, then each piece at "=". For href="a b.css" the first piece is
    // href="a, whose value "a has a quote at one end only and so keeps it; the set-up writes a
    // file of that very name to make the cut visible. When href is repeated the last one counts,
    // so the case with a.css and then b.css reads b.css. A type other than exactly text/css stops
    // the reading, even when another href follows it.
    const DataCase cases[] = {
        {"xml-stylesheet", "href=\"a.css\" type=\"text/css\"", "a.css"},
        {"XML-Stylesheet", "href=\"a.css\" type=\"text/css\"", "a.css"},
        {"xml:STYLESHEET", "href=\"a.css\"", "a.css"},
        {"xml:stylesheet", "type=\"text/css\" href=\"b.css\"", "b.css"},
        {"xml-stylesheets", "href=\"a.css\"", nullptr},
        {"xml-style-sheet", "href=\"a.css\"", nullptr},
        {"stylesheet", "href=\"a.css\"", nullptr},
        {"xml-stylesheet", "href=\"a.css\"", "a.css"},  // no type
        {"xml-stylesheet", "type=\"text/css\" href=\"a.css\"", "a.css"},
        {"xml-stylesheet", "href=\"a.css\" type=\"text/xsl\"", nullptr},
        {"xml-stylesheet", "type=\"text/xsl\" href=\"a.css\"", nullptr},
        {"xml-stylesheet", "href=\"a.css\"  type=\"text/css\"",
         "a.css"},  // the empty token between is ignored
        {"xml-stylesheet", "href = \"a.css\"", nullptr},
        {"xml-stylesheet", "href='a.css'", "a.css"},
        {"xml-stylesheet", "href='a.css\"", "a.css"},
        {"xml-stylesheet", "href=a.css", "a.css"},
        {"xml-stylesheet", "href=\"a b.css\"", "\"a"},  // cut at the space, opening quote kept
        {"xml-stylesheet", "href=\"a=b.css\"", "\"a"},  // cut at the "=", opening quote kept
        {"xml-stylesheet", "HREF=\"a.css\"", nullptr},
        {"xml-stylesheet", "Href=\"a.css\" type=\"text/css\"", nullptr},
        {"xml-stylesheet", "href=\"a.css\" TYPE=\"text/xsl\"", "a.css"},
        {"xml-stylesheet", "href=\"a.css\" type=\"TEXT/CSS\"", nullptr},
        {"xml-stylesheet", "href=\"a.css\" type=\"text/css \"", nullptr},
        {"xml-stylesheet", "href=\"a.css\" href=\"b.css\"", "b.css"},
        {"xml-stylesheet", "href=\"a.css\" type=\"text/xsl\" href=\"b.css\"", nullptr},
        {"xml-stylesheet", "href=\"a.css\" type", nullptr},
        {"xml-stylesheet", "href=\"a.css\" type=", nullptr},
        {"xml-stylesheet", "href==\"a.css\"", nullptr},
        {"xml-stylesheet", "href=\"a.css\"\ttype=\"text/css\"", nullptr},  // a tab separates nothing
        {"xml-stylesheet", "href=\"\"", nullptr},
        {"xml-stylesheet", "href=\"", nullptr},
        {"xml-stylesheet", "type=\"text/css\"", nullptr},
        {"xml-stylesheet", "href=\"missing.css\"", nullptr},
        {"xml-stylesheet", "href=\"empty.css\"", nullptr},
        {"xml-stylesheet", "href=\"css/../a.css\"", "a.css"},
        {"xml-stylesheet", "href=\"" + harness::narrow(fileUrl("b.css")) + "\"", "b.css"},
    };
    // All three selectors are checked in every case, so reading a wrong file fails as well as
    // reading none.
    const std::pair<const char*, const char16_t*> files[] = {
        {"a.css", u"from-a"}, {"b.css", u"from-b"}, {"\"a", u"from-quote"}};
    for (const DataCase& c : cases) {
        SCOPED_TRACE("<?" + c.target + " " + c.data + "?>");
        // The block handed back by the previous case is freed here and the field cleared. A handle
        // left in place would be taken for a block of the host's to be resized, and the null check
        // below would no longer prove that nothing was stored.
        if (params_.stylesheetLocation != nullptr) GlobalFree(params_.stylesheetLocation);
        params_.stylesheetLocation = nullptr;
        // Clearing the flags keeps a 0x2000 set by the previous case from showing up in this one.
        params_.importFlags = 0;
        std::shared_ptr<FmtObject> doc =
            importDocument("<?" + c.target + " " + c.data + "?><doc><p>text</p></doc>");
        // The import goes on whatever the instruction says.
        EXPECT_EQ(harness::paragraphs(*doc).size(), 1u);
        for (const auto& [file, selector] : files) {
            // The null test comes first because a std::string can't be made from a null pointer.
            // The conversion makes this a comparison of text, not of two addresses.
            const bool expected = c.read != nullptr && std::string(c.read) == file;
            EXPECT_EQ(rule(selector) != nullptr, expected) << file;
        }
        if (c.read == nullptr) {
            // The unary plus yields a copy of the value, so the macro binds its reference to a
            // temporary and not to the field itself.
            EXPECT_EQ(+params_.stylesheetLocation, nullptr);
            EXPECT_EQ(+params_.importFlags, 0u);
        } else {
            EXPECT_EQ(blockOf(params_.stylesheetLocation).text, localPath(c.read));
            // 0x2000 tells the host that a location was stored, so it is expected just where a
            // path comes back.
            EXPECT_EQ(+params_.importFlags, 0x2000u);
        }
    }
}

TEST_F(StylesheetInstruction, NewBlockHoldsThePathAndItsNulExactly) {
    // Two bits are set beforehand to show that the import adds its own bit and keeps these: 0x404
    // becomes 0x2404.
    params_.importFlags = 0x400 | 0x4;
    importDocument("<?xml-stylesheet href=\"a.css\"?><doc><p>text</p></doc>");
    const stylesheets::Block block = blockOf(params_.stylesheetLocation);
    EXPECT_EQ(block.text, localPath("a.css"));
    // Two bytes for each UTF-16 unit and two for the NUL: a path of 10 units takes 22 bytes.
    EXPECT_EQ(block.size, 2 * localPath("a.css").size() + 2);
    // Locking a fixed block returns the handle itself, while a movable block's handle differs from
    // its address, so equality shows which kind was allocated.
    EXPECT_EQ(GlobalLock(params_.stylesheetLocation),
              static_cast<void*>(params_.stylesheetLocation));  // fixed
    EXPECT_EQ(+params_.importFlags, 0x400u | 0x4u | 0x2000u);
}

TEST_F(StylesheetInstruction, HostsBlockIsResizedToThePath) {
    // The block starts far larger than the path needs, so the exact size checked below shows that
    // it was shrunk and not merely written to.
    HGLOBAL host = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4000);
    params_.stylesheetLocation = host;
    params_.importFlags = 0x8000;
    importDocument("<?xml-stylesheet href=\"a.css\"?><doc><p>text</p></doc>");
    // The host keeps its own copy of the handle, so the resized block has to be reachable through
    // the same one.
    EXPECT_EQ(+params_.stylesheetLocation, host);
    const stylesheets::Block block = blockOf(params_.stylesheetLocation);
    EXPECT_EQ(block.text, localPath("a.css"));
    EXPECT_EQ(block.size, 2 * localPath("a.css").size() + 2);
    // The host asked not to be told through the flag; the path is stored all the same.
    EXPECT_EQ(+params_.importFlags, 0x8000u);
}

// Rules and location go opposite ways: the first rule for a selector stays, unlike in the CSS
// cascade, while the stored path is that of the last stylesheet read. Selectors found in one file
// only are all kept.
TEST_F(StylesheetInstruction, TwoLocalStylesheetsTheSecondPathAndTheFirstRuleWin) {
    write("first.css", "p { display: inline; font-weight: bold } only-first { display: inline }");
    write("second.css", "p { display: block; font-style: italic } only-second { display: inline }");
    importDocument(
        "<?xml-stylesheet href=\"first.css\"?><?xml-stylesheet href=\"second.css\"?><doc><p>text</p></doc>");
    ASSERT_NE(rule(u"p"), nullptr);
    // 6 is the inline display of first.css; the block display of second.css must not replace it.
    EXPECT_EQ(rule(u"p")->display, 6);
    EXPECT_EQ(rule(u"p")->record().fontRecord.lfWeight, 700);
    // The second "p" rule is dropped whole, not merged: its italic must leave no mark even though
    // the first rule says nothing about font style.
    EXPECT_EQ(rule(u"p")->record().charPresence & 0x8, 0u);
    EXPECT_NE(rule(u"only-first"), nullptr);
    EXPECT_NE(rule(u"only-second"), nullptr);
    EXPECT_EQ(blockOf(params_.stylesheetLocation).text, localPath("second.css"));
}

TEST_F(StylesheetInstruction, AStylesheetThatCannotBeUsedAddsNothingAndTheImportGoesOn) {
    // The first two cases fail on the file with a working module folder. The other four name
    // a.css, which is readable, so their failure can only come from the module or its folder.
    const struct {
        const char* name;
        std::string data;
        std::u16string moduleFolder;
    } cases[] = {
        {"missing file", "href=\"missing.css\"", stylesheets::moduleFolder()},
        {"empty file", "href=\"empty.css\"", stylesheets::moduleFolder()},
        {"module reports a status", "href=\"a.css\"", stylesheets::variantFolder("failing-status")},
        {"module without its parser", "href=\"a.css\"", stylesheets::variantFolder("no-ordinal-5")},
        {"no module", "href=\"a.css\"", windowsPath(folder_.string() + "/")},
        {"relative module folder", "href=\"a.css\"", u"lib\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Six bytes hold the three units of "old" and no NUL. A stored path would change both the
        // text and the size, so the checks below catch a partial write too.
        HGLOBAL host = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 6);
        std::memcpy(GlobalLock(host), u"old", 6);
        GlobalUnlock(host);
        params_.stylesheetLocation = host;
        params_.importFlags = 0x400;
        // The parameter points into the case's own string. The loop takes the case by reference,
        // so that string lives through the import.
        params_.cssModuleFolder = c.moduleFolder.c_str();
        std::shared_ptr<FmtObject> doc =
            importDocument("<?xml-stylesheet " + c.data + "?><doc><p>one</p><p>two</p></doc>");
        EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"one", "p"}, {"two", "p"}}));
        EXPECT_EQ(rule(u"from-a"), nullptr);
        // A failed stylesheet must leave the host's block as it was: same handle, same text, same
        // size, and no 0x2000 among the flags.
        EXPECT_EQ(+params_.stylesheetLocation, host);
        EXPECT_EQ(blockOf(host).text, u"old");
        EXPECT_EQ(blockOf(host).size, 6u);
        EXPECT_EQ(+params_.importFlags, 0x400u);
        // No stylesheet was read, so the base style keeps its own name.
        EXPECT_EQ(harness::styleNames(*doc), (std::vector<std::string>{"[Default]", "doc", "p"}));
        // The test owns this block, so it frees it once the checks are done and clears the field
        // so that no freed handle stays in it.
        GlobalFree(host);
        params_.stylesheetLocation = nullptr;
    }
}

TEST_F(StylesheetInstruction, RulesReadAreAppliedToTheElementsAfterThem) {
    write("book.css", "em { display: inline; font-style: italic } note { display: none }");
    std::shared_ptr<FmtObject> doc = importDocument(
        "<?xml-stylesheet href=\"book.css\"?><book><p>a <em>b</em> c</p><note>hidden</note><p>d</p></book>");
    // The text of "note" is gone through display: none, and "em" doesn't break the paragraph
    // because its rule makes it inline. Both rules come from the stylesheet, so it must have been
    // read before the walk reached these elements.
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"a b c", "p"}, {"d", "p"}}));
    const std::vector<harness::Run> runs = harness::runs(*doc);
    // The three runs are "a", "b" and "c" with their spaces; the assertion guards the access to
    // the middle one.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1], (harness::Run{"b", "em", 0}));
}

TEST_F(StylesheetInstruction, BaseStyleTakesTheDocumentElementsNameAndFormatsWithoutADtd) {
    write("root.css", "book { font-size: 20pt; color: #ff0000; text-align: center } p { font-weight: bold }");
    std::shared_ptr<FmtObject> doc =
        importDocument("<?xml-stylesheet href=\"root.css\"?><book><p>text</p></book>");
    // The base style is renamed, so neither "[Default]" nor a second style for "book" appears.
    EXPECT_EQ(harness::styleNames(*doc), (std::vector<std::string>{"book", "p"}));
    const StyleRecord& base = doc->baseStyle()->record();
    // Heights are in twentieths of a point and negative, as LOGFONT gives a character height: 20pt
    // is 20 * 20 = 400, hence -400.
    EXPECT_EQ(base.fontRecord.lfHeight, -400);
    // A COLORREF holds red in its lowest byte, so #ff0000 becomes 0x000000FF.
    EXPECT_EQ(base.colour, 0x000000FFu);
    EXPECT_EQ(base.paraDef.alignment(), 2);
    // The document element's paragraphs use the base style itself; its children derive from it.
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"text", "p"}}));
    // Index 1 is "p", as the list of names above shows. Its rule sets the weight alone; size and
    // colour must come down from the base style.
    const StyleRecord& p = doc->styles()[1]->record();
    EXPECT_EQ(p.fontRecord.lfHeight, -400);
    EXPECT_EQ(p.fontRecord.lfWeight, 700);
    EXPECT_EQ(p.colour, 0x000000FFu);
}

TEST_F(StylesheetInstruction, ASecondStylesheetLeavesTheBaseStyleAsTheFirstMadeIt) {
    write("first.css", "book { font-size: 20pt }");
    // Had this rule reached the base style, the height would be -160 and the colour blue. The
    // colour shows that not even a property the first stylesheet left open is filled in later.
    write("second.css", "book { font-size: 8pt; color: blue }");
    std::shared_ptr<FmtObject> doc = importDocument(
        "<?xml-stylesheet href=\"first.css\"?><?xml-stylesheet href=\"second.css\"?><book><p>x</p></book>");
    EXPECT_EQ(harness::styleNames(*doc), (std::vector<std::string>{"book", "p"}));
    EXPECT_EQ(doc->baseStyle()->record().fontRecord.lfHeight, -400);
    EXPECT_EQ(doc->baseStyle()->record().colour, 0x40000000u);  // no colour, as the first left it
}

// A document of the host's own, loaded from text: it has no location, so its instructions name
// their stylesheets by absolute locations.
IXMLDOMDocumentPtr loadedDocument(const std::string& xml) {
    IXMLDOMDocumentPtr doc = dom::createDocument();
    // Each byte is widened to one unit, so the text passed in must be plain ASCII.
    const std::u16string wide(xml.begin(), xml.end());
    _bstr_t text(wide);
    // Starting from false makes a call that never sets the result fail the check.
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(doc->loadXML(text.GetBSTR(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    return doc;
}

TEST_F(StylesheetInstruction, InsideTheSecondPassNodeTheStylesheetIsReadButTheBaseStyleStays) {
    write("second.css", "part { font-size: 30pt } q { display: inline; font-weight: bold }");
    IXMLDOMDocumentPtr host = loadedDocument("<doc><p>first</p></doc>");
    // The second pass imports a node that the first pass never sees.
    IXMLDOMDocumentPtr other =
        loadedDocument("<part><?xml-stylesheet href=\"" + harness::narrow(fileUrl("second.css")) +
                       "\"?><q>inline</q></part>");
    IXMLDOMNodePtr part = dom::documentElement(other);
    // The document and the node both go into the parameters before the reader is made and asked to
    // generate.
    params_.hostDocument = host;
    params_.secondPassNode = part;
    reader_ = std::make_unique<QdCssFormatter>(&params_);
    DWORD count = 0;
    // No bytes are passed and the count is 0, because the content comes from the nodes in the
    // parameters.
    std::shared_ptr<FmtObject> doc = reader_->generate(nullptr, &count, false);

    ASSERT_NE(rule(u"q"), nullptr);
    EXPECT_EQ(blockOf(params_.stylesheetLocation).text, localPath("second.css"));
    EXPECT_EQ(+params_.importFlags, 0x2000u);
    // The rule reached the element after the instruction; the base style is untouched.
    EXPECT_EQ(harness::runs(*doc).back(), (harness::Run{"inline", "q", 0}));
    EXPECT_EQ(harness::narrow(doc->baseStyle()->styleName()), "[Default]");
    // -600 would be the 30pt of the "part" rule, which names the element the second pass imports.
    EXPECT_NE(doc->baseStyle()->record().fontRecord.lfHeight, -600);
}

TEST_F(StylesheetInstruction, InTheFirstPassTheBaseStyleIsMade) {
    // The instruction stands before the document element, so it is met in the first pass. Loading
    // the text doesn't read the stylesheet, which is why the file may be written after this line,
    // but it has to exist before generate is called.
    IXMLDOMDocumentPtr host = loadedDocument(
        "<?xml-stylesheet href=\"" + harness::narrow(fileUrl("root.css")) + "\"?><doc><p>first</p></doc>");
    write("root.css", "doc { font-size: 30pt }");
    IXMLDOMNodePtr p = dom::listItem(dom::childNodes(dom::documentElement(host)), 0);
    params_.hostDocument = host;
    params_.secondPassNode = p;
    reader_ = std::make_unique<QdCssFormatter>(&params_);
    DWORD count = 0;
    std::shared_ptr<FmtObject> doc = reader_->generate(nullptr, &count, false);
    EXPECT_EQ(harness::narrow(doc->baseStyle()->styleName()), "doc");
    EXPECT_EQ(doc->baseStyle()->record().fontRecord.lfHeight, -600);
    // One paragraph is expected although "p" lies in the host document and is also the second-pass
    // node.
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"first", "p"}}));
}

// A loopback server of the test's own: /sheet.css is a stylesheet, anything else a 404 page.
const char kServer[] = R"PY(
import http.server

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        body = b"from-web { display: inline }" if self.path == "/sheet.css" else b""
        self.send_response(200 if body else 404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

TEST_F(StylesheetInstruction, AStylesheetFromTheNetworkGivesRulesButNoLocation) {
    // Both spellings are set because HTTP clients differ in which one they read; otherwise a proxy
    // configured in the environment could receive the loopback request. The setting lasts for the
    // rest of the process.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    write("server.py", kServer);
    qdtest::PythonServer server({(folder_ / "server.py").string()}, 1);
    ASSERT_TRUE(server.started());
    // The script binds to port 0, which lets the system choose a free port, so the address is
    // known only once the server has started.
    const std::string site = "http://127.0.0.1:" + std::to_string(server.port());
    params_.importFlags = 0x400;
    // The first location answers with a rule, the second with a 404 and an empty body, which must
    // not undo the first or stop the import.
    importDocument("<?xml-stylesheet href=\"" + site + "/sheet.css\"?><?xml-stylesheet href=\"" + site +
                   "/missing.css\"?><doc><p>text</p></doc>");
    EXPECT_NE(rule(u"from-web"), nullptr);
    // A stylesheet from the network has no local path to hand back, so neither the block nor the
    // 0x2000 bit appears, though its rules are in use.
    EXPECT_EQ(+params_.stylesheetLocation, nullptr);
    EXPECT_EQ(+params_.importFlags, 0x400u);
}

}  // namespace
