// What the fuzz targets share: no traffic leaves the machine, COM is up on the fuzzing thread, a
// private working folder, and bytes widened to UTF-16 the simple way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "qdplatform/windows.h"

namespace fuzz {

// Every transfer the internet layer starts goes to a closed port of the loopback interface: the
// layer takes its proxy from the environment, and nothing is exempted from it.
inline void keepTransfersOnLoopback() {
    for (const char* name :
         {"ALL_PROXY", "all_proxy", "http_proxy", "HTTPS_PROXY", "https_proxy", "FTP_PROXY", "ftp_proxy"})
        setenv(name, "http://127.0.0.1:9", 1);
    unsetenv("NO_PROXY");
    unsetenv("no_proxy");
}

// One apartment for the process's life, on the thread that runs the inputs.
inline void enterApartment() {
    static const HRESULT entered = CoInitialize(nullptr);
    (void)entered;
}

// A new folder of the process's own, made the working folder and removed when the process ends.
inline std::string enterPrivateFolder(const char* prefix) {
    static std::string folder;
    std::string pattern = std::filesystem::temp_directory_path().string() + "/" + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
    folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return folder;
}

// Each byte as one UTF-16 unit (Latin-1), so every unit value below 0x100 is reachable.
inline std::u16string widenBytes(const std::uint8_t* data, std::size_t size) {
    return std::u16string(data, data + size);
}

}  // namespace fuzz
