/*
 * Checks a list that stores its elements in chunks whose capacity is the second template argument.
 * Small capacities let a few elements cross a chunk boundary, where stable addresses, reuse of
 * storage, order of destruction and recovery from a raising constructor are put to the test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/chunked_list.h"

namespace {

// Records its value in `log` when destroyed; raises on construction from a negative value.
struct Tracked {
    Tracked(int value, std::vector<int>& log) : value(value), log(&log) {
        // An object whose constructor raises is never destroyed, so a refused value can't appear
        // in the log.
        if (value < 0) throw std::runtime_error("refused");
    }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked() { log->push_back(value); }
    int value;
    std::vector<int>* log;
};

TEST(ChunkedList, ElementsKeepTheirPlaceAndValuesAcrossChunks) {
    ChunkedList<std::string, 4> list;
    std::vector<const std::string*> where;
    // The addresses are taken while the list grows and have to hold after later chunks are added.
    for (int n = 0; n < 19; ++n) where.push_back(&list.emplace_back(std::to_string(n)));
    ASSERT_EQ(list.size(), 19u);
    for (int n = 0; n < 19; ++n) {
        EXPECT_EQ(&list[static_cast<std::size_t>(n)], where[static_cast<std::size_t>(n)]);
        EXPECT_EQ(list[static_cast<std::size_t>(n)], std::to_string(n));
    }
    EXPECT_EQ(list.back(), "18");
    int n = 0;
    for (const std::string& s : list) EXPECT_EQ(s, std::to_string(n++));
    EXPECT_EQ(n, 19);
}

TEST(ChunkedList, PopAtAChunkBoundaryReusesTheChunk) {
    ChunkedList<int, 4> list;
    for (int n = 0; n < 5; ++n) list.emplace_back(n);
    const int* fifth = &list[4];
    list.pop_back();
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(list.back(), 3);
    // The pop leaves the second chunk empty but in place, so its first slot is used again.
    EXPECT_EQ(&list.emplace_back(7), fifth);
    for (int& v : list) v *= 2;
    EXPECT_EQ(list[4], 14);
}

TEST(ChunkedList, ElementsAreDestroyedOnceFromTheLast) {
    std::vector<int> log;
    {
        ChunkedList<Tracked, 2> list;
        for (int n = 0; n < 5; ++n) list.emplace_back(n, log);
        list.pop_back();
        EXPECT_EQ(log, std::vector<int>{4});
    }
    // pop_back logged the 4; the list's destructor adds the rest and must not log 4 twice.
    EXPECT_EQ(log, (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST(ChunkedList, AnElementThatRaisesLeavesTheListAsItWas) {
    std::vector<int> log;
    ChunkedList<Tracked, 2> list;
    list.emplace_back(1, log);
    list.emplace_back(2, log);
    // The refused element would have started a chunk; refused again, at a place inside that chunk.
    EXPECT_THROW(list.emplace_back(-1, log), std::runtime_error);
    EXPECT_EQ(list.size(), 2u);
    list.emplace_back(3, log);
    EXPECT_THROW(list.emplace_back(-2, log), std::runtime_error);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.back().value, 3);
    // No stored element has been destroyed yet, and the refused ones never came to exist.
    EXPECT_TRUE(log.empty());
}

TEST(ChunkedList, MovesOnlyValuesGoIn) {
    ChunkedList<std::unique_ptr<int>, 8> list;
    for (int n = 0; n < 20; ++n) list.push_back(std::make_unique<int>(n));
    int sum = 0;
    for (const auto& p : list) sum += *p;
    EXPECT_EQ(sum, 190);
    EXPECT_FALSE(list.empty());
}

}  // namespace
