// A hash for names of a few UTF-16 units (styles, selectors): FNV-1a over the units is cheaper than
// the library's hash of the bytes, and with it a small map hashes a name instead of comparing it with
// every key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct NameHash {
    std::size_t operator()(std::u16string_view name) const noexcept {
        std::uint64_t hash = 14695981039346656037u;
        for (char16_t unit : name) hash = (hash ^ unit) * 1099511628211u;
        return static_cast<std::size_t>(hash);
    }
};
