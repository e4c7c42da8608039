// Table lengths are added up in wide arithmetic and only then put into their fields, so that a long
// table or a large CSS value never wraps a width or a position round to a small one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace table_lengths {

// A border or padding that adds to a width: a negative one adds nothing.
inline std::int64_t added(std::int64_t value) {
    return std::max<std::int64_t>(value, 0);
}

// A sum for an unsigned 16-bit width: 0 to 0xFFFF.
inline std::uint16_t width16(std::int64_t sum) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(sum, 0, 0xFFFF));
}

// A sum for an unsigned 32-bit width.
inline std::uint32_t width32(std::int64_t sum) {
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(sum, 0, std::numeric_limits<std::uint32_t>::max()));
}

// A sum for a signed 32-bit position or width.
inline std::int32_t signed32(std::int64_t sum) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace table_lengths
