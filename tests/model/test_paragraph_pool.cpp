/*
 * Checks that paragraphs made from the pool keep their address and values while others come and
 * go, and that a paragraph whose making throws leaves its block unchanged. The first test works on
 * the pool directly, where resetting a ParagraphPtr gives the paragraph back. The second goes
 * through TextBlock with a style that throws when its formats are entered.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "model/fmt_exception.h"
#include "model/paragraph_pool.h"
#include "model/para_style_def.h"
#include "model_fixture.h"

namespace {

// A paragraph whose numbers tell which one it is.
ParagraphPtr numbered(ParagraphPool& pool, TextBlock& block, int n) {
    ParagraphPtr p =
        n % 5 == 0 ? pool.make<NullParagraph>(block, nullptr) : pool.make<Paragraph>(block, nullptr);
    p->first = static_cast<std::uint16_t>(n);
    p->last = static_cast<std::uint16_t>(n + 1);
    return p;
}

TEST(ParagraphPool, LiveParagraphsKeepTheirPlaceAndValues) {
    BlockFixture f;
    // Declared before held, so it is destroyed after it: the paragraphs go back to a pool that
    // still exists.
    ParagraphPool pool;
    std::vector<ParagraphPtr> held;
    // Enough to need several chunks, and again after giving back every other one.
    for (int n = 0; n < 300; ++n) held.push_back(numbered(pool, *f.block, n));
    std::vector<const Paragraph*> where;
    for (const ParagraphPtr& p : held) where.push_back(p.get());
    // Gives back the 150 even places. The 300 paragraphs made next may take those slots, but must
    // not touch the 150 still held.
    for (std::size_t i = 0; i < held.size(); i += 2) held[i].reset();
    for (int n = 300; n < 600; ++n) held.push_back(numbered(pool, *f.block, n));

    std::set<const Paragraph*> seen;
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (!held[i]) continue;
        EXPECT_TRUE(seen.insert(held[i].get()).second) << "two live paragraphs share a slot";
        const int n = static_cast<int>(i);
        EXPECT_EQ(held[i]->first, n);
        EXPECT_EQ(held[i]->last, n + 1);
        EXPECT_EQ(dynamic_cast<const NullParagraph*>(held[i].get()) != nullptr, n % 5 == 0);
        if (i < where.size()) {
            EXPECT_EQ(held[i].get(), where[i]);
        }
    }
}

// A paragraph style whose formats cannot be entered.
class RefusingStyle : public ParaStyleDef {
  public:
    using ParaStyleDef::ParaStyleDef;
    const ParaDef* registerFormatsIn(TextBlock&) override { throw FmtException("refused"); }
};

TEST(ParagraphPool, AParagraphThatFailsToBeMadeLeavesTheBlockAsItWas) {
    BlockFixture f;
    auto owned = std::make_unique<RefusingStyle>(&f.document, u"r", nullptr, nullptr, nullptr, nullptr);
    // Taken before the move below, which leaves owned empty.
    RefusingStyle* refusing = owned.get();
    f.document.addStyle(std::move(owned));
    Paragraph* first = f.block->newParagraph(f.para);
    f.block->append(u"ab", nullptr);
    for (int i = 0; i < 40; ++i) EXPECT_THROW(f.block->newParagraph(refusing), FmtException);
    EXPECT_EQ(f.block->paragraphs().size(), 1u);
    EXPECT_EQ(f.block->activeParagraph(), first);
    Paragraph* second = f.block->newParagraph(f.para);
    EXPECT_NE(second, first);
    EXPECT_EQ(f.block->paragraphs().size(), 2u);
    EXPECT_EQ(first->first, 1u);
    // Making the second paragraph closed the first with a line feed: "ab\n" has length 3, so the
    // second starts at 4.
    EXPECT_EQ(second->first, f.block->textLength() + 1);
}

}  // namespace
