// The Windows path of a local location: drive and path for a file URL with a drive, or two
// backslashes, server and path for a network path; escapes decoded, slashes as backslashes.
#include <algorithm>

#include "import/location/url.h"

namespace {

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

std::u16string Url::toLocalPath() const {
    std::u16string result;
    if (!isFile && !isNetworkPath) return result;
    if (isNetworkPath) result = u"\\\\";
    unescape(result, authorityStart, authorityLength);
    if (pathStart != 0) unescape(result, pathStart - 1, pathLength + 1);
    return result;
}

void Url::unescape(std::u16string& out, std::uint32_t start, std::uint32_t count) const {
    if (count == 0 || !locationText || start >= locationText->size()) return;
    const std::u16string& text = *locationText;
    // A range reaching past the text ends with it.
    const std::size_t end = std::min<std::size_t>(text.size(), std::size_t{start} + count);
    std::size_t i = start;
    while (i < end && text[i] != 0) {
        const char16_t c = text[i];
        if (c == u'%' && end - i > 2) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                const int value = high * 16 + low;
                if (value != 0) out += static_cast<char16_t>(value);
                i += 3;
                continue;
            }
        }
        out += c == u'/' ? u'\\' : c;
        ++i;
    }
}
