// Settling declared elements' styles gives the styles, parents and order that the plain search
// gives (every container tried in order, each settled first, the chain in progress skipped),
// without its cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "import/reader/dtd_element_styles.h"

namespace {

// Compares two ways of giving styles to declarations that contain each other. plainSettleAll is
// the reference search, and settleAll runs DtdStyleSettler with GraphStyles answering its
// questions. Both visit the declarations in ascending order and record each style made as a pair
// of declaration and container, so equal lists mean equal styles, parents and order. The tests
// compare them on random graphs and on chosen ones, and then bound the work of the settler on a
// graph too large for the plain search.
struct Graph {
    std::vector<std::vector<std::uint64_t>> containers;  // by declaration, 1-based; [0] unused
    // The state before settling. Both searches work on a copy, so one graph can be given to each
    // in turn.
    std::vector<bool> styled;
    // False for a declaration that gets no style even when one of its containers has one.
    std::vector<bool> styleable;
};

using Made = std::vector<std::pair<std::uint64_t, std::uint64_t>>;  // declaration, container

// The plain search, step by step, exponential in the depth of the containers.
void plainSearch(const Graph& g, std::vector<bool>& styled, std::uint64_t d,
                 std::vector<std::uint64_t>& chain, Made& made) {
    if (styled[d]) return;
    const auto& containers = g.containers[d];
    if (containers.empty()) return;
    // 0 can mean "none found" because declarations are numbered from 1.
    std::uint64_t parent = 0;
    // This pass looks only for containers that already have a style, so with containers {3, 1} and
    // only 1 styled, 1 is taken and 3 is not searched here.
    for (const std::uint64_t c : containers) {
        if (styled[c]) {
            parent = c;
            break;
        }
    }
    if (parent == 0) {
        // While d is on the chain the searches below skip it, which ends cycles. It is taken off
        // again afterwards, so a later search may still go through d.
        chain.push_back(d);
        for (const std::uint64_t c : containers) {
            if (c == d || std::find(chain.begin(), chain.end(), c) != chain.end()) continue;
            plainSearch(g, styled, c, chain, made);
            // The search may have left c without a style, so the result is read again before c is
            // taken. Containers after the first success are not searched.
            if (styled[c]) {
                parent = c;
                break;
            }
        }
        chain.pop_back();
    }
    // Tested only after the containers were searched, so styles made for them on the way stay even
    // if d itself cannot have one.
    if (parent == 0 || !g.styleable[d]) return;
    styled[d] = true;
    // Added after the recursion, so a container styled on the way stands before the declaration
    // that needed it.
    made.emplace_back(d, parent);
}

Made plainSettleAll(const Graph& g) {
    std::vector<bool> styled = g.styled;
    Made made;
    std::vector<std::uint64_t> chain;
    for (std::uint64_t d = 1; d < g.containers.size(); ++d) plainSearch(g, styled, d, chain, made);
    return made;
}

class GraphStyles : public DtdStyleSettler::Styles {
  public:
    explicit GraphStyles(const Graph& g) : graph_(g), styled_(g.styled) {}
    bool hasStyle(std::uint64_t d) override {
        ++asked;
        return styled_[d];
    }
    bool makeStyle(std::uint64_t d, std::uint64_t container) override {
        // The settler may only offer a container that has a style, for a declaration that has
        // none. Both checks run before the refusal below, so they also cover declarations that
        // cannot be styled.
        EXPECT_TRUE(styled_[container]);
        EXPECT_FALSE(styled_[d]);
        if (!graph_.styleable[d]) return false;
        styled_[d] = true;
        made.emplace_back(d, container);
        return true;
    }
    Made made;
    std::size_t asked = 0;

  private:
    // A reference, so the graph has to outlive this object.
    const Graph& graph_;
    std::vector<bool> styled_;
};

struct Settled {
    Made made;
    std::size_t containerLists = 0;  // how often a list of containers was read
};

Settled settleAll(const Graph& g) {
    Settled out;
    // Slot 0 is unused, hence one less than the size. The span points into the graph's own list
    // and stays valid as long as g is unchanged.
    DtdStyleSettler settler(g.containers.size() - 1, [&](std::uint64_t d) -> std::span<const std::uint64_t> {
        ++out.containerLists;
        return g.containers[d];
    });
    GraphStyles styles(g);
    for (std::uint64_t d = 1; d < g.containers.size(); ++d) settler.settle(d, styles);
    out.made = styles.made;
    return out;
}

// Writes "*" after a declaration styled from the start and "!" after one that cannot be styled. A
// styled 1 without containers and an unstyleable 2 in 3 and 1 give "1*:; 2!: 3 1; ".
std::string describe(const Graph& g) {
    std::string out;
    for (std::size_t d = 1; d < g.containers.size(); ++d) {
        out += std::to_string(d) + (g.styled[d] ? "*" : "") + (g.styleable[d] ? "" : "!") + ":";
        for (const std::uint64_t c : g.containers[d]) out += " " + std::to_string(c);
        out += "; ";
    }
    return out;
}

Graph randomGraph(std::mt19937& random, int count) {
    Graph g;
    g.containers.resize(count + 1);
    g.styled.assign(count + 1, false);
    g.styleable.assign(count + 1, true);
    std::uniform_int_distribution<int> percent(0, 99);
    const int edgeChance = std::uniform_int_distribution<int>(10, 60)(random);
    for (int d = 1; d <= count; ++d) {
        // c also takes the value of d, so declarations that contain themselves occur, as do longer
        // cycles.
        for (int c = 1; c <= count; ++c) {
            if (percent(random) < edgeChance) g.containers[d].push_back(c);
        }
        // The containers were added in ascending order. Their order decides which one wins, so it
        // has to vary too.
        std::shuffle(g.containers[d].begin(), g.containers[d].end(), random);
        g.styled[d] = percent(random) < 15;
        g.styleable[d] = percent(random) < 75;
    }
    return g;
}

TEST(DtdStyleSettling, SameStylesAsThePlainSearch) {
    // A fixed seed, so a failing round comes back on the next run with the same standard library.
    std::mt19937 random(12345);
    for (int round = 0; round < 30000; ++round) {
        // Sizes run from 1 to 8, which keeps the exponential plain search affordable over 30000
        // rounds.
        const Graph g = randomGraph(random, 1 + round % 8);
        const Made plain = plainSettleAll(g);
        const Settled settled = settleAll(g);
        ASSERT_EQ(settled.made, plain) << describe(g);
    }
}

TEST(DtdStyleSettling, ChosenCases) {
    // Containers as lists of declarations; declaration 1 has the document's style.
    const struct {
        const char* what;
        std::vector<std::vector<std::uint64_t>> containers;
        std::vector<bool> styleable;
        // The order counts. With containers 2:{3}, 3:{2, 4}, 4:{1}, settling 2 goes to 3, skips 2
        // as in progress, styles 4 from 1, then 3 from 4, and last 2 from 3.
        Made made;
    } cases[] = {
        {"declared but unused, contained in the styled one", {{}, {}, {1}}, {}, {{2, 1}}},
        {"a container gets its style on the way", {{}, {}, {3}, {1}}, {}, {{3, 1}, {2, 3}}},
        {"the first container with a style wins over an earlier one without",
         {{}, {}, {3, 1}, {1}},
         {},
         {{2, 1}, {3, 1}}},
        {"self-containing and nothing else", {{}, {}, {2}}, {}, {}},
        {"two containing each other and nothing else", {{}, {}, {3}, {2}}, {}, {}},
        {"a cycle left the first time and styled later through the other member",
         {{}, {}, {3}, {2, 4}, {1}},
         {},
         {{4, 1}, {3, 4}, {2, 3}}},
        {"a container that cannot have a style passes nothing on",
         {{}, {}, {3}, {1}},
         {true, true, true, false},
         {}},
        {"past a container that cannot have a style to the next",
         {{}, {}, {3, 4}, {1}, {1}},
         {true, true, true, false, true},
         {{4, 1}, {2, 4}}},
        {"the document element: nothing contains it", {{}, {}}, {}, {}},
    };
    for (const auto& c : cases) {
        Graph g;
        g.containers = c.containers;
        g.styled.assign(c.containers.size(), false);
        g.styled[1] = true;
        g.styleable = c.styleable.empty() ? std::vector<bool>(c.containers.size(), true) : c.styleable;
        // The plain search is held to the written result as well, so the reference used for the
        // random graphs is itself checked.
        EXPECT_EQ(plainSettleAll(g), c.made) << c.what;
        EXPECT_EQ(settleAll(g).made, c.made) << c.what;
    }
}

// Layers of declarations, each contained in a few of the layer above: the plain search would try
// every path; settling reads each list of containers a bounded number of times.
TEST(DtdStyleSettling, CostGrowsWithTheContainersNotThePaths) {
    const struct {
        const char* what;
        bool styledTop;
        bool styleable;
    } cases[] = {
        {"styles reach every layer", true, true},
        {"no style anywhere: every search fails", false, true},
        {"nothing can have a style", true, false},
    };
    for (const auto& c : cases) {
        const int layers = 200;
        const int width = 50;
        Graph g;
        g.containers.resize(layers * width + 1);
        g.styled.assign(g.containers.size(), false);
        g.styleable.assign(g.containers.size(), c.styleable);
        g.styled[1] = c.styledTop;
        std::size_t edges = 0;
        // The deepest layer first, so that every search climbs all the layers.
        for (int layer = 1; layer < layers; ++layer) {
            for (int i = 0; i < width; ++i) {
                // Low numbers lie deepest: declaration 1 is in 51, 52 and 53, and the last of its
                // layer, 50, wraps round to 100, 51 and 52. Settling starts at 1 and so has to
                // climb all 200 layers at once.
                const std::uint64_t d = static_cast<std::uint64_t>((layers - 1 - layer) * width + i + 1);
                for (int k = 0; k < 3; ++k) {
                    g.containers[d].push_back(
                        static_cast<std::uint64_t>((layers - layer) * width + (i + k) % width + 1));
                    ++edges;
                }
            }
        }
        // Every layer also contains itself in a cycle, so searches are barred by those in progress.
        for (int i = 0; i < width; ++i) {
            // Closes the top layer into a ring: 9951 is in 9952, and so on, and 10000 is in 9951.
            const std::uint64_t top = static_cast<std::uint64_t>((layers - 1) * width + i + 1);
            g.containers[top].push_back(
                static_cast<std::uint64_t>((layers - 1) * width + (i + 1) % width + 1));
            ++edges;
        }
        // No list names declaration 1 as a container, so the style that can spread to the other
        // layers starts here, at 9951.
        if (c.styledTop) g.styled[(layers - 1) * width + 1] = true;
        const Settled settled = settleAll(g);
        // There are 199 * 50 * 3 + 50 = 29900 edges and 10001 slots, so the limit is 4 * 39901 =
        // 159604 reads. The paths from one bottom declaration alone number 3 to the power 199.
        EXPECT_LT(settled.containerLists, 4 * (g.containers.size() + edges)) << c.what;
    }
}

}  // namespace
