// A fixed-size byte string used to find records by content, and the index that finds them.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

template <std::size_t N>
using ByteKey = std::array<unsigned char, N>;

struct ByteKeyHash {
    template <std::size_t N>
    std::size_t operator()(const ByteKey<N>& key) const {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(key.data()), N));
    }
};

// Positions of a list's entries by their content, each key entered once, in the list's order. Lists
// mostly hold a few entries (a table cell's block one font and one format): the first few keys are kept
// side by side and compared one by one, which needs neither a hash nor a node per entry; only a list
// that outgrows them has its keys hashed.
template <std::size_t N>
class ContentIndex {
  public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kFlatKeys = 8;

    // Position of the entry with that key, or kNone.
    std::size_t find(const ByteKey<N>& key) const {
        if (count_ <= kFlatKeys) {
            for (std::size_t i = 0; i < count_; ++i) {
                if (std::memcmp(flat_[i].data(), key.data(), N) == 0) return i;
            }
            return kNone;
        }
        auto it = hashed_.find(key);
        return it == hashed_.end() ? kNone : it->second;
    }
    // Enters the key of the next position (a key not entered yet). When it raises, the index is as it was.
    void add(const ByteKey<N>& key) {
        if (count_ < kFlatKeys) {
            flat_[count_] = key;
        } else if (count_ == kFlatKeys) {
            // The flat keys go over to the hash map with the new one, all or none.
            try {
                for (std::size_t i = 0; i < kFlatKeys; ++i) hashed_.try_emplace(flat_[i], i);
                hashed_.try_emplace(key, count_);
            } catch (...) {
                hashed_.clear();
                throw;
            }
        } else {
            hashed_.try_emplace(key, count_);
        }
        ++count_;
    }
    void clear() {
        if (count_ > kFlatKeys) hashed_.clear();
        count_ = 0;
    }

  private:
    std::size_t count_ = 0;
    // Only the first count_ keys are ever read.
    std::array<ByteKey<N>, kFlatKeys> flat_;
    std::unordered_map<ByteKey<N>, std::size_t, ByteKeyHash> hashed_;
};
