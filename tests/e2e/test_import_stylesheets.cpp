// Documents with stylesheets imported through the loaded filter: the paragraphs, runs, fonts,
// formats and links the stylesheet gives, and the location handed back.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e_harness.h"

namespace {

namespace fs = std::filesystem;

using e2e::Para;
using e2e::Source;

const char kStyleSheet[] =
    "doc   { display: block; font-family: Georgia; font-size: 12pt; color: #333333 }\n"
    "title { display: block; font-size: 20pt; font-weight: bold; text-align: center; color: #800000 }\n"
    "p     { display: block; text-align: justify; text-indent: 18pt; margin-left: 36pt; margin-bottom: 6pt "
    "}\n"
    "em    { display: inline; font-style: italic; color: blue }\n"
    "a     { display: inline; text-decoration: underline }\n"
    "step  { display: list-item; list-style-type: decimal }\n"
    "tip   { display: list-item; list-style-type: square; margin-left: 720px }\n"
    "note  { display: none }\n"
    "group { display: contents }\n";

const char kBody[] =
    "<doc><title>Rivers</title>"
    "<p>Water runs <em>downhill</em> to the <a href=\"http://rivers.invalid/sea\">sea</a></p>"
    "<note>not shown</note>"
    "<group><step>one</step><step>two</step></group>"
    "<tip>dot</tip></doc>";

const std::vector<Para> kParagraphs = {
    {"Rivers", "title"}, {"Water runs downhill to the sea", "p"}, {"one", "step"}, {"two", "step"},
    {"dot", "tip"},
};

std::string text(const std::u16string& s) {
    return e2e::narrow(s);
}

std::string faceOf(const qdhost::DecodedFont& font) {
    return reinterpret_cast<const char*>(font.fontRecord.lfFaceName.data());
}

// The run that holds the text, with its font and paragraph format.
struct Found {
    const qdhost::DecodedRun* run = nullptr;
    const qdhost::DecodedFont* font = nullptr;
    const qdhost::DecodedParaDef* format = nullptr;
};

Found find(const qdhost::DecodedDocument& doc, const std::string& what) {
    Found found;
    const qdhost::DecodedTextBlock& block = doc.textBlocks.at(0);
    const std::size_t at = text(block.text).find(what);
    if (at == std::string::npos) return found;
    const std::size_t position = at + 1;
    for (const auto& r : block.runs) {
        if (r.first <= position && position < r.first + r.runLength) found.run = &r;
    }
    for (const auto& p : block.paragraphs) {
        if (p.first <= position && position <= p.last && p.formatNumber > 0)
            found.format = &block.paraFormats.at(p.formatNumber - 1);
    }
    if (found.run != nullptr && found.run->fontNumber > 0)
        found.font = &block.fonts.at(found.run->fontNumber - 1);
    return found;
}

class ImportStylesheets : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("qd-e2e-stylesheets-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::ofstream(folder_ / "styles.css") << kStyleSheet;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::u16string sheetUrl() const {
        std::u16string url = u"file:///" + windowsPath((folder_ / "styles.css").string());
        for (char16_t& c : url)
            if (c == u'\\') c = u'/';
        return url;
    }

    // Imports the document from a file in the folder, with the caller's record.
    e2e::Outcome importFile(const std::string& xml, FilterParams& params) {
        std::ofstream(folder_ / "doc.xml") << xml;
        const std::u16string path = windowsPath((folder_ / "doc.xml").string());
        params.sourcePath = path.c_str();
        e2e::Outcome outcome;
        HGLOBAL result = nullptr;
        outcome.code =
            e2e::filter().import()(nullptr, INVALID_HANDLE_VALUE, nullptr, &result, &params, &outcome.used);
        params.sourcePath = nullptr;
        if (outcome.code != ResultOk) return outcome;
        const std::string stream = readGlobal(result);
        GlobalFree(result);
        auto decoded = qdhost::decodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
        EXPECT_TRUE(decoded.ok());
        if (decoded.ok()) outcome.doc = decoded.document();
        return outcome;
    }

    fs::path folder_;
    e2e::ComApartment com_;
};

TEST_F(ImportStylesheets, TheStylesheetShapesParagraphsRunsFontsAndFormats) {
    FilterParams params = FilterParamsBuilder().page(12240, 15840).importFlags(0x400).build();
    const e2e::Outcome outcome =
        importFile("<?xml-stylesheet type=\"text/css\" href=\"styles.css\"?>" + std::string(kBody), params);
    ASSERT_EQ(outcome.code, ResultOk);
    const qdhost::DecodedDocument& doc = outcome.doc;

    // Hidden text is gone; list items are paragraphs of their own; the transparent group adds none.
    EXPECT_EQ(e2e::paragraphs(doc), kParagraphs);
    // The base style carries the document element's name and formats.
    ASSERT_FALSE(doc.styles.empty());
    EXPECT_EQ(text(doc.styles[0].styleName), "doc");
    EXPECT_EQ(doc.styles[0].record.fontRecord.lfHeight, -240);

    const Found title = find(doc, "Rivers");
    ASSERT_NE(title.font, nullptr);
    ASSERT_NE(title.format, nullptr);
    EXPECT_EQ(faceOf(*title.font), "Georgia");  // from the document element
    EXPECT_EQ(title.font->fontRecord.lfHeight, -400);
    EXPECT_EQ(title.font->fontRecord.lfWeight, 700);
    EXPECT_EQ(title.run->colour, 0x00000080u);
    EXPECT_EQ(title.format->alignment, 2);

    const Found body = find(doc, "Water runs");
    ASSERT_NE(body.font, nullptr);
    ASSERT_NE(body.format, nullptr);
    EXPECT_EQ(faceOf(*body.font), "Georgia");
    EXPECT_EQ(body.font->fontRecord.lfHeight, -240);
    EXPECT_EQ(body.font->fontRecord.lfWeight, 400);
    EXPECT_EQ(body.run->colour, 0x00333333u);
    EXPECT_EQ(body.format->alignment, 3);
    EXPECT_EQ(body.format->leftIndent, 720);
    EXPECT_EQ(body.format->firstLineIndent, 360);
    EXPECT_EQ(body.format->spaceAfter, 120);
    EXPECT_EQ(body.format->listType, 1);

    const Found em = find(doc, "downhill");
    ASSERT_NE(em.font, nullptr);
    EXPECT_EQ(em.font->fontRecord.lfItalic, 1);
    EXPECT_EQ(em.run->colour, 0x00FF0000u);
    EXPECT_EQ(em.run->linkId, 0);

    const Found link = find(doc, "sea");
    ASSERT_NE(link.font, nullptr);
    EXPECT_EQ(link.font->fontRecord.lfUnderline, 1);
    ASSERT_EQ(doc.textBlocks[0].links.size(), 1u);
    EXPECT_EQ(text(doc.textBlocks[0].links[0].linkUrl), "http://rivers.invalid/sea");
    EXPECT_EQ(link.run->linkId, doc.textBlocks[0].links[0].linkId);

    const Found step = find(doc, "one");
    ASSERT_NE(step.format, nullptr);
    EXPECT_EQ(step.format->listType, 3);
    EXPECT_EQ(step.format->numberSuffix, u'.');
    EXPECT_EQ(step.format->leftIndent, 362);
    EXPECT_EQ(step.format->firstLineIndent, -362);

    const Found tip = find(doc, "dot");
    ASSERT_NE(tip.format, nullptr);
    EXPECT_EQ(tip.format->listType, 2);
    EXPECT_EQ(tip.format->bulletChar, 0x25AA);
    EXPECT_EQ(tip.format->leftIndent, 10800);  // the margin replaces the list indent
    EXPECT_EQ(tip.format->firstLineIndent, -362);

    // The stylesheet's local path came back in a block of the filter's, with the flag.
    EXPECT_EQ(+params.importFlags, 0x400u | 0x2000u);
    ASSERT_NE(+params.stylesheetLocation, nullptr);
    const std::string location = readGlobal(params.stylesheetLocation);
    const std::u16string expected = windowsPath((folder_ / "styles.css").string());
    ASSERT_EQ(location.size(), 2 * expected.size() + 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(location.data()), expected.size()), expected);
    GlobalFree(params.stylesheetLocation);
}

TEST_F(ImportStylesheets, WithoutTheLinkFlagTheInlineElementIsARunOnly) {
    FilterParams params = FilterParamsBuilder().build();
    const e2e::Outcome outcome =
        importFile("<?xml-stylesheet href=\"styles.css\"?>" + std::string(kBody), params);
    ASSERT_EQ(outcome.code, ResultOk);
    EXPECT_EQ(e2e::paragraphs(outcome.doc), kParagraphs);
    EXPECT_TRUE(outcome.doc.textBlocks[0].links.empty());
    EXPECT_EQ(find(outcome.doc, "sea").font->fontRecord.lfUnderline, 1);
    GlobalFree(params.stylesheetLocation);
}

TEST_F(ImportStylesheets, EverySourceReadsAStylesheetNamedByItsFullLocation) {
    const std::string xml = "<?xml-stylesheet href=\"" + text(sheetUrl()) + "\"?>" + kBody;
    for (Source source : {Source::Path, Source::Bytes, Source::Global, Source::File, Source::Dom}) {
        SCOPED_TRACE(e2e::sourceName(source));
        const e2e::Outcome outcome = e2e::importAs(source, xml);
        ASSERT_EQ(outcome.code, ResultOk);
        EXPECT_EQ(e2e::paragraphs(outcome.doc), kParagraphs);
        EXPECT_EQ(text(outcome.doc.styles.at(0).styleName), "doc");
    }
}

TEST_F(ImportStylesheets, ARelativeLocationInADocumentWithoutOneReadsNothing) {
    // A document from bytes has no location to resolve against: the stylesheet is not found.
    FilterParams params = FilterParamsBuilder().build();
    const std::string xml = "<?xml-stylesheet href=\"styles.css\"?>" + std::string(kBody);
    const e2e::Outcome outcome = e2e::importAs(Source::Bytes, xml, params);
    ASSERT_EQ(outcome.code, ResultOk);
    // Without rules every element is a block, and nothing is hidden.
    EXPECT_EQ(e2e::paragraphs(outcome.doc), (std::vector<Para>{{"Rivers", "title"},
                                                               {"Water runs", "p"},
                                                               {"downhill", "em"},
                                                               {"to the", "p"},
                                                               {"sea", "a"},
                                                               {"not shown", "note"},
                                                               {"one", "step"},
                                                               {"two", "step"},
                                                               {"dot", "tip"}}));
    EXPECT_EQ(e2e::styleNames(outcome.doc), (std::vector<std::string>{"[Default]", "doc", "title", "p", "em",
                                                                      "a", "note", "group", "step", "tip"}));
}

TEST_F(ImportStylesheets, AnyModuleFolderOfTheHostLeavesTheCompanionBesideTheFilterInUse) {
    // The companion beside the filter is found first; a host's folder of any kind changes nothing.
    for (const char16_t* folder : {u"", u"lib\\", u"Z:\\nowhere\\"}) {
        FilterParams params = FilterParamsBuilder().cssModuleFolder(folder).build();
        const e2e::Outcome outcome =
            importFile("<?xml-stylesheet href=\"styles.css\"?>" + std::string(kBody), params);
        ASSERT_EQ(outcome.code, ResultOk);
        EXPECT_EQ(e2e::paragraphs(outcome.doc), kParagraphs);
        GlobalFree(params.stylesheetLocation);
    }
}

}  // namespace
