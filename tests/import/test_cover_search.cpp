// Which given ranges cover a range, found in one sweep: the largest key among them.
#include <gtest/gtest.h>

#include "import/tables/cover_search.h"

namespace {

// The answers stand in the order of the ranges asked about, one for each.
struct CoverCase {
    const char* what;
    std::vector<std::pair<CoverSearch::Range, std::uint64_t>> given;
    std::vector<CoverSearch::Range> asked;
    std::vector<std::uint64_t> answers;
};

// A range covers another only if it contains both ends: {10, 20} answers 0 for {9, 15} and for
// {12, 21}. {12, 14} lies in ranges with keys 2, 5 and 1, so its answer is 5. The pair (0xFFFF, 0)
// starts after and ends before any real range, so {5, 9} covers it, while as a given range it does
// not cover {6, 7}.
TEST(CoverSearch, LargestKeyOfTheCoveringRanges) {
    const CoverCase cases[] = {
        {"nothing given covers nothing", {}, {{1, 5}}, {0}},
        {"a range covers itself and what lies inside it",
         {{{10, 20}, 7}},
         {{10, 20}, {12, 15}, {9, 15}, {12, 21}, {21, 30}},
         {7, 7, 0, 0, 0}},
        {"of nested ranges the largest key wins, whichever is inner",
         {{{1, 100}, 2}, {{10, 20}, 5}, {{12, 14}, 1}},
         {{12, 14}, {11, 19}, {30, 40}, {1, 100}},
         {5, 5, 2, 2}},
        {"side by side ranges answer for their own part only",
         {{{1, 9}, 1}, {{10, 19}, 2}, {{20, 29}, 3}},
         {{22, 25}, {5, 5}, {9, 10}, {15, 19}},
         {3, 1, 0, 2}},
        {"a range without text (0xFFFF, 0) is covered by every range",
         {{{5, 9}, 4}, {{0xFFFF, 0}, 9}},
         {{0xFFFF, 0}, {6, 7}},
         {9, 4}},
        {"key 0 is none", {{{1, 50}, 0}}, {{2, 3}}, {0}},
    };
    for (const CoverCase& c : cases) {
        CoverSearch search;
        for (const auto& [range, key] : c.given) search.add(range, key);
        EXPECT_EQ(search.largestCovering(c.asked), c.answers) << c.what;
    }
}

}  // namespace
