/*
 * Checks white space and lower case for single UTF-16 units, and that these functions can be
 * called alongside the C library's own.
 */
#include <gtest/gtest.h>

#include <cwctype>

#include "qdplatform/wctype.h"

namespace {

TEST(WideCharacters, WhiteSpaceSet) {
    const char16_t space[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0x1680,
                              0x2000, 0x2006, 0x2008, 0x200A, 0x2028, 0x2029, 0x205F, 0x3000};
    // The no-break spaces 0xA0, 0x2007 and 0x202F do not count as white space, nor do the
    // zero-width 0x200B and 0xFEFF.
    const char16_t notSpace[] = {0x00,   0x01,   0x08,   0x0E,   0x1F,   0x21,   u'a',  0xA0,
                                 0x2007, 0x202F, 0x200B, 0xFEFF, 0x180E, 0xD800, 0xFFFF};
    for (char16_t c : space) EXPECT_EQ(iswspace(c), 1) << int(c);
    for (char16_t c : notSpace) EXPECT_EQ(iswspace(c), 0) << int(c);
}

TEST(WideCharacters, LowerCase) {
    struct Case {
        char16_t upper, lower;
    };
    // A fixed offset is not enough: 0xC0 moves up by 0x20, but 0xD7 within the same range stays,
    // 0x139 moves by 1, and 0x178 goes down to 0xFF. Lone surrogates and caseless units come back
    // unchanged.
    const Case cases[] = {
        {u'A', u'a'},     {u'Z', u'z'},     {u'a', u'a'},   {u'@', u'@'},     {u'[', u'['},
        {0xC0, 0xE0},     {0xDE, 0xFE},     {0xD7, 0xD7},   {0xDF, 0xDF},     {0xFF, 0xFF},
        {0x100, 0x101},   {0x101, 0x101},   {0x130, u'i'},  {0x139, 0x13A},   {0x178, 0xFF},
        {0x17D, 0x17E},   {0x391, 0x3B1},   {0x3A3, 0x3C3}, {0x386, 0x3AC},   {0x38F, 0x3CE},
        {0x401, 0x451},   {0x410, 0x430},   {0x42F, 0x44F}, {0x460, 0x461},   {0x4C1, 0x4C2},
        {0x531, 0x561},   {0x1E00, 0x1E01}, {0x1E9E, 0xDF}, {0xFF21, 0xFF41}, {0xD800, 0xD800},
        {0x3000, 0x3000}, {0x4E2D, 0x4E2D},
    };
    for (const Case& c : cases) EXPECT_EQ(towlower(c.upper), c.lower) << int(c.upper);
}

TEST(WideCharacters, LivesBesideTheCLibraryVersions) {
    // The C library's versions stay reachable for 32-bit values.
    EXPECT_EQ(::towlower(static_cast<wint_t>(L'Q')), static_cast<wint_t>(L'q'));
    EXPECT_EQ(towlower(char16_t{u'Q'}), u'q');
    // The loop also visits the array's terminating zero, so the expected string has 14 characters
    // plus that zero, 15 in all.
    const char16_t name[] = u"XML-Stylesheet";
    std::u16string lowered;
    for (char16_t c : name) lowered += towlower(c);
    EXPECT_EQ(lowered, std::u16string(u"xml-stylesheet", 15));
}

}  // namespace
