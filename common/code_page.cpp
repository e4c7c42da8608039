/*
 * Converts strings between a code page and UTF-16, and reads the current directory. Each
 * conversion cuts its input at the first NUL, asks the Windows call for the size, then converts
 * into a buffer one unit longer. That extra NUL counts in the length of the returned string.
 */
#include "common/code_page.h"

#include <algorithm>
#include <climits>

std::u16string toWide(std::string_view narrow, UINT codePage) {
    narrow = narrow.substr(0, std::min(narrow.find('\0'), narrow.size()));
    if (narrow.size() >= static_cast<std::size_t>(INT_MAX)) return {};
    // With the explicit length the NUL is not converted: one more unit holds it.
    const int length = static_cast<int>(narrow.size());
    // The Windows call fails on a zero length, so empty text skips it. The result is then a single
    // NUL, distinct from the empty string that reports failure.
    const int units = length == 0 ? 0 : MultiByteToWideChar(codePage, 0, narrow.data(), length, nullptr, 0);
    if (length != 0 && units <= 0) return {};
    std::u16string wide(static_cast<std::size_t>(units) + 1, u'\0');
    if (units != 0 && MultiByteToWideChar(codePage, 0, narrow.data(), length, wide.data(), units) != units)
        return {};
    return wide;
}

std::string toNarrow(std::u16string_view wide, UINT codePage) {
    wide = wide.substr(0, std::min(wide.find(u'\0'), wide.size()));
    if (wide.size() >= static_cast<std::size_t>(INT_MAX)) return {};
    const int length = static_cast<int>(wide.size());
    const int bytes =
        length == 0 ? 0 : WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (length != 0 && bytes <= 0) return {};
    std::string narrow(static_cast<std::size_t>(bytes) + 1, '\0');
    if (bytes != 0 && WideCharToMultiByte(codePage, 0, wide.data(), length, narrow.data(), bytes, nullptr,
                                          nullptr) != bytes) {
        return {};
    }
    return narrow;
}

std::string currentDirectory() {
    // The directory may change between asking for the size and reading it: ask again until it fits.
    std::string directory;
    DWORD needed = GetCurrentDirectoryA(0, nullptr);
    while (needed != 0) {
        directory.assign(needed, '\0');
        DWORD length = GetCurrentDirectoryA(needed, directory.data());
        // On success the returned length leaves out the NUL and so is below the buffer size; a
        // buffer that is too small yields the size needed instead.
        if (length < needed) {
            directory.resize(length);
            return directory;
        }
        needed = length;
    }
    return {};
}
