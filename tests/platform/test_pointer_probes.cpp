#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "qdplatform/kernel.h"

namespace {

// Three pages: read-write, read-only, inaccessible; and an unmapped page after them.
class PointerProbes : public ::testing::Test {
  protected:
    void SetUp() override {
        page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void* p = ::mmap(nullptr, 4 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        base_ = static_cast<char*>(p);
        std::memset(base_, 0x5A, 2 * page_);
        ASSERT_EQ(::mprotect(base_ + page_, page_, PROT_READ), 0);
        ASSERT_EQ(::mprotect(base_ + 2 * page_, page_, PROT_NONE), 0);
        ASSERT_EQ(::munmap(base_ + 3 * page_, page_), 0);
    }
    void TearDown() override { ::munmap(base_, 3 * page_); }
    char* rw() const { return base_; }
    char* ro() const { return base_ + page_; }
    char* none() const { return base_ + 2 * page_; }
    char* unmapped() const { return base_ + 3 * page_; }
    std::size_t page_ = 0;
    char* base_ = nullptr;
};

TEST_F(PointerProbes, Ranges) {
    struct Case {
        const char* what;
        char* p;
        std::size_t n;
        bool badRead, badWrite;
    };
    const Case cases[] = {
        {"read-write page", rw(), page_, false, false},
        {"one byte", rw() + 7, 1, false, false},
        {"read-only page", ro(), 8, false, true},
        {"last read-only byte", ro() + page_ - 1, 1, false, true},
        {"read-write into read-only", rw() + page_ - 4, 8, false, true},
        {"read-only into no access", ro() + page_ - 4, 8, true, true},
        {"no access page", none(), 1, true, true},
        {"unmapped page", unmapped(), 1, true, true},
        {"null", nullptr, 8, true, true},
        {"null, empty", nullptr, 0, false, false},
        {"no access, empty", none(), 0, false, false},
        {"wraps the address space", rw(), ~std::size_t{0}, true, true},
        {"low address", reinterpret_cast<char*>(std::uintptr_t{0x1000}), 8, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBadReadPtr(c.p, c.n) != FALSE, c.badRead) << c.what;
        EXPECT_EQ(IsBadWritePtr(c.p, c.n) != FALSE, c.badWrite) << c.what;
    }
}

TEST_F(PointerProbes, ProbesLeaveMemoryAsItWas) {
    EXPECT_FALSE(IsBadWritePtr(rw(), page_));
    EXPECT_TRUE(IsBadWritePtr(ro(), page_));
    for (std::size_t i = 0; i < 2 * page_; ++i) ASSERT_EQ(base_[i], 0x5A) << i;
}

TEST(PointerProbesOther, StackHeapAndCode) {
    int local[4] = {};
    EXPECT_FALSE(IsBadReadPtr(local, sizeof local));
    EXPECT_FALSE(IsBadWritePtr(local, sizeof local));
    auto* heap = new char[100000];
    EXPECT_FALSE(IsBadWritePtr(heap, 100000));
    delete[] heap;
    static const char kText[] = "constant";
    EXPECT_FALSE(IsBadReadPtr(kText, sizeof kText));
    EXPECT_FALSE(IsBadReadPtr(reinterpret_cast<const void*>(&IsBadReadPtr), 16));
    EXPECT_TRUE(IsBadWritePtr(reinterpret_cast<void*>(&IsBadReadPtr), 16)) << "code is not writable";
}

}  // namespace
