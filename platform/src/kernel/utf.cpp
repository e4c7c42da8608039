// UTF-16 / UTF-8 / Windows-1252 conversions.
#include "kernel/utf.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define QD_UTF_AVX2 1
#endif

namespace qd {
namespace {

// Converts text between UTF-16, UTF-8 and Windows-1252, replacing what is ill-formed or cannot be
// represented instead of failing. The Unicode converters alternate between a bulk ASCII step,
// using SSE2 where available, and decoding one character at a time. For UTF-16 to UTF-8 the string
// overload first measures with utf8Length and then writes into a buffer of exactly that size, so
// the two loops must agree on the size of each character. For UTF-8 to UTF-16 the buffer starts at
// one unit per input byte and is shrunk afterwards. The Windows-1252 functions share one 32-entry
// table, indexed in one direction and searched in the other.
constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the other bytes equal their code points.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Writes the UTF-8 form of a code point below U+110000, returns the position after it.
char* putUtf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The leading ASCII of the input converted in bulk: most markup and much text is ASCII, which
// needs no decoding. Each returns how many it converted. The block stores may write past that
// count, never past what the input's length allows (output never runs ahead of the input: one unit
// per byte one way, at least one byte per unit the other). A tail shorter than a block is done as
// the input's last block, overlapping what was done: those positions get the same values again.
// Inputs shorter than a block go in halves and quarters of one, as names and short texts do.
#if defined(__SSE2__)
// One bit per byte of the block, set for the bytes of units that are not ASCII.
int nonAsciiUnits(__m128i units) {
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128())) ^ 0xFFFF;
}

// Reads exactly 8 bytes, with no alignment needed, and zeroes the upper half of the register.
__m128i loadLow(const void* p) {
    return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}

__m128i loadQuarter(const void* p) {
    int bits;
    std::memcpy(&bits, p, sizeof bits);
    return _mm_cvtsi32_si128(bits);
}
#endif

#if defined(QD_UTF_AVX2)
// Asked once, as the library loads.
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Widens sixty-four bytes at a time, on processors that have the instructions, up to the first block
// with a byte from 0x80 or to fewer than sixty-four bytes left: how many bytes it passed, and in `high`
// a bit for each byte from 0x80 of the block it stopped at (none when it ran out of blocks). That block
// is widened too.
[[gnu::target("avx2")]] std::size_t widenAsciiAvx2(const unsigned char* in, std::size_t n, char16_t* out,
                                                   std::uint64_t& high) {
    high = 0;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32));
        auto* to = reinterpret_cast<__m256i*>(out + i);
        _mm256_storeu_si256(to, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(first)));
        _mm256_storeu_si256(to + 1, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(first, 1)));
        _mm256_storeu_si256(to + 2, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(second)));
        _mm256_storeu_si256(to + 3, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(second, 1)));
        if (_mm256_movemask_epi8(_mm256_or_si256(first, second)) != 0) {
            high = static_cast<std::uint32_t>(_mm256_movemask_epi8(first)) |
                   std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(second))} << 32;
            return i;
        }
    }
    return i;
}
#endif

std::size_t widenAscii(const unsigned char* in, std::size_t n, char16_t* out) {
    std::size_t i = 0;
#if defined(QD_UTF_AVX2)
    if (kHasAvx2 && n >= 64) {
        std::uint64_t high = 0;
        i = widenAsciiAvx2(in, n, out, high);
        if (high != 0) return i + static_cast<std::size_t>(__builtin_ctzll(high));
    }
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    if (n >= 16) {
        // Long runs go thirty-two bytes a time with one test.
        for (; i + 32 <= n; i += 32) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(first, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(first, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), _mm_unpacklo_epi8(second, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 24), _mm_unpackhi_epi8(second, zero));
            if (_mm_movemask_epi8(_mm_or_si128(first, second)) != 0) {
                const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(first)) |
                                      static_cast<unsigned>(_mm_movemask_epi8(second)) << 16;
                return i + static_cast<std::size_t>(__builtin_ctz(high));
            }
        }
        for (; i + 16 <= n; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
            const int high = _mm_movemask_epi8(bytes);
            if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        }
        if (i == n) return n;
        const std::size_t last = n - 16;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + last));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + last), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + last + 8), _mm_unpackhi_epi8(bytes, zero));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes)) >> (i - last);
        return high != 0 ? i + static_cast<std::size_t>(__builtin_ctz(high)) : n;
    }
    if (n - i >= 8) {
        const __m128i bytes = loadLow(in + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes)) & 0xFF;
        if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(high));
        i += 8;
    }
    if (n - i >= 4) {
        const __m128i bytes = loadQuarter(in + i);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes)) & 0xF;
        if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(high));
        i += 4;
    }
#endif
    for (; i < n && in[i] < 0x80; ++i) out[i] = in[i];
    return i;
}

std::size_t narrowAscii(const char16_t* in, std::size_t n, char* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        // Sixteen units a time while they are all ASCII, then eight.
        for (; i + 16 <= n; i += 16) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
            if (nonAsciiUnits(_mm_or_si128(first, second)) != 0) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(first, second));
        }
        for (; i + 8 <= n; i += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(units, units));
            const int high = nonAsciiUnits(units);
            if (high != 0)
                return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high))) / 2;
        }
        if (i == n) return n;
        const std::size_t last = n - 8;
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + last));
        const unsigned high = static_cast<unsigned>(nonAsciiUnits(units)) >> (2 * (i - last));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + last), _mm_packus_epi16(units, units));
        return high != 0 ? i + static_cast<std::size_t>(__builtin_ctz(high)) / 2 : n;
    }
    if (n - i >= 4) {
        const __m128i units = loadLow(in + i);
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(units, units));
        std::memcpy(out + i, &bytes, sizeof bytes);
        const unsigned high = static_cast<unsigned>(nonAsciiUnits(units)) & 0xFF;
        if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(high)) / 2;
        i += 4;
    }
#endif
    for (; i < n && in[i] < 0x80; ++i) out[i] = static_cast<char>(in[i]);
    return i;
}

// Finds the same stopping point as narrowAscii but writes nothing, so utf8Length can measure a run
// before a buffer exists.
std::size_t countAscii(const char16_t* in, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        for (; i + 8 <= n; i += 8) {
            const int high = nonAsciiUnits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
            if (high != 0)
                return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high))) / 2;
        }
        if (i == n) return n;
        const std::size_t last = n - 8;
        const unsigned high = static_cast<unsigned>(nonAsciiUnits(
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + last)))) >>
                              (2 * (i - last));
        return high != 0 ? i + static_cast<std::size_t>(__builtin_ctz(high)) / 2 : n;
    }
#endif
    while (i < n && in[i] < 0x80) ++i;
    return i;
}

}  // namespace

// Must follow utf16ToUtf8 case by case, since its result is the size of the buffer that function
// fills. One unit each of U+0061, U+00E9 and U+20AC gives 1 + 2 + 3 = 6.
std::size_t utf8Length(std::u16string_view text) {
    const std::size_t n = text.size();
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t u = text[i];
        if (u < 0x80) {
            const std::size_t run = countAscii(text.data() + i, n - i);
            bytes += run;
            // The loop's own ++i adds the last step. The run is at least 1 here because text[i]
            // was just seen to be ASCII.
            i += run - 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(text[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;  // lone surrogates become U+FFFD, also three bytes
        }
    }
    return bytes;
}

std::size_t utf16ToUtf8(std::u16string_view text, char* out, bool& wellFormed) {
    wellFormed = true;
    char* o = out;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        char16_t u = text[i];
        if (u < 0x80) {
            const std::size_t run = narrowAscii(text.data() + i, n - i, o);
            o += run;
            i += run - 1;
        } else if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(text[i + 1])) {
            // Each half carries ten bits of the value above 0x10000. D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600.
            char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            o = putUtf8(o, cp);
            // The low half is used up too; otherwise the next round would take it for a lone
            // surrogate.
            ++i;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            o = putUtf8(o, kReplacement);
            wellFormed = false;
        } else {
            o = putUtf8(o, u);
        }
    }
    return static_cast<std::size_t>(o - out);
}

std::string utf16ToUtf8(std::u16string_view text, bool& wellFormed) {
    std::string out(utf8Length(text), '\0');
    utf16ToUtf8(text, out.data(), wellFormed);
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    bool wellFormed = true;
    return utf16ToUtf8(text, wellFormed);
}

std::size_t utf8ToUtf16(std::string_view text, char16_t* out, bool& wellFormed) {
    wellFormed = true;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    char16_t* o = out;
    std::size_t i = 0;
    while (i < n) {
        // Returns 0 when the next byte is not ASCII, so after the end check below in[i] is always
        // 0x80 or above.
        const std::size_t run = widenAscii(in + i, n - i, o);
        o += run;
        i += run;
        if (i == n) break;
        const std::uint8_t b0 = in[i];
        // Lead byte: how many continuation bytes follow and the allowed range of the first one,
        // which rules out overlong forms, surrogates and values above U+10FFFF.
        int more = 0;
        std::uint8_t lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        // C0 and C1 are left out because they could only start overlong forms. They reach the last
        // branch, as do stray continuation bytes and F5 to FF, and each such byte becomes one
        // U+FFFD.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            more = 1;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            more = 2;
            cp = b0 & 0x0F;
            // E0 followed by a byte below A0 would encode a value under U+0800, which has a
            // shorter form.
            if (b0 == 0xE0) lo = 0xA0;
            // ED followed by A0 or above would encode a surrogate: ED A0 80 would be U+D800.
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            more = 3;
            cp = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;
            // F4 followed by 90 or above would pass the last code point: F4 90 80 80 would be
            // U+110000.
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            *o++ = kReplacement;
            wellFormed = false;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < more; ++k, ++j) {
            // The byte that does not fit is not consumed, so the next round reads it afresh. E2 82
            // 41 gives one U+FFFD and then the letter A.
            if (j >= n || in[j] < lo || in[j] > hi) {
                ok = false;
                break;
            }
            // Only the first continuation byte has a narrowed range; later ones may be anything
            // from 80 to BF.
            lo = 0x80;
            hi = 0xBF;
            cp = (cp << 6) | (in[j] & 0x3F);
        }
        i = j;
        if (!ok) {
            // The bytes consumed so far form one maximal ill-formed subpart.
            *o++ = kReplacement;
            wellFormed = false;
        } else if (cp < 0x10000) {
            *o++ = static_cast<char16_t>(cp);
        } else {
            // Twenty bits remain and are split ten and ten: 0x1F600 becomes 0xF600, which gives
            // D83D and DE00.
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    return static_cast<std::size_t>(o - out);
}

std::u16string utf8ToUtf16(std::string_view text, bool& wellFormed) {
    // Never more units than bytes: each unit (a surrogate pair two) comes from at least one byte.
    std::u16string out(text.size(), u'\0');
    out.resize(utf8ToUtf16(text, out.data(), wellFormed));
    return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
    bool wellFormed = true;
    return utf8ToUtf16(text, wellFormed);
}

std::u16string cp1252ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) {
        // Plain char may be signed, so without this cast bytes from 0x80 up could compare as
        // negative.
        auto b = static_cast<std::uint8_t>(c);
        out += (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
}

std::string utf16ToCp1252(std::u16string_view text, char defaultChar, bool& usedDefault) {
    usedDefault = false;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += static_cast<char>(u);
            continue;
        }
        // Steps over the low half so that a pair yields a single defaultChar. u still holds the
        // high half, which is not in the table.
        if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) ++i;
        bool found = false;
        // Searches the table backwards from value to byte: U+20AC is entry 0 and becomes 0x80.
        for (std::size_t k = 0; k < kCp1252High.size() && !found; ++k) {
            if (kCp1252High[k] == u) {
                out += static_cast<char>(0x80 + k);
                found = true;
            }
        }
        if (!found) {
            out += defaultChar;
            usedDefault = true;
        }
    }
    return out;
}

std::string utf16ToCp1252(std::u16string_view text) {
    bool usedDefault = false;
    return utf16ToCp1252(text, '?', usedDefault);
}

}  // namespace qd
