// A fixed-size byte string used to find records by content in a hash map.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

template <std::size_t N>
using ByteKey = std::array<unsigned char, N>;

struct ByteKeyHash {
    template <std::size_t N>
    std::size_t operator()(const ByteKey<N>& key) const {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(key.data()), N));
    }
};
