// Wide-character tests on single UTF-16 units, the same in every locale. They are C++ overloads
// taking WCHAR, so they sit beside the C library's wint_t versions without replacing them.
#pragma once

#include "qdplatform/types.h"

// White space is Unicode white space without the no-break spaces U+00A0, U+2007 and U+202F, which
// text keeps as they stand.
inline int iswspace(WCHAR c) {
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x1680 ||
                   (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) || c == 0x2028 ||
                   c == 0x2029 || c == 0x205F || c == 0x3000
               ? 1
               : 0;
}

// The simple lower-case mapping of the letters of the Latin (Basic, Latin-1, Extended-A and
// Extended Additional), Greek, Cyrillic and Armenian blocks and the full-width Latin letters, with
// U+0130 mapped to 'i'; other units (surrogates included) stay as they are. Every name the system
// compares without case is ASCII, so what lies beyond only needs to be consistent.
inline WCHAR towlower(WCHAR c) {
    auto plus = [c](int n) { return static_cast<WCHAR>(c + n); };
    const bool even = (c & 1) == 0;
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? plus(32) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return plus(32);
    if (c < 0x100) return c;
    if (c < 0x180) {
        if (c == 0x130) return u'i';
        if (c == 0x178) return 0xFF;
        if ((c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && even) return plus(1);
        if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && !even) return plus(1);
        return c;
    }
    if (c >= 0x370 && c < 0x400) {
        if (c == 0x386) return 0x3AC;
        if (c >= 0x388 && c <= 0x38A) return plus(37);
        if (c == 0x38C) return 0x3CC;
        if (c == 0x38E || c == 0x38F) return plus(63);
        if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return plus(32);
        return c;
    }
    if (c >= 0x400 && c < 0x530) {
        if (c <= 0x40F) return plus(80);
        if (c <= 0x42F) return plus(32);
        if (c == 0x4C0) return 0x4CF;
        if (c >= 0x4C1 && c <= 0x4CE) return even ? c : plus(1);
        if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || c >= 0x4D0) && even) return plus(1);
        return c;
    }
    if (c >= 0x531 && c <= 0x556) return plus(48);
    if (c >= 0x1E00 && c <= 0x1EFF) {
        if (c == 0x1E9E) return 0xDF;
        if ((c <= 0x1E95 || c >= 0x1EA0) && even) return plus(1);
        return c;
    }
    if (c >= 0xFF21 && c <= 0xFF3A) return plus(32);
    return c;
}
