// Lengths of the companion module's entries in the model's unit.
#include <gtest/gtest.h>

#include "import/css/css_length.h"

namespace {

struct LengthCase {
    std::int32_t fontHeight;
    std::uint32_t unit;
    std::int32_t value;
    std::int32_t expected;
};

const LengthCase kLengths[] = {
    {240, 1, 2, 480},
    {240, 2, 3, 480},
    {240, 2, 2, 320},
    {241, 2, 1, 160},  // rounded down
    {240, 5, 50, 120},
    {240, 5, 33, 79},
    {240, 3, 96, 1440},
    {240, 3, 72, 1920},
    {240, 3, 0, 0},
    {240, 3, 1, 138240},
    {240, 4, -77, -77},
    // A font height counts by its magnitude: the model stores heights negative.
    {-160, 1, 3, 480},
    {-160, 2, 3, 320},
    {-160, 5, 50, 80},
    {-241, 2, 1, 160},
    {-240, 3, 96, 1440},
    {-160, 4, 12, 12},
    {-32768, 1, 1, 32768},
    {-160, 1, -2, -320},  // a negative value keeps its own sign
    // The divisions of units 2 and 5 treat the product as unsigned.
    {160, 2, -3, static_cast<std::int32_t>(0xFFFFFC40u / 3u)},
    {160, 5, -50, static_cast<std::int32_t>(0xFFFFE0C0u / 100u)},
    // Unit 3 takes the value as unsigned: a negative value is a huge divisor.
    {240, 3, -1, 0},
    {240, 0, 5, 0},
    {240, 6, 5, 0},
    {240, 0xFFFFFFFF, 5, 0},
};

class CssLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(CssLength, ConvertsByUnit) {
    const LengthCase& k = GetParam();
    EXPECT_EQ(convertCssLength(k.fontHeight, k.unit, k.value), k.expected)
        << "height " << k.fontHeight << " unit " << k.unit << " value " << k.value;
}

INSTANTIATE_TEST_SUITE_P(Units, CssLength, ::testing::ValuesIn(kLengths));

TEST(CssLengthWrap, ProductsWrapInThirtyTwoBits) {
    EXPECT_EQ(convertCssLength(0x10000, 1, 0x10001), 0x10000);
}

}  // namespace
