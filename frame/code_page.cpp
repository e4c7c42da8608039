/*
 * Converts between Windows-1252 and UTF-16, and reads the current directory. Both conversions
 * ignore their code page argument, stop at the first NUL and return a string whose size counts a
 * closing NUL; the directory's size does not.
 */
#include "frame/code_page.h"

#include <algorithm>

namespace {

// Windows-1252 bytes 0x80-0x9F; the five unassigned ones map to the same-numbered units.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::u16string toWide(std::string_view narrow, UINT) {
    // Without a NUL, find gives npos, which min turns into the whole length.
    narrow = narrow.substr(0, std::min(narrow.find('\0'), narrow.size()));
    std::u16string wide;
    wide.reserve(narrow.size() + 1);
    for (char c : narrow) {
        const auto b = static_cast<unsigned char>(c);
        wide.push_back(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b));
    }
    wide.push_back(u'\0');
    return wide;
}

std::string toNarrow(std::u16string_view wide, UINT) {
    wide = wide.substr(0, std::min(wide.find(u'\0'), wide.size()));
    std::string narrow;
    narrow.reserve(wide.size() + 1);
    // Units are converted singly, so a surrogate pair becomes two '?'.
    for (char16_t u : wide) {
        char out = '?';
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
            out = static_cast<char>(u);
        } else {
            const char16_t* hit = std::find(std::begin(kHigh), std::end(kHigh), u);
            // U+2013 is at index 22, giving 0x96.
            if (hit != std::end(kHigh)) out = static_cast<char>(0x80 + (hit - kHigh));
        }
        narrow.push_back(out);
    }
    narrow.push_back('\0');
    return narrow;
}

std::string currentDirectory() {
    // The directory may change between asking for the size and reading it: ask again until it fits.
    std::string directory;
    DWORD needed = GetCurrentDirectoryA(0, nullptr);
    while (needed != 0) {
        directory.assign(needed, '\0');
        DWORD length = GetCurrentDirectoryA(needed, directory.data());
        // On success the length leaves out the NUL and so is below the buffer size; a buffer too
        // small returns the size required, NUL included. A failure returns 0, which also ends
        // here, with an empty string.
        if (length < needed) {
            directory.resize(length);
            return directory;
        }
        needed = length;
    }
    return {};
}
