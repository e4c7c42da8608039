#include "import/string_utils.h"

#include <cstring>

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

#ifdef __SSE2__
constexpr std::size_t kBlock = 16;

// One mask bit per unit of a block of sixteen (from the lowest) for the units that collapsing may
// not leave as they stand: units neither printable ASCII nor a space, and the first of two spaces in
// a row. `spaces` gets the block's spaces.
[[gnu::always_inline]] inline unsigned unitsToLookAt(__m128i low, __m128i high, unsigned& spaces) {
    // Packing saturates every unit beyond 0xFF to 0xFF and keeps 0x00..0xFF: the bytes are printable
    // ASCII or a space exactly where the units were.
    const __m128i bytes = _mm_packus_epi16(low, high);
    const __m128i toSigned = _mm_set1_epi8(0x5F);  // 0x21 becomes the smallest signed value
    const __m128i printableLimit = _mm_set1_epi8(static_cast<char>(0xDE));
    const __m128i space = _mm_set1_epi8(0x20);
    const unsigned printable = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(bytes, toSigned), printableLimit)));
    spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)));
    return (~(printable | spaces) & 0xFFFFu) | (spaces & (spaces >> 1));
}

__m128i loadUnits(const char16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// Moves past the units that collapsing leaves as they are (printable ASCII, single spaces between
// words), copying them to `out` when the text has moved. `in` starts the text or follows a word unit;
// it ends at such a place again.
void passUnchanged(const char16_t* begin, char16_t*& in, char16_t*& out, const char16_t* end) {
#ifdef __SSE2__
    const char16_t* const start = in;
    const bool moved = out != in;
    // Set when a space comes before the block: a first space there starts a run, as does a space
    // that starts the text.
    unsigned spaceBefore = (in == begin || in[-1] == u' ') ? 1 : 0;
    std::size_t passed = 0;
    while (true) {
        const std::size_t left = static_cast<std::size_t>(end - in);
        unsigned spaces = 0;
        if (left >= kBlock) {
            const __m128i low = loadUnits(in);
            const __m128i high = loadUnits(in + 8);
            const unsigned marked = unitsToLookAt(low, high, spaces) | (spaces & spaceBefore);
            if (marked == 0) {
                // The text only ever moves towards its start, so the units stored were all loaded.
                if (moved) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), high);
                }
                in += kBlock;
                out += kBlock;
                spaceBefore = spaces >> (kBlock - 1);
                continue;
            }
            passed = static_cast<std::size_t>(__builtin_ctz(marked));
            break;
        }
        if (left == 0) break;
        // The last units: in the block that ends the text, whose units before `in` are passed
        // already, or padded with letters, which pass, when the text is shorter than a block.
        __m128i low;
        __m128i high;
        std::size_t first = 0;
        if (static_cast<std::size_t>(end - begin) >= kBlock) {
            low = loadUnits(end - kBlock);
            high = loadUnits(end - 8);
            first = kBlock - left;
        } else {
            char16_t padded[kBlock] = {u'a', u'a', u'a', u'a', u'a', u'a', u'a', u'a',
                                       u'a', u'a', u'a', u'a', u'a', u'a', u'a', u'a'};
            std::memcpy(padded, in, left * sizeof(char16_t));
            low = loadUnits(padded);
            high = loadUnits(padded + 8);
        }
        const unsigned marked =
            (unitsToLookAt(low, high, spaces) >> first) | ((spaces >> first) & spaceBefore);
        passed = marked == 0 ? left : static_cast<std::size_t>(__builtin_ctz(marked));
        break;
    }
    if (moved) std::memmove(out, in, passed * sizeof(char16_t));
    in += passed;
    out += passed;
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

std::span<char16_t> collapseWhitespace(std::span<char16_t> text, bool& changed) {
    // The result is never longer than the text, so it is built in place over the text itself, from
    // its first word unit on: leading white space costs no move. It differs from the text when it is
    // shorter, or when a single white-space unit between two words was not already a space.
    char16_t* begin = text.data();
    char16_t* const end = begin + text.size();
    while (begin != end && isWhiteSpace(*begin)) ++begin;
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
    changed = begin != text.data() || out != end || replaced;
    return {begin, out};
}

bool collapseWhitespace(std::u16string& text) {
    bool changed = false;
    const std::span<char16_t> collapsed = collapseWhitespace(std::span<char16_t>(text), changed);
    text.erase(0, static_cast<std::size_t>(collapsed.data() - text.data()));
    text.resize(collapsed.size());
    return changed;
}
