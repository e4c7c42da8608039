// Whether the loaded filter reads the stylesheets that documents name: it hands a stylesheet's
// location back to the host with bit 0x2000 of importFlags. Tests of tables wait for it, since the
// table, row and cell displays come from a stylesheet.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/e2e_harness.h"

namespace e2e {

inline bool stylesheetsAreRead() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("qd-e2e-probe-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "probe.css") << "p { display: block }\n";
    std::ofstream(folder / "probe.xml") << "<?xml-stylesheet type=\"text/css\" href=\"probe.css\"?><p>x</p>";
    const std::u16string path = windowsPath((folder / "probe.xml").string());
    FilterParams params = FilterParamsBuilder().build();
    params.sourcePath = path.c_str();
    HGLOBAL result = nullptr;
    DWORD used = 0;
    const WORD code = filter().import()(nullptr, INVALID_HANDLE_VALUE, nullptr, &result, &params, &used);
    if (result != nullptr) GlobalFree(result);
    if (params.stylesheetLocation != nullptr) GlobalFree(params.stylesheetLocation);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return code == ResultOk && (params.importFlags & 0x2000) != 0;
}

}  // namespace e2e
