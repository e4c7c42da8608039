// Memory that runs out while tables are built ends the import with the out-of-memory code and leaves
// no measuring block behind, wherever it runs out.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "qdplatform/qdextras.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/stylesheet_probe.h"
#include "tests/support/counting_measurer.h"

namespace {

namespace fs = std::filesystem;

TEST(ImportTablesFaults, ExhaustedMemoryInsideTablesIsReported) {
    e2e::ComApartment com;
    if (!e2e::stylesheetsAreRead()) GTEST_SKIP() << "this build reads no stylesheets, so it makes no tables";
    const fs::path folder = fs::temp_directory_path() / ("qd-e2e-table-faults-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "tables.css")
        << "t { display: table }\nr { display: table-row }\nc { display: table-cell }\n";
    std::ofstream(folder / "doc.xml")
        << "<?xml-stylesheet type=\"text/css\" href=\"tables.css\"?>"
           "<doc><p>before</p><t><r><c>one</c><c>two<t><r><c>in</c></r>mid<c>deep<c>er</c></c></t></c></r>"
           "between<r><c>three</c></r></t><c>lone</c><r><c>row</c></r><p>after</p></doc>";
    const std::u16string path = windowsPath((folder / "doc.xml").string());
    testhost::CountingMeasurer measurer;
    auto importOnce = [&](std::size_t& rows) {
        FilterParams params = FilterParamsBuilder().page(12240, 15840).hostWindow(measurer.window()).build();
        params.sourcePath = path.c_str();
        HGLOBAL result = nullptr;
        DWORD used = 0;
        const WORD code =
            e2e::filter().import()(nullptr, INVALID_HANDLE_VALUE, nullptr, &result, &params, &used);
        if (params.stylesheetLocation != nullptr) GlobalFree(params.stylesheetLocation);
        rows = 0;
        if (code == ResultOk) {
            const std::string stream = readGlobal(result);
            GlobalFree(result);
            auto decoded =
                qdhost::decodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
            EXPECT_TRUE(decoded.ok());
            if (decoded.ok()) rows = decoded.document().textBlocks.at(0).rows.size();
        }
        return code;
    };
    std::size_t whole = 0;
    ASSERT_EQ(importOnce(whole), ResultOk);
    ASSERT_EQ(whole, 8u);
    int failures = 0;
    for (int n = 1; n <= 4000; n += 2) {
        const LONGLONG blocks = qdCounterGet(QD_COUNT_GLOBAL_BLOCKS);
        std::size_t rows = 0;
        qdFailAfter(QD_FAIL_MODULE_ALLOC, n);
        const WORD code = importOnce(rows);
        qdFailReset();
        EXPECT_EQ(qdCounterGet(QD_COUNT_GLOBAL_BLOCKS), blocks) << "allocation " << n;
        if (code == ResultOk) {
            // A stylesheet that could not be read leaves no tables; otherwise they are whole.
            EXPECT_TRUE(rows == whole || rows == 0) << "allocation " << n << ": " << rows << " rows";
        } else {
            EXPECT_EQ(code, ResultNoMemory) << "allocation " << n;
            ++failures;
        }
    }
    EXPECT_GT(failures, 100);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
