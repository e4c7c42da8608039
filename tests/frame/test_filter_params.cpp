/*
 * Pins down the byte layout of the parameter record and checks the builder that fills it. One
 * table of reserved ranges serves three of the tests: it is summed against the size of the record,
 * used to predict each byte after a reserved fill, and walked to damage the ranges one at a time.
 * The remaining test reads fields back at literal offsets. A change of layout needs the table and
 * those offsets changed together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/filter_params.h"
#include "host/filter_params_builder.h"

namespace {

// A range ends just before offset + bytes: {0x24, 158} covers 0x24 to 0xC1, and the import flags
// follow at 0xC2.
struct Range {
    std::size_t offset;
    std::size_t bytes;
};

// The reserved ranges of the record, which belong to the host.
const Range reservedRanges[] = {{0x00, 20}, {0x24, 158}, {0xC6, 12},  {0xEE, 8},
                                {0xFE, 6},  {0x10C, 38}, {0x13A, 200}};

TEST(FilterParams, ReservedRangesAndNamedFieldsCoverTheRecordExactly) {
    std::size_t reserved = 0;
    for (const Range& range : reservedRanges) reserved += range.bytes;
    EXPECT_EQ(reserved, 442u);
    // The gaps between the ranges are 16, 4, 28, 8, 8 and 8 bytes, 72 together, so the record has
    // 514 bytes.
    EXPECT_EQ(sizeof(FilterParams) - reserved, 72u);
}

TEST(FilterParamsBuilder, ReservedFillTouchesOnlyTheReservedRanges) {
    FilterParams params = FilterParamsBuilder().reservedBytes(0xA5).build();
    std::vector<bool> reserved(sizeof params, false);
    for (const Range& range : reservedRanges)
        for (std::size_t i = 0; i < range.bytes; ++i) reserved[range.offset + i] = true;
    const auto* bytes = reinterpret_cast<const BYTE*>(&params);
    for (std::size_t i = 0; i < sizeof params; ++i)
        EXPECT_EQ(bytes[i], reserved[i] ? 0xA5 : 0x00) << "offset " << i;
}

TEST(FilterParamsBuilder, FieldsLandAtTheirOffsets) {
    const WCHAR path[] = u"Z:\\a.xml";
    FilterParams params = FilterParamsBuilder()
                              .page(12240, 15840)
                              .margins(1, 2, 3, 4)
                              .importFlags(0x8400)
                              .sourcePath(path)
                              .byteCount(600)
                              .build();
    const auto* bytes = reinterpret_cast<const BYTE*>(&params);
    LONG width = 0;
    std::memcpy(&width, bytes + 0x14, 4);
    EXPECT_EQ(width, 12240);
    SHORT right = 0;
    std::memcpy(&right, bytes + 0x20, 2);
    EXPECT_EQ(right, 3);
    DWORD flags = 0;
    std::memcpy(&flags, bytes + 0xC2, 4);
    EXPECT_EQ(flags, 0x8400u);
    const WCHAR* source = nullptr;
    // The pointer sits at 0xD2, which is not a multiple of 8, so it is copied out bytewise and not
    // read through a cast pointer.
    std::memcpy(&source, bytes + 0xD2, 8);
    EXPECT_EQ(source, path);
    DWORD count = 0;
    std::memcpy(&count, bytes + 0xEA, 4);
    EXPECT_EQ(count, 600u);
}

TEST(FilterParamsBuilder, SameReservedBytesSeesAChangeInEveryRange) {
    const FilterParams original = FilterParamsBuilder().reservedBytes(0x11).build();
    for (const Range& range : reservedRanges) {
        // The first and last byte of a range catch a comparison that starts late or stops early.
        for (std::size_t at : {range.offset, range.offset + range.bytes - 1}) {
            FilterParams changed = original;
            // Flipping all bits turns 0x11 into 0xEE, so the byte is sure to differ.
            reinterpret_cast<BYTE*>(&changed)[at] ^= 0xFF;
            EXPECT_FALSE(sameReservedBytes(original, changed)) << "offset " << at;
        }
    }
    // The opposite case: changes to named fields alone must not count as a difference.
    FilterParams fieldsChanged = original;
    fieldsChanged.importFlags = 0x2000;
    fieldsChanged.byteCount = 7;
    EXPECT_TRUE(sameReservedBytes(original, fieldsChanged));
}

}  // namespace
