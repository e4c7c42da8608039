// The 28-byte cell format in the host's layout: borders, paddings, background, vertical alignment and
// height. Text blocks keep them without duplicates.
#pragma once

#include <cstddef>
#include <cstdint>

struct __attribute__((packed)) CellFormat {
    std::uint16_t borderBox[4];   // left, top, right, bottom
    std::uint16_t paddingBox[4];  // left, top, right, bottom
    std::uint32_t background;     // 0x50000000 none
    std::uint8_t valign;
    std::uint8_t reserved21;
    std::uint16_t height;  // 0 none
    std::uint8_t reserved24[4];
};
static_assert(sizeof(CellFormat) == 28);
static_assert(offsetof(CellFormat, borderBox) == 0);
static_assert(offsetof(CellFormat, paddingBox) == 8);
static_assert(offsetof(CellFormat, background) == 16);
static_assert(offsetof(CellFormat, valign) == 20);
static_assert(offsetof(CellFormat, reserved21) == 21);
static_assert(offsetof(CellFormat, height) == 22);
static_assert(offsetof(CellFormat, reserved24) == 24);

// Four signed 32-bit values: left, top, right, bottom.
struct Box {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool operator==(const Box&) const = default;
};
