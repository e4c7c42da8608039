#include "import/string_utils.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "qdplatform/windows.h"

std::vector<std::u16string> splitString(const std::u16string& text, const std::u16string& delimiter) {
    std::vector<std::u16string> pieces;
    if (text.empty() || delimiter.empty()) {
        if (!text.empty()) pieces.push_back(text);
        return pieces;
    }
    std::size_t pos = 0;
    while (true) {
        const std::size_t found = text.find(delimiter, pos);
        if (found == std::u16string::npos) {
            pieces.push_back(text.substr(pos));
            break;
        }
        pieces.push_back(text.substr(pos, found - pos));
        pos = found + delimiter.size();
        if (pos >= text.size()) break;
    }
    return pieces;
}

namespace {

// Printable ASCII: never white space, and most of any text.
bool isPrintableAscii(char16_t c) {
    return static_cast<unsigned>(c - 0x21) < 0x5Eu;
}

[[gnu::always_inline]] inline bool isWhiteSpace(char16_t c) {
    if (isPrintableAscii(c)) return false;
    // The space, tab and line ends are white space in every locale.
    if (c == u' ' || c == u'\n' || c == u'\t' || c == u'\r') return true;
    return iswspace(c) != 0;
}

// Moves past the units that collapsing leaves as they are (printable ASCII, single spaces between
// words), copying them to `out` when the text has moved. `in` starts the text or follows a word unit;
// it ends at such a place again.
void passUnchanged(const char16_t* begin, char16_t*& in, char16_t*& out, const char16_t* end) {
#ifdef __SSE2__
    const bool moved = out != in;
    const __m128i toSigned = _mm_set1_epi16(0x7FDF);  // 0x21 becomes the smallest signed value
    const __m128i printableLimit = _mm_set1_epi16(static_cast<short>(0x805E));
    const __m128i space = _mm_set1_epi16(0x20);
    const char16_t* const start = in;
    while (end - in >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i shifted = _mm_add_epi16(units, toSigned);
        const int printable = _mm_movemask_epi8(_mm_cmplt_epi16(shifted, printableLimit));
        const int spaces = _mm_movemask_epi8(_mm_cmpeq_epi16(units, space));
        if ((printable | spaces) != 0xFFFF) break;                        // other units to look at
        if ((spaces & (spaces >> 2)) != 0) break;                         // two spaces in a row
        if ((spaces & 1) != 0 && (in == begin || in[-1] == u' ')) break;  // a run from before
        // The text only ever moves towards its start, so the units stored were all loaded.
        if (moved) _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
        in += 8;
        out += 8;
    }
    // A space at the end may start a longer run: it is looked at again.
    if (in != start && in[-1] == u' ') {
        --in;
        --out;
    }
#else
    (void)begin;
    (void)in;
    (void)out;
    (void)end;
#endif
}

}  // namespace

bool collapseWhitespace(std::u16string& text) {
    // The result is never longer than the text, so it is built in place over the text itself. It
    // differs from the text when it is shorter, or when a single white-space unit between two words
    // was not already a space.
    char16_t* const begin = text.data();
    char16_t* const end = begin + text.size();
    char16_t* in = begin;
    char16_t* out = begin;
    bool pending = false;  // white space since the last word unit, after a word
    char16_t runStart = 0;
    bool replaced = false;
    while (in != end) {
        // Past the leading white space, nothing is pending after a word unit.
        if (!pending && (out != begin || in == begin)) passUnchanged(begin, in, out, end);
        if (in == end) break;
        const char16_t c = *in++;
        if (isWhiteSpace(c)) {
            if (!pending) runStart = c;
            pending = out != begin;
            continue;
        }
        if (pending) {
            replaced = replaced || runStart != u' ';
            *out++ = u' ';
            pending = false;
        }
        *out++ = c;
    }
    const bool shorter = out != end;
    text.resize(static_cast<std::size_t>(out - begin));
    return shorter || replaced;
}
