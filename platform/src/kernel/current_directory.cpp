// The process's working directory in Windows form.
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "kernel/paths.h"
#include "kernel/utf.h"
#include "qdplatform/kernel.h"

namespace {

// Reports and changes the process's working directory, translating between Linux paths and Windows
// ones. No copy of the directory is kept: each getter asks for it afresh and the setters end in
// chdir, so the effect is process-wide. The A functions convert to or from Windows-1252 around the
// same UTF-16 helpers.
std::optional<std::u16string> currentWindowsDirectory() {
    std::optional<std::string> cwd = qd::currentLinuxDirectory();
    if (!cwd) return std::nullopt;
    return qd::utf8ToUtf16(qd::toWindowsPath(*cwd));
}

// The Windows answer for `text` and a buffer of `capacity` units.
template <class Char>
DWORD deliver(const std::basic_string<Char>& text, DWORD capacity, Char* buffer) {
    if (text.size() + 1 > 0xFFFFFFFFu) return 0;
    auto needed = static_cast<DWORD>(text.size() + 1);
    // For a 3-unit path, needed is 4: capacity 3 returns 4 as the size to allocate, while capacity
    // 4 copies everything and returns 3, without the NUL.
    if (capacity < needed) return capacity == 0 || buffer != nullptr ? needed : 0;
    if (buffer == nullptr) return 0;
    std::memcpy(buffer, text.c_str(), needed * sizeof(Char));
    return needed - 1;
}

BOOL changeTo(const char16_t* path) {
    if (path == nullptr) return FALSE;
    std::optional<std::string> linuxPath = qd::toLinuxPath(path);
    if (!linuxPath) return FALSE;
    return ::chdir(linuxPath->c_str()) == 0 ? TRUE : FALSE;
}

}  // namespace

QD_API DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    std::optional<std::u16string> dir = currentWindowsDirectory();
    if (!dir) return 0;
    return deliver(qd::utf16ToCp1252(*dir), bufferLength, buffer);
}

QD_API DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
    std::optional<std::u16string> dir = currentWindowsDirectory();
    if (!dir) return 0;
    return deliver(*dir, bufferLength, buffer);
}

QD_API BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (path == nullptr) return FALSE;
    // The converted temporary lives until the end of the full expression, so the pointer stays
    // valid throughout changeTo.
    return changeTo(qd::cp1252ToUtf16(path).c_str());
}

QD_API BOOL SetCurrentDirectoryW(LPCWSTR path) {
    return changeTo(path);
}
