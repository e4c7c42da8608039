// Allocation failures at every step of one stylesheet: whatever fails, the module is freed again and
// the failure comes back as an exception or a result, never as a crash.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "common/code_page.h"
#include "import/css/css_rule_map.h"
#include "import/css/load_css_rules.h"
#include "qdplatform/qdextras.h"
#include "qdplatform/windows.h"

namespace {

// Counts down the allocations of this program; the one that reaches zero fails.
std::atomic<long> allocationsLeft{-1};

void* tryAllocate(std::size_t size) noexcept {
    if (allocationsLeft.load() > 0 && allocationsLeft.fetch_sub(1) == 1) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* allocate(std::size_t size) {
    if (void* p = tryAllocate(size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
// The companion module takes its memory through the nothrow forms.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return tryAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return tryAllocate(size);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(LoadCssRulesFaults, EveryFailedAllocationStillFreesTheModule) {
    const std::string folder = std::string(QD_BINARY_DIR) + "/lib/";
    std::u16string wideFolder = toWide(folder, CP_ACP);
    wideFolder.pop_back();
    const HMODULE held = LoadLibraryA((folder + "ZU32_ZOZ.DLL").c_str());
    ASSERT_NE(held, nullptr);
    bool completed = false;
    int thrown = 0;
    for (long n = 1; n < 2000 && !completed; ++n) {
        CssRuleMap rules;
        allocationsLeft = n;
        try {
            const FilterResult result = loadCssRules(
                wideFolder, nullptr, "p { display: block } em { display: inline }", rules, nullptr);
            completed = allocationsLeft.load() > 0;
            if (completed) {
                EXPECT_EQ(result, ResultOk);
                EXPECT_EQ(rules.size(), 2u);
            }
        } catch (const std::bad_alloc&) {
            ++thrown;
        }
        allocationsLeft = -1;
        EXPECT_EQ(qdModuleReferenceCount(held), 1) << "allocation " << n;
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(thrown, 0);
    FreeLibrary(held);
}

}  // namespace
