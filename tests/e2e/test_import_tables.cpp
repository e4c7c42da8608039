// Documents whose stylesheet gives table, row and cell displays, imported through the loaded filter
// from every kind of source: host tables with widths the host window measured.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/stylesheet_probe.h"
#include "tests/support/counting_measurer.h"

namespace {

namespace fs = std::filesystem;

using e2e::Source;

const char kStyleSheet[] =
    "t { display: table; border-left: 1.5pt solid; margin-left: 3pt }\n"
    "r { display: table-row }\n"
    "c { display: table-cell; padding: 2pt }\n";

class ImportTables : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!e2e::stylesheetsAreRead())
            GTEST_SKIP() << "this build reads no stylesheets, so it makes no tables";
        folder_ = fs::temp_directory_path() / ("qd-e2e-tables-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        std::ofstream(folder_ / "tables.css") << kStyleSheet;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // The document with its stylesheet named by an absolute location, whatever the source.
    std::string document(const std::string& body) const {
        std::string url = "file:///" + e2e::narrow(windowsPath((folder_ / "tables.css").string()));
        for (char& c : url)
            if (c == '\\') c = '/';
        return "<?xml-stylesheet type=\"text/css\" href=\"" + url + "\"?>" + body;
    }

    fs::path folder_;
    e2e::ComApartment com_;
};

// "text@x+width" for each cell of each row of the first block.
std::vector<std::string> rows(const qdhost::DecodedDocument& doc) {
    std::vector<std::string> out;
    const qdhost::DecodedTextBlock& block = doc.textBlocks.at(0);
    for (const qdhost::DecodedRow& row : block.rows) {
        std::string line;
        for (const qdhost::DecodedCell& cell : row.cells) {
            std::u16string text = block.text.substr(cell.first - 1u, cell.last - cell.first);
            std::string narrow = e2e::narrow(text);
            for (char& c : narrow)
                if (c == '\n') c = '|';
            line += narrow + "@" + std::to_string(cell.x) + "+" + std::to_string(cell.width) + " ";
        }
        out.push_back(line);
    }
    return out;
}

TEST_F(ImportTables, EverySourceGivesTheSameMeasuredTable) {
    const std::string xml =
        document("<doc><t><r><c>ab</c><c>cde</c></r><r><c>f</c><c>g<t><c>in</c></t></c></r></t></doc>");
    for (Source source : {Source::Path, Source::Bytes, Source::Global, Source::File, Source::Dom}) {
        testhost::CountingMeasurer measurer;
        FilterParams params = FilterParamsBuilder().hostWindow(measurer.window()).build();
        const e2e::Outcome outcome = e2e::importAs(source, xml, params);
        ASSERT_EQ(outcome.code, ResultOk) << e2e::sourceName(source);
        // Natural widths: ten a character and the paddings 40 and 40. Without room on the page the
        // table's margin is dropped; its left border reaches the first cells, and the nested table, with
        // its own border, widens the cell that holds it.
        EXPECT_EQ(rows(outcome.doc),
                  (std::vector<std::string>{"ab@0+100 cde@100+210 ", "f@0+100 g|in@100+210 ", "in@0+100 "}))
            << e2e::sourceName(source);
        ASSERT_EQ(measurer.seen.size(), 5u) << e2e::sourceName(source);
        for (const testhost::Measurement& m : measurer.seen)
            EXPECT_TRUE(m.decoded) << e2e::sourceName(source);
        ASSERT_FALSE(outcome.doc.textBlocks[0].cellFormats.empty());
        EXPECT_EQ(outcome.doc.textBlocks[0].cellFormats[0].borderBox[0], 30) << e2e::sourceName(source);
        EXPECT_EQ(outcome.doc.textBlocks[0].cellFormats[0].paddingBox[0], 40) << e2e::sourceName(source);
    }
}

TEST_F(ImportTables, WithoutAWindowNothingIsMeasured) {
    const std::string xml = document("<doc><t><c>ab</c><c>cde</c></t></doc>");
    const e2e::Outcome outcome = e2e::importAs(Source::Bytes, xml, FilterParamsBuilder().build());
    ASSERT_EQ(outcome.code, ResultOk);
    EXPECT_EQ(rows(outcome.doc), (std::vector<std::string>{"ab@0+80 cde@80+80 "}));
}

}  // namespace
