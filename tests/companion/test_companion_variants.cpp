// The variants of the module that the loader's tests use: each has exactly the ordinals and the
// answers its folder name promises.
#include <gtest/gtest.h>

#include "companion_harness.h"
#include "companion_variants.h"

namespace {

// Loads each variant from its own folder and checks which ordinals it exports and what ordinal 5
// answers. Two tests run over tables keyed by folder name; the others parse a real stylesheet
// through a variant and load a variant next to the normal module. Each LoadedCompanion stands for
// one loaded DLL.
TEST(CompanionVariants, OrdinalsOfEachVariant) {
    struct Case {
        const char* folder;
        bool has5, has6, has7;
    } cases[] = {
        {"no-ordinal-5", false, true, true},   {"no-ordinals-6-7", true, false, false},
        {"failing-status", true, true, true},  {"null-block", true, true, true},
        {"minus-one-block", true, true, true},
    };
    for (const Case& c : cases) {
        LoadedCompanion variant(companionVariantFolder(c.folder) + "ZU32_ZOZ.DLL");
        ASSERT_NE(variant.module(), nullptr) << c.folder;
        // Only the presence of an address matters, so the pointer is turned into a bool before
        // comparing.
        EXPECT_EQ(variant.entry(5) != nullptr, c.has5) << c.folder;
        EXPECT_EQ(variant.entry(6) != nullptr, c.has6) << c.folder;
        EXPECT_EQ(variant.entry(7) != nullptr, c.has7) << c.folder;
    }
}

TEST(CompanionVariants, AnswersOfOrdinalFive) {
    struct Case {
        const char* folder;
        WORD status;
        HGLOBAL block;
    } cases[] = {
        {"failing-status", kVariantFailingStatus, nullptr},
        {"null-block", 0, nullptr},
        {"minus-one-block", 0, reinterpret_cast<HGLOBAL>(static_cast<INT_PTR>(-1))},
    };
    for (const Case& c : cases) {
        LoadedCompanion variant(companionVariantFolder(c.folder) + "ZU32_ZOZ.DLL");
        // Guards the call through this pointer below.
        ASSERT_NE(variant.parse(), nullptr) << c.folder;
        // Starts as null, so the minus-one case shows that the variant wrote the handle.
        HGLOBAL block = nullptr;
        DWORD length = 4;
        EXPECT_EQ(variant.parse()(0, -1, "p{}", &block, nullptr, &length), c.status) << c.folder;
        EXPECT_EQ(block, c.block) << c.folder;
    }
}

TEST(CompanionVariants, WithoutSixAndSevenTheParserIsTheRealOne) {
    LoadedCompanion variant(companionVariantFolder("no-ordinals-6-7") + "ZU32_ZOZ.DLL");
    ParsedStyleSheet parsed = parseThroughModule(variant, "h1 { color: red } h2 {}");
    ASSERT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.block.names(), (std::vector<std::u16string>{u"h1", u"h2"}));
    // Red sits in the low byte, which shows that the declaration was really parsed and not just
    // the names.
    EXPECT_EQ(parsed.block.records[0].colour(), 0x0000FFu);
}

// The variants are other files than the module beside the filter, so both load side by side.
TEST(CompanionVariants, VariantAndModuleAreDistinctModules) {
    LoadedCompanion module;
    // Both files have the same name and differ only in folder; the ordinal checks below show that
    // neither load returned the other's module.
    LoadedCompanion variant(companionVariantFolder("no-ordinal-5") + "ZU32_ZOZ.DLL");
    ASSERT_NE(module.module(), nullptr);
    ASSERT_NE(variant.module(), nullptr);
    EXPECT_NE(module.module(), variant.module());
    EXPECT_NE(module.entry(5), nullptr);
    EXPECT_EQ(variant.entry(5), nullptr);
}

}  // namespace
