// The document information: a fixed 48-byte record, the title, the path and the style list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/style_def_base.h"

struct __attribute__((packed)) DocInfoRecord {
    std::uint32_t recordSize;  // 48
    std::uint8_t reserved4[16];
    std::uint32_t field20;  // 0x80000000
    std::uint8_t reserved24[4];
    std::uint16_t titleBytes;
    std::uint16_t pathBytes;
    std::uint16_t styleCount;
    std::uint8_t reserved34[14];
};
static_assert(sizeof(DocInfoRecord) == 48);
static_assert(offsetof(DocInfoRecord, recordSize) == 0);
static_assert(offsetof(DocInfoRecord, reserved4) == 4);
static_assert(offsetof(DocInfoRecord, field20) == 20);
static_assert(offsetof(DocInfoRecord, reserved24) == 24);
static_assert(offsetof(DocInfoRecord, titleBytes) == 28);
static_assert(offsetof(DocInfoRecord, pathBytes) == 30);
static_assert(offsetof(DocInfoRecord, styleCount) == 32);
static_assert(offsetof(DocInfoRecord, reserved34) == 34);

using StyleList = std::vector<StyleDefPtr>;

struct DocInfo {
    DocInfoRecord record{};
    std::u16string title;
    std::u16string path;
    StyleList styles;
};

// Bytes a string takes in the stream: (units + 1) x 2, or 0 for an empty string.
inline constexpr std::uint64_t streamBytes(std::size_t units) {
    return units == 0 ? 0 : (units + 1) * 2ull;
}
