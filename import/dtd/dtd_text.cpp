/*
 * Turns raw DTD bytes into UTF-16 units and finds the index where reading begins. A UTF-16
 * byte-order mark settles the decoding, done by hand for either byte order; without one the bytes
 * go through the platform's conversion under two code pages in turn, and the first success wins. A
 * mark stays in the text as unit 0, so a reader has to begin at start.
 */
#include "import/dtd/dtd_text.h"

#include <climits>

#include "qdplatform/windows.h"

namespace {

constexpr UINT kUtf8CodePage = 65001;

// The first call, without a buffer, only measures; the second fills text, sized to match. Empty
// input measures as 0 and so fails, which makes decodeDtdText return false for it.
bool convert(const std::string& bytes, UINT codePage, DWORD flags, std::u16string& text) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int length = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
    if (units <= 0) return false;
    text.assign(static_cast<std::size_t>(units), u'\0');
    return MultiByteToWideChar(codePage, flags, bytes.data(), length, reinterpret_cast<LPWSTR>(text.data()),
                               units) == units;
}

}  // namespace

bool decodeDtdText(const std::string& bytes, std::u16string& text, std::uint32_t& start) {
    const auto byteAt = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 &&
        ((byteAt(0) == 0xFF && byteAt(1) == 0xFE) || (byteAt(0) == 0xFE && byteAt(1) == 0xFF))) {
        const bool bigEndian = byteAt(0) == 0xFE;
        const std::size_t units = bytes.size() / 2;  // an odd last byte is ignored
        text.resize(units);
        for (std::size_t i = 0; i < units; ++i) {
            const unsigned first = byteAt(2 * i);
            const unsigned second = byteAt(2 * i + 1);
            text[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
        }
        // Bytes FF FE 41 00 give the units FEFF 0041, so reading starts at the 0041.
        start = 1;
        return true;
    }
    // UTF-8 only when every sequence is valid: a DTD in the ANSI code page without a byte-order
    // mark must not lose its letters to replacement characters.
    const struct {
        UINT codePage;
        DWORD flags;
    } decodings[] = {{kUtf8CodePage, MB_ERR_INVALID_CHARS}, {CP_ACP, 0}};
    for (const auto& decoding : decodings) {
        if (convert(bytes, decoding.codePage, decoding.flags, text)) {
            start = !text.empty() && text[0] == 0xFEFF ? 1 : 0;
            return true;
        }
    }
    return false;
}
