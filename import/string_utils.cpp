#include "import/string_utils.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define QD_COLLAPSE_AVX2 1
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

constexpr unsigned kBlock = 16;

// Whether the text is collapsed already: printable ASCII words with one space between two of them,
// as most short texts are. Checking takes no stores and no state of a collapse.
bool standsCollapsed(std::span<const char16_t> text) {
    bool afterWord = false;
    for (const char16_t c : text) {
        if (isPrintableAscii(c)) {
            afterWord = true;
        } else if (c == u' ' && afterWord) {
            afterWord = false;
        } else {
            return false;
        }
    }
    return afterWord;
}

// Sixteen units of text with a bit per unit (from the lowest) for the white space among them and for
// the spaces: what collapsing needs to know of them, found for all sixteen at once.
class Block {
  public:
    // Inline, as are the members below: each is a few instructions of the loop over a text.
    [[gnu::always_inline]] explicit Block(const char16_t* units);

    unsigned white() const { return white_; }
    unsigned spaces() const { return spaces_; }
    // The sixteen units as they are, and with every white-space unit a space.
    [[gnu::always_inline]] void store(char16_t* to) const;
    [[gnu::always_inline]] void storeSpaced(char16_t* to) const;

  private:
#ifdef __SSE2__
    __m128i low_;
    __m128i high_;
    __m128i whiteBytes_;  // 0xFF for each white-space unit
#else
    char16_t units_[kBlock];
#endif
    unsigned white_ = 0;
    unsigned spaces_ = 0;
};

#ifdef __SSE2__
[[gnu::always_inline]] inline __m128i loadUnits(const char16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// 0xFFFF for each of eight units that is white space beyond ASCII (as iswspace has it): U+0085,
// U+1680, U+2000 to U+200A but U+2007, U+2028, U+2029, U+205F and U+3000.
[[gnu::always_inline]] inline __m128i wideWhite(__m128i units) {
    const auto is = [units](int c) { return _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(c))); };
    // Units from U+2000 are at most 0x0A past it exactly where subtracting 0x0A with saturation leaves zero.
    const __m128i past = _mm_sub_epi16(units, _mm_set1_epi16(0x2000));
    const __m128i inRange = _mm_cmpeq_epi16(_mm_subs_epu16(past, _mm_set1_epi16(0x0A)), _mm_setzero_si128());
    __m128i white = _mm_andnot_si128(is(0x2007), inRange);
    white = _mm_or_si128(white, _mm_or_si128(is(0x0085), is(0x1680)));
    white = _mm_or_si128(white, _mm_or_si128(is(0x2028), is(0x2029)));
    return _mm_or_si128(white, _mm_or_si128(is(0x205F), is(0x3000)));
}

// Stores sixteen units, given as their two halves, with a space for each unit whose byte of `whiteBytes`
// is 0xFF.
[[gnu::always_inline]] inline void storeWithSpaces(char16_t* to, __m128i low, __m128i high,
                                                   __m128i whiteBytes) {
    const __m128i space = _mm_set1_epi16(0x20);
    const __m128i whiteLow = _mm_unpacklo_epi8(whiteBytes, whiteBytes);
    const __m128i whiteHigh = _mm_unpackhi_epi8(whiteBytes, whiteBytes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_or_si128(_mm_andnot_si128(whiteLow, low), _mm_and_si128(whiteLow, space)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8),
                     _mm_or_si128(_mm_andnot_si128(whiteHigh, high), _mm_and_si128(whiteHigh, space)));
}

inline Block::Block(const char16_t* units) : low_(loadUnits(units)), high_(loadUnits(units + 8)) {
    // Packing saturates every unit beyond 0xFF to 0xFF and keeps 0x00..0xFF: the bytes are ASCII
    // exactly where the units were.
    const __m128i bytes = _mm_packus_epi16(low_, high_);
    const __m128i spaces = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x20));
    // 0x09..0x0D become the five smallest signed values.
    const __m128i controls = _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(0x77)), _mm_set1_epi8(-123));
    whiteBytes_ = _mm_or_si128(spaces, controls);
    if (_mm_movemask_epi8(bytes) != 0) {
        whiteBytes_ = _mm_or_si128(whiteBytes_, _mm_packs_epi16(wideWhite(low_), wideWhite(high_)));
    }
    white_ = static_cast<unsigned>(_mm_movemask_epi8(whiteBytes_));
    spaces_ = static_cast<unsigned>(_mm_movemask_epi8(spaces));
}

inline void Block::store(char16_t* to) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), low_);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), high_);
}

inline void Block::storeSpaced(char16_t* to) const {
    storeWithSpaces(to, low_, high_, whiteBytes_);
}
#else
inline Block::Block(const char16_t* units) {
    std::memcpy(units_, units, sizeof units_);
    for (unsigned i = 0; i < kBlock; ++i) {
        if (isWhiteSpace(units_[i])) white_ |= 1u << i;
        if (units_[i] == u' ') spaces_ |= 1u << i;
    }
}

inline void Block::store(char16_t* to) const {
    std::memcpy(to, units_, sizeof units_);
}

inline void Block::storeSpaced(char16_t* to) const {
    for (unsigned i = 0; i < kBlock; ++i) to[i] = (white_ >> i) & 1 ? u' ' : units_[i];
}
#endif

#ifdef __SSE2__
// Whether the sixteen units at `units` from `first` on are left as they stand: printable ASCII and spaces,
// none of them right after a space (`afterSpace` is 1 when the unit before them is one). Most blocks of
// most texts are; telling so costs less than finding a block's white space. Then `afterSpace` is made
// the last unit's.
[[gnu::always_inline]] inline bool plainBlock(const char16_t* units, unsigned first, __m128i& low,
                                              __m128i& high, unsigned& afterSpace) {
    low = loadUnits(units);
    high = loadUnits(units + 8);
    const __m128i bytes = _mm_packus_epi16(low, high);
    // 0x21 becomes the smallest signed value; units beyond 0xFF are packed to 0xFF, which is not printable.
    const unsigned printable = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(0x5F)), _mm_set1_epi8(static_cast<char>(0xDE)))));
    const unsigned spaces =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x20)))) >> first;
    if (((printable >> first) | spaces) != 0xFFFFu >> first || (spaces & ((spaces << 1) | afterSpace)) != 0)
        return false;
    afterSpace = spaces >> (kBlock - 1 - first);
    return true;
}

// Whether the sixteen units at `units` stand collapsed once their ASCII white space is spaces: printable
// ASCII and ASCII white space, none of it right after white space (`afterSpace` as for plainBlock). Then
// they are stored back so and `afterSpace` is made the last unit's. A block that plainBlock does not
// pass mostly holds a line end of running text and no other white space of note: this is a few
// instructions where finding the block's white space in full is many more.
[[gnu::always_inline]] inline bool spacedBlock(char16_t* units, unsigned& afterSpace) {
    const __m128i low = loadUnits(units);
    const __m128i high = loadUnits(units + 8);
    const __m128i bytes = _mm_packus_epi16(low, high);
    const unsigned printable = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(0x5F)), _mm_set1_epi8(static_cast<char>(0xDE)))));
    // 0x09..0x0D become the five smallest signed values, as in Block.
    const __m128i whiteBytes =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x20)),
                     _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(0x77)), _mm_set1_epi8(-123)));
    const auto white = static_cast<unsigned>(_mm_movemask_epi8(whiteBytes));
    if ((printable | white) != 0xFFFFu || (white & ((white << 1) | afterSpace)) != 0) return false;
    afterSpace = white >> (kBlock - 1);
    storeWithSpaces(units, low, high, whiteBytes);
    return true;
}
#endif

#if defined(QD_COLLAPSE_AVX2)
// Asked once, as the library loads.
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Sixteen units with the units 0x09..0x0D, those at most 4 past 0x09, made spaces.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i spacedAvx2(__m256i units) {
    const __m256i past = _mm256_sub_epi16(units, _mm256_set1_epi16(0x09));
    const __m256i control = _mm256_cmpeq_epi16(_mm256_min_epu16(past, _mm256_set1_epi16(4)), past);
    return _mm256_blendv_epi8(units, _mm256_set1_epi16(0x20), control);
}

// As spacedBlock for thirty-two units at a time, on processors that have the instructions, and for text
// beyond ASCII up to U+00FF too: passes the units from `units` on that stand collapsed once their ASCII
// white space is spaces, making it spaces, up to the first thirty-two that do not or to fewer than
// thirty-two left. Returns how many it passed; `replaced` is set when it made a unit a space.
[[gnu::target("avx2")]] std::size_t passSpacedAvx2(char16_t* units, std::size_t left, unsigned& afterSpace,
                                                   bool& replaced) {
    std::size_t passed = 0;
    for (; left - passed >= 2 * kBlock; passed += 2 * kBlock) {
        char16_t* at = units + passed;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + kBlock));
        // Packing works within each half of the registers: the permutation puts the bytes in order.
        // Units from 0x8000 become 0x00, which like the unit 0x00 is no white space; those from 0x100 to
        // 0x7FFF become 0xFF, which may be, and so does U+0085: a block with either is left to Block.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
        const auto unknown = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0xFF))),
                            _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0x85))))));
        // 0x09..0x0D become the five smallest signed values, as in Block.
        const __m256i controlBytes =
            _mm256_cmpgt_epi8(_mm256_set1_epi8(-123), _mm256_add_epi8(bytes, _mm256_set1_epi8(0x77)));
        const auto controls = static_cast<unsigned>(_mm256_movemask_epi8(controlBytes));
        const auto white =
            controls |
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(0x20))));
        if (unknown != 0 || (white & ((white << 1) | afterSpace)) != 0) break;
        afterSpace = white >> (2 * kBlock - 1);
        if (controls != 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), spacedAvx2(low));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + kBlock), spacedAvx2(high));
            replaced = true;
        }
    }
    return passed;
}
#endif

// Where collapsing has got to: the units before `out` are collapsed, those from `in` on are not yet.
// Output never runs ahead of input, so the collapsed text is built over the text itself.
struct Collapse {
    char16_t* in;
    char16_t* out;
    unsigned afterSpace = 0;  // 1 when the last unit collapsed is a space
    bool replaced = false;    // white space other than a space became a space (or went, shortening the text)

#ifdef __SSE2__
    // Passes the blocks from `in` on that stand as they are, up to the first that does not or to fewer
    // than sixteen units before `end`. Collapsing in place, it also takes those that only need their
    // white space made spaces.
    [[gnu::always_inline]] void passPlainBlocks(const char16_t* end) {
        std::size_t left = static_cast<std::size_t>(end - in);
        __m128i low;
        __m128i high;
        if (out == in) {
            char16_t* at = in;
#if defined(QD_COLLAPSE_AVX2)
            if (kHasAvx2 && left >= 2 * kBlock) {
                const std::size_t passed = passSpacedAvx2(at, left, afterSpace, replaced);
                at += passed;
                left -= passed;
            }
#endif
            while (left >= kBlock) {
                if (!plainBlock(at, 0, low, high, afterSpace)) {
                    if (!spacedBlock(at, afterSpace)) break;
                    // A block plainBlock does not pass and this does holds white space other than a space.
                    replaced = true;
                }
                at += kBlock;
                left -= kBlock;
            }
            in = out = at;
            return;
        }
        while (left >= kBlock && plainBlock(in, 0, low, high, afterSpace)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), high);
            in += kBlock;
            out += kBlock;
            left -= kBlock;
        }
    }
#endif

    // Collapses the units from `in` to `end` one at a time.
    void takeEach(const char16_t* end) {
        for (; in != end; ++in) {
            const char16_t c = *in;
            if (!isWhiteSpace(c)) {
                *out++ = c;
                afterSpace = 0;
            } else if (afterSpace == 0) {
                replaced = replaced || c != u' ';
                *out++ = u' ';
                afterSpace = 1;
            }
        }
    }

    // Collapses the block's units from `first` on, which are the units at `in`. `inPlace` tells that the
    // block was loaded from the text at `in - first` and that its units before `in` stand collapsed where
    // they are: then the whole block may be stored back there.
    [[gnu::always_inline]] void take(const Block& block, unsigned first, bool inPlace) {
        const unsigned white = block.white() >> first;
        const unsigned units = kBlock - first;
        // A white-space unit right after a space (or after white space, which becomes one) goes.
        const unsigned dropped = white & ((white << 1) | afterSpace);
        const bool others = (white & ~(block.spaces() >> first)) != 0;
        replaced = replaced || others;
        afterSpace = white >> (units - 1);
        if (dropped == 0 && !others) {
            // Mostly the units stand as they are, and then also where they are.
            if (out != in) {
                if (first == 0) {
                    block.store(out);
                } else {
                    std::memmove(out, in, units * sizeof(char16_t));
                }
            }
        } else if (dropped == 0 && out == in && inPlace) {
            block.storeSpaced(in - first);
        } else {
            char16_t spaced[kBlock];
            block.storeSpaced(spaced);
            // Every unit is written; one that goes is written over by the next.
            char16_t* to = out;
            for (unsigned i = 0; i < units; ++i) {
                *to = spaced[first + i];
                to += ((dropped >> i) & 1) ^ 1;
            }
            out = to;
            in += units;
            return;
        }
        out += units;
        in += units;
    }
};

}  // namespace

std::span<char16_t> collapseWhitespace(std::span<char16_t> text, bool& changed) {
    if (text.size() < kBlock && standsCollapsed(text)) {
        changed = false;
        return text;
    }
    // The result starts at the text's first word unit, so leading white space costs no move. It differs
    // from the text when it is shorter, or when white space other than a space was kept as a space.
    char16_t* begin = text.data();
    char16_t* const end = begin + text.size();
    while (begin != end && isWhiteSpace(*begin)) ++begin;
    Collapse collapse{begin, begin};
    while (static_cast<std::size_t>(end - collapse.in) >= kBlock) {
#ifdef __SSE2__
        collapse.passPlainBlocks(end);
        if (static_cast<std::size_t>(end - collapse.in) < kBlock) break;
#endif
        collapse.take(Block(collapse.in), 0, true);
    }
    if (text.size() < kBlock) {
        // Too short for a block of its own: unit by unit.
        collapse.takeEach(end);
    } else if (const auto left = static_cast<unsigned>(end - collapse.in); left != 0) {
        // The last units end the text's last sixteen, whose units before `in` are done.
        const unsigned first = kBlock - left;
        const char16_t* last = end - kBlock;
#ifdef __SSE2__
        __m128i low;
        __m128i high;
        if (plainBlock(last, first, low, high, collapse.afterSpace)) {
            if (collapse.out != collapse.in) std::memmove(collapse.out, collapse.in, left * sizeof(char16_t));
            collapse.out += left;
        } else
#endif
        {
            // Units collapsed in place stand as they are stored back; moved ones, and leading white
            // space that the result leaves out, do not.
            collapse.take(Block(last), first, collapse.out == collapse.in && last >= begin);
        }
    }
    char16_t* out = collapse.out;
    // A run at the end was kept as one space, which goes too.
    if (out != begin && out[-1] == u' ') --out;
    changed = begin != text.data() || out != end || collapse.replaced;
    return {begin, out};
}

bool collapseWhitespace(std::u16string& text) {
    bool changed = false;
    const std::span<char16_t> collapsed = collapseWhitespace(std::span<char16_t>(text), changed);
    text.erase(0, static_cast<std::size_t>(collapsed.data() - text.data()));
    text.resize(collapsed.size());
    return changed;
}
