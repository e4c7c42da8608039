// Which of many character ranges cover a range: given ranges with keys, the largest key among the
// ranges whose first is at most the range's first and whose last is at least its last. Every range
// is given before the first question, so all questions are answered in one sweep, in time
// n log n for n ranges and questions together, however the ranges overlap.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class CoverSearch {
  public:
    using Range = std::pair<std::uint16_t, std::uint16_t>;  // first, last

    // Key 0 counts as none.
    void add(Range range, std::uint64_t key);
    // For each range asked for, in order: the largest key of the given ranges covering it, 0 for none.
    std::vector<std::uint64_t> largestCovering(const std::vector<Range>& asked) const;

  private:
    struct Entry {
        Range range;
        std::uint64_t key;
    };
    std::vector<Entry> entries_;
};
