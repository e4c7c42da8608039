// MultiByteToWideChar / WideCharToMultiByte for the ANSI code page (Windows-1252) and UTF-8.
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "kernel/utf.h"
#include "qdplatform/kernel.h"
#include "qdplatform/qdextras.h"

namespace {

// Converts text between single-byte or UTF-8 strings and UTF-16. Both exported conversions take
// the same path: the arguments are checked, the source becomes a view, the code page selects a
// converter that builds a temporary string, and one shared routine measures or copies the result.
// A return of 0 is the failure value throughout.
constexpr UINT kAnsiCodePage = 1252;

enum class Page { Ansi, Utf8, Unknown };

// CP_ACP and 1252 name the same page here. Any other number except CP_UTF8 makes both conversions
// return 0.
Page pageOf(UINT codePage) {
    if (codePage == CP_ACP || codePage == kAnsiCodePage) return Page::Ansi;
    if (codePage == CP_UTF8) return Page::Utf8;
    return Page::Unknown;
}

// Copies a converted string out under the size-query convention.
template <class Char>
int deliver(const std::basic_string<Char>& converted, Char* target, int targetLength) {
    // The count is returned as an int, so a longer result has to be refused before the cast.
    if (converted.size() > static_cast<std::size_t>(INT_MAX)) return 0;
    const auto count = static_cast<int>(converted.size());
    // The size query ends before target is touched, since target may be null here.
    if (targetLength == 0) return count;
    // Nothing is copied in part: 4 converted units with room for 3 return 0 and leave the target
    // as it was.
    if (count > targetLength) return 0;
    std::memcpy(target, converted.data(), converted.size() * sizeof(Char));
    return count;
}

// A length of -1 is the only negative one accepted and means NUL-terminated. A null target is
// allowed only with length 0, and converting a buffer onto itself is refused.
template <class Char>
bool validArguments(const void* source, int sourceLength, const Char* target, int targetLength) {
    if (source == nullptr || sourceLength == 0 || sourceLength < -1 || targetLength < 0) return false;
    if (target == nullptr && targetLength != 0) return false;
    return target == nullptr || static_cast<const void*>(target) != source;
}

// The view points into the caller's memory. For "ab", length -1 gives 3 units including the NUL,
// while length 2 gives 2 units and therefore an unterminated result.
template <class Char>
std::basic_string_view<Char> sourceView(const Char* source, int sourceLength) {
    if (sourceLength >= 0) return {source, static_cast<std::size_t>(sourceLength)};
    return {source, std::char_traits<Char>::length(source) + 1};  // the NUL goes along
}

}  // namespace

QD_API UINT GetACP() {
    return kAnsiCodePage;
}

QD_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR target,
                               int targetLength) {
    if (!validArguments(source, sourceLength, target, targetLength)) return 0;
    std::string_view text = sourceView(source, sourceLength);
    std::u16string converted;
    switch (pageOf(codePage)) {
        case Page::Ansi: {
            constexpr DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
            // Unknown flags fail, as does asking for precomposed and composite characters at once.
            if ((flags & ~known) != 0 ||
                (flags & (MB_PRECOMPOSED | MB_COMPOSITE)) == (MB_PRECOMPOSED | MB_COMPOSITE))
                return 0;
            converted = qd::cp1252ToUtf16(text);
            break;
        }
        case Page::Utf8: {
            if ((flags & ~MB_ERR_INVALID_CHARS) != 0 || qdShouldFail(QD_FAIL_UTF8_TO_WIDE)) return 0;
            bool wellFormed = true;
            converted = qd::utf8ToUtf16(text, wellFormed);
            // Malformed input is an error only on request; otherwise whatever the converter
            // produced is delivered.
            if (!wellFormed && (flags & MB_ERR_INVALID_CHARS) != 0) return 0;
            break;
        }
        case Page::Unknown:
            return 0;
    }
    return deliver(converted, target, targetLength);
}

QD_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR target,
                               int targetLength, LPCSTR defaultChar, LPBOOL usedDefault) {
    if (!validArguments(source, sourceLength, target, targetLength)) return 0;
    std::u16string_view text = sourceView(source, sourceLength);
    std::string converted;
    switch (pageOf(codePage)) {
        case Page::Ansi: {
            constexpr DWORD known =
                WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
            if ((flags & ~known) != 0) return 0;
            bool used = false;
            converted = qd::utf16ToCp1252(text, defaultChar != nullptr ? *defaultChar : '?', used);
            // Set before delivery, so the caller gets it even from a size query or when the target
            // is too small.
            if (usedDefault != nullptr) *usedDefault = used ? TRUE : FALSE;
            break;
        }
        case Page::Utf8: {
            // For UTF-8, passing either default-character argument fails the call, even if no
            // replacement would be needed.
            if ((flags & ~WC_ERR_INVALID_CHARS) != 0 || defaultChar != nullptr || usedDefault != nullptr)
                return 0;
            bool wellFormed = true;
            converted = qd::utf16ToUtf8(text, wellFormed);
            if (!wellFormed && (flags & WC_ERR_INVALID_CHARS) != 0) return 0;
            break;
        }
        case Page::Unknown:
            return 0;
    }
    return deliver(converted, target, targetLength);
}
