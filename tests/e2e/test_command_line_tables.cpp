// The command-line host measures table cells with real fonts, unless told to name no window.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/stylesheet_probe.h"

namespace {

std::string run(const std::string& arguments) {
    const std::string command = std::string(QD_BINARY_DIR) + "/bin/qdxml-import " + arguments + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
    return output;
}

// The width of every cell the output lists, in order.
std::vector<int> cellWidths(const std::string& output) {
    std::vector<int> widths;
    const std::regex cell(R"(\n +cell \d+ \S+ x \d+ width (\d+))");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), cell); it != std::sregex_iterator();
         ++it)
        widths.push_back(std::stoi((*it)[1]));
    return widths;
}

TEST(CommandLineTables, CellsAreMeasuredWithRealFontsUnlessNoWindowIsNamed) {
    e2e::ComApartment com;
    if (!e2e::stylesheetsAreRead()) GTEST_SKIP() << "this build reads no stylesheets, so it makes no tables";
    // A fixed cell wider than the page leaves no room to share: the other cells keep their natural widths.
    const std::string folder = std::string(QD_BINARY_DIR) + "/";
    std::ofstream(folder + "cli_tables.css") << "t { display: table }\n"
                                                "c { display: table-cell; padding: 2pt }\n"
                                                "b { display: table-cell; padding: 2pt; font-weight: bold }\n"
                                                "f { display: table-cell; width: 470pt }\n";
    std::ofstream(folder + "cli_tables.xml")
        << "<?xml-stylesheet type=\"text/css\" href=\"cli_tables.css\"?>"
           "<doc><t><c>rivers and streams</c><b>rivers and streams</b><f>x</f></t></doc>";
    const std::vector<int> measured = cellWidths(run("--source path " + folder + "cli_tables.xml"));
    ASSERT_EQ(measured.size(), 3u);
    // Eighteen characters of twelve-point Arial with the paddings 40 and 40; bold is wider.
    EXPECT_GT(measured[0], 80 + 18 * 240 * 3 / 10);
    EXPECT_LT(measured[0], 80 + 18 * 240 * 7 / 10);
    EXPECT_GT(measured[1], measured[0]);
    EXPECT_EQ(measured[2], 9400);
    const std::vector<int> unmeasured =
        cellWidths(run("--no-window --source path " + folder + "cli_tables.xml"));
    EXPECT_EQ(unmeasured, (std::vector<int>{80, 80, 9400})) << "nothing measured: the paddings alone";
}

}  // namespace
