#include "dom/dom_char_scan.h"

#include <cctype>
#include <cstdint>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define QD_SCAN_AVX2 1
#endif

namespace qd::dom {

namespace {

bool allowedControl(unsigned c) {
    return c == 0x9 || c == 0xA || c == 0xD;
}

// Lines and columns as the characters go by.
struct Position {
    long line = 1;
    long column = 1;
    bool afterCr = false;
    void advance(unsigned c) {
        if (c == 0xA) {
            if (!afterCr) ++line;
            column = 1;
        } else if (c == 0xD) {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        afterCr = c == 0xD;
    }
};

}  // namespace

std::string declaredEncoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml") return {};
    std::string_view head = bytes.substr(0, kDeclarationReach);
    std::string_view decl = head.substr(0, head.find("?>"));
    size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    size_t quote = decl.find_first_of("\"'", at);
    if (quote == std::string_view::npos) return {};
    size_t end = decl.find(decl[quote], quote + 1);
    if (end == std::string_view::npos) return {};
    std::string name(decl.substr(quote + 1, end - quote - 1));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

namespace {

std::optional<IllegalCharacter> scanUtf16(std::string_view bytes, size_t start, bool bigEndian) {
    Position pos;
    auto unitAt = [&](size_t i) {
        unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    size_t i = start;
    for (; i + 1 < bytes.size(); i += 2) {
        unsigned unit = unitAt(i);
        bool bad = (unit < 0x20 && !allowedControl(unit)) || unit == 0xFFFE || unit == 0xFFFF ||
                   (unit >= 0xDC00 && unit <= 0xDFFF);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            bool paired = i + 3 < bytes.size() && unitAt(i + 2) >= 0xDC00 && unitAt(i + 2) <= 0xDFFF;
            if (!paired) bad = true;
            if (!bad) i += 2;
        }
        if (bad) return IllegalCharacter{i, pos.line, pos.column};
        pos.advance(unit);
    }
    if (i < bytes.size()) return IllegalCharacter{i, pos.line, pos.column};
    return std::nullopt;
}

// UCS-4 in either byte order: each character is one four-byte unit.
std::optional<IllegalCharacter> scanUcs4(std::string_view bytes, size_t start, bool bigEndian) {
    Position pos;
    size_t i = start;
    for (; i + 3 < bytes.size(); i += 4) {
        unsigned value = 0;
        for (size_t k = 0; k < 4; ++k)
            value |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + k]))
                     << (bigEndian ? 24 - 8 * k : 8 * k);
        bool bad = (value < 0x20 && !allowedControl(value)) || (value >= 0xD800 && value <= 0xDFFF) ||
                   value == 0xFFFE || value == 0xFFFF || value > 0x10FFFF;
        if (bad) return IllegalCharacter{i, pos.line, pos.column};
        pos.advance(value);
    }
    if (i < bytes.size()) return IllegalCharacter{i, pos.line, pos.column};
    return std::nullopt;
}

// Declared encodings whose bytes below 0x20 are always the C0 controls, never part of another
// character: the ISO 8859 and Windows code pages, ASCII, KOI8 and the Chinese, Japanese and Korean
// multi-byte encodings without shifts. The stateful ISO 2022 encodings, EBCDIC and every
// encoding not named here are not scanned.
bool scannedAsBytes(const std::string& encoding) {
    static constexpr std::string_view kPrefixes[] = {
        "iso-8859-", "iso8859-",  "iso_8859-", "windows-", "cp125", "latin",   "koi8-", "euc-",
        "shift_jis", "shift-jis", "sjis",      "gb2312",   "gbk",   "gb18030", "big5",  "tis-620",
    };
    if (encoding == "us-ascii" || encoding == "ascii") return true;
    for (std::string_view prefix : kPrefixes)
        if (encoding.starts_with(prefix)) return true;
    return false;
}

// The length of the UTF-8 character at the start of the bytes, 0 when they hold none (a bad lead
// or continuation byte, an overlong form, a surrogate, a value above U+10FFFF, a cut sequence).
// The character's value goes to *value.
size_t utf8Character(std::string_view bytes, unsigned* value) {
    unsigned char lead = static_cast<unsigned char>(bytes[0]);
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || length > bytes.size()) return 0;
    unsigned c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) return 0;
        c = c << 6 | (next & 0x3F);
    }
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF))) return 0;
    if (c >= 0xD800 && c <= 0xDFFF) return 0;
    *value = c;
    return length;
}

#if defined(__SSE2__)
// The top bit set in the bytes of the sixteen at `in` that need a closer look: the C0 controls XML
// does not allow and, in UTF-8, every byte from 0x80 up.
template <bool Utf8>
[[gnu::always_inline]] inline __m128i unplainBytes(const unsigned char* in) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // Signed: bytes from 0x80 up count as below the space too. In other encodings they are taken
    // off again: their top bit is clear in the complement of the block.
    __m128i below = _mm_cmplt_epi8(block, _mm_set1_epi8(0x20));
    if (!Utf8) below = _mm_andnot_si128(block, below);
    // Tab and CR are the two bytes that OR 0x04 makes 0x0D; LF is looked for alone.
    const __m128i allowed =
        _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(block, _mm_set1_epi8(0x04)), _mm_set1_epi8(0x0D)),
                     _mm_cmpeq_epi8(block, _mm_set1_epi8(0x0A)));
    return _mm_andnot_si128(allowed, below);
}

template <bool Utf8>
[[gnu::always_inline]] inline unsigned unplainMask(const unsigned char* in) {
    return static_cast<unsigned>(_mm_movemask_epi8(unplainBytes<Utf8>(in)));
}
#endif

#if defined(QD_SCAN_AVX2)
// As unplainBytes, thirty-two at a time, on processors that have the instructions.
template <bool Utf8>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i unplainBytes32(const unsigned char* in) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    __m256i below = _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), block);
    if (!Utf8) below = _mm256_andnot_si256(block, below);
    const __m256i allowed = _mm256_or_si256(
        _mm256_cmpeq_epi8(_mm256_or_si256(block, _mm256_set1_epi8(0x04)), _mm256_set1_epi8(0x0D)),
        _mm256_cmpeq_epi8(block, _mm256_set1_epi8(0x0A)));
    return _mm256_andnot_si256(allowed, below);
}

// Where the first block of sixty-four bytes from the start that needs a closer look begins (the
// last whole block's end when none does).
template <bool Utf8>
[[gnu::target("avx2")]] size_t plainBlocksAvx2(const unsigned char* in, size_t n) {
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m256i any = _mm256_or_si256(unplainBytes32<Utf8>(in + i), unplainBytes32<Utf8>(in + i + 32));
        if (!_mm256_testz_si256(any, any)) break;
    }
    return i;
}

// Asked once, as the library loads.
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// How many bytes from the start need no closer look: ASCII other than the C0 controls XML does
// not allow, and in encodings other than UTF-8 also every byte from 0x80 up. Sixty-four at a time
// with one test, then sixteen.
template <bool Utf8>
size_t plainRunOf(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
#if defined(QD_SCAN_AVX2)
    if (kHasAvx2) i = plainBlocksAvx2<Utf8>(in, n);
#endif
#if defined(__SSE2__)
    for (; i + 64 <= n; i += 64) {
        const __m128i any =
            _mm_or_si128(_mm_or_si128(unplainBytes<Utf8>(in + i), unplainBytes<Utf8>(in + i + 16)),
                         _mm_or_si128(unplainBytes<Utf8>(in + i + 32), unplainBytes<Utf8>(in + i + 48)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; i + 16 <= n; i += 16)
        if (unsigned unplain = unplainMask<Utf8>(in + i))
            return i + static_cast<size_t>(__builtin_ctz(unplain));
#endif
    for (; i < n; ++i) {
        unsigned c = in[i];
        if (c >= 0x80 ? Utf8 : c < 0x20 && !allowedControl(c)) break;
    }
    return i;
}

size_t plainRun(std::string_view bytes, bool utf8) {
    return utf8 ? plainRunOf<true>(bytes) : plainRunOf<false>(bytes);
}

// The line and column of the character at the offset; everything before it is allowed.
IllegalCharacter positionOf(std::string_view bytes, size_t start, size_t offset, bool utf8) {
    Position pos;
    for (size_t i = start; i < offset; ++i) {
        unsigned c = static_cast<unsigned char>(bytes[i]);
        if (utf8 && c >= 0x80) i += utf8Character(bytes.substr(i), &c) - 1;
        pos.advance(c);
    }
    return IllegalCharacter{offset, pos.line, pos.column};
}

// Only the offset is worked out on the way: lines and columns are counted again up to a character
// that is not allowed, which is rare, rather than for every character of every document.
std::optional<IllegalCharacter> scanBytes(std::string_view bytes, size_t start, bool utf8) {
    size_t i = start;
    while (i < bytes.size()) {
        i += plainRun(bytes.substr(i), utf8);
        if (i == bytes.size()) break;
        unsigned c = static_cast<unsigned char>(bytes[i]);
        if (utf8 && c >= 0x80) {
            size_t length = utf8Character(bytes.substr(i), &c);
            if (length == 0 || c == 0xFFFE || c == 0xFFFF) return positionOf(bytes, start, i, utf8);
            i += length;
        } else {
            return positionOf(bytes, start, i, utf8);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<IllegalCharacter> findIllegalCharacter(std::string_view bytes) {
    auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
    using namespace std::string_view_literals;
    if (starts("\0\0\xFE\xFF"sv)) return scanUcs4(bytes, 4, true);
    if (starts("\xFF\xFE\0\0"sv)) return scanUcs4(bytes, 4, false);
    if (starts("\0\0\0<"sv)) return scanUcs4(bytes, 0, true);
    if (starts("<\0\0\0"sv)) return scanUcs4(bytes, 0, false);
    if (starts("\xFF\xFE"sv)) return scanUtf16(bytes, 2, false);
    if (starts("\xFE\xFF"sv)) return scanUtf16(bytes, 2, true);
    if (starts("<\0?\0"sv)) return scanUtf16(bytes, 0, false);
    if (starts("\0<\0?"sv)) return scanUtf16(bytes, 0, true);
    if (starts("\xEF\xBB\xBF"sv)) return scanBytes(bytes, 3, true);
    // UCS-4 in the two unusual byte orders and EBCDIC ("<?xm" in its code points) are left to the
    // parser, which reads them or reports them.
    if (starts("\0\0<\0"sv) || starts("\0<\0\0"sv) || starts("\0\0\xFF\xFE"sv) ||
        starts("\x4C\x6F\xA7\x94"sv))
        return std::nullopt;
    std::string encoding = declaredEncoding(bytes);
    if (encoding.empty() || encoding == "utf-8" || encoding == "utf8") return scanBytes(bytes, 0, true);
    if (scannedAsBytes(encoding)) return scanBytes(bytes, 0, false);
    return std::nullopt;
}

}  // namespace qd::dom
