// GetModuleFileNameA: the module's file in Windows form, with the buffer rules of Windows.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "kernel/paths.h"
#include "kernel/utf.h"
#include "module/module_table.h"

namespace {

// Finds the file behind a module handle and reports it as a Windows-1252 path in the caller's
// buffer. A null handle or the program's own base is answered from /proc/self/exe, other modules
// from dladdr. The Linux name then passes through toWindowsPath and two encoding steps.
std::optional<std::string> programPath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink cuts a long target without saying so, hence a full buffer counts as failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool isProgram(HMODULE module) {
    void* self = dlopen(nullptr, RTLD_NOW);
    if (self == nullptr) return false;
    bool same = qd::moduleBaseOfHandle(self) == module;
    dlclose(self);
    return same;
}

std::optional<std::string> linuxFileName(HMODULE module) {
    if (module == nullptr || isProgram(module)) return programPath();
    Dl_info info{};
    // dladdr accepts any address inside a module, so the base check comes first.
    if (!qd::isModuleBase(module) || dladdr(module, &info) == 0) return std::nullopt;
    if (info.dli_fname == nullptr || info.dli_fname[0] == '\0') return std::nullopt;
    return std::string(info.dli_fname);
}

}  // namespace

QD_API DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD nSize) {
    if (fileName == nullptr || nSize == 0) return 0;
    std::optional<std::string> path = linuxFileName(module);
    if (!path) {
        fileName[0] = '\0';
        return 0;
    }
    std::string windows = qd::utf16ToCp1252(qd::utf8ToUtf16(qd::toWindowsPath(*path)));
    // Room for the terminator is needed: a 10-byte name fits nSize 11, while nSize 10 stores 9
    // bytes and a NUL and returns 10.
    if (windows.size() < nSize) {
        std::memcpy(fileName, windows.c_str(), windows.size() + 1);
        return static_cast<DWORD>(windows.size());
    }
    std::memcpy(fileName, windows.data(), nSize - 1);
    fileName[nSize - 1] = '\0';
    return nSize;
}
