#include "import/tables/cover_search.h"

#include <algorithm>
#include <functional>
#include <numeric>

void CoverSearch::add(Range range, std::uint64_t key) {
    if (key != 0) entries_.push_back({range, key});
}

std::vector<std::uint64_t> CoverSearch::largestCovering(const std::vector<Range>& asked) const {
    std::vector<std::uint64_t> answers(asked.size(), 0);
    if (entries_.empty() || asked.empty()) return answers;

    // Lasts from the greatest down: the ranges reaching at least a given last are a prefix of them.
    std::vector<std::uint16_t> lasts;
    lasts.reserve(entries_.size());
    for (const Entry& e : entries_) lasts.push_back(e.range.second);
    std::sort(lasts.begin(), lasts.end(), std::greater<>());
    lasts.erase(std::unique(lasts.begin(), lasts.end()), lasts.end());
    auto reaching = [&](std::uint16_t last) {  // how many distinct lasts are at least `last`
        return static_cast<std::size_t>(std::upper_bound(lasts.begin(), lasts.end(), last, std::greater<>()) -
                                        lasts.begin());
    };

    // A tree of prefix maxima over those lasts.
    std::vector<std::uint64_t> tree(lasts.size() + 1, 0);
    auto insert = [&](std::size_t position, std::uint64_t key) {
        for (std::size_t i = position + 1; i < tree.size(); i += i & (~i + 1))
            tree[i] = std::max(tree[i], key);
    };
    auto prefixMax = [&](std::size_t count) {
        std::uint64_t best = 0;
        for (std::size_t i = count; i != 0; i -= i & (~i + 1)) best = std::max(best, tree[i]);
        return best;
    };

    std::vector<std::size_t> byFirst(entries_.size());
    std::iota(byFirst.begin(), byFirst.end(), std::size_t{0});
    std::sort(byFirst.begin(), byFirst.end(), [&](std::size_t a, std::size_t b) {
        return entries_[a].range.first < entries_[b].range.first;
    });
    std::vector<std::size_t> questions(asked.size());
    std::iota(questions.begin(), questions.end(), std::size_t{0});
    std::sort(questions.begin(), questions.end(),
              [&](std::size_t a, std::size_t b) { return asked[a].first < asked[b].first; });

    std::size_t next = 0;
    for (std::size_t q : questions) {
        // Every range that starts at or before the question's first may cover it.
        while (next < byFirst.size() && entries_[byFirst[next]].range.first <= asked[q].first) {
            const Entry& e = entries_[byFirst[next++]];
            insert(reaching(e.range.second) - 1, e.key);
        }
        answers[q] = prefixMax(reaching(asked[q].second));
    }
    return answers;
}
