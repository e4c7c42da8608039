/*
 * Checks that IsBadReadPtr and IsBadWritePtr judge memory ranges correctly and agree with
 * qd::rangeMapped, the lookup of the process's mappings. Each ProbeCase names a range and the two
 * expected answers; expectProbes asks the probes first and then hands the range to expectLookups,
 * which repeats the question through both lookup methods. The fixture lays out adjacent pages with
 * different protections so that ranges can cross from one kind to the next. Further tests use
 * ordinary stack, heap and code addresses, and a mapping table made long on purpose.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "kernel/mapping_table.h"
#include "qdplatform/kernel.h"

namespace {

// Both ways of looking at the mappings give the probes' answer (the kernel's query where it has
// one; older kernels have the text table alone).
void expectLookups(const char* what, const void* p, std::size_t n, bool badRead, bool badWrite) {
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    // Null, empty and wrapping ranges have no begin and end to look up. The last test also keeps
    // begin + n below from overflowing.
    if (p == nullptr || n == 0 || n > UINTPTR_MAX - begin) return;  // decided before any lookup
    for (qd::MappingLookup lookup : {qd::MappingLookup::Query, qd::MappingLookup::Table}) {
        const char* how = lookup == qd::MappingLookup::Query ? " (query)" : " (table)";
        for (auto [access, bad] :
             {std::pair{qd::MappingAccess::Read, badRead}, std::pair{qd::MappingAccess::Write, badWrite}}) {
            std::optional<bool> mapped = qd::rangeMapped(begin, begin + n, access, lookup);
            // An empty result means that the method can't answer on this kernel. That is accepted
            // for Query alone; from Table it fails the test.
            if (!mapped) {
                EXPECT_EQ(lookup, qd::MappingLookup::Query) << what << how;
                continue;
            }
            // The senses are opposite: rangeMapped says that the access is possible, the case says
            // that it is bad.
            EXPECT_EQ(*mapped, !bad) << what << how;
        }
    }
}

struct ProbeCase {
    const char* what;
    char* p;
    std::size_t n;
    bool badRead, badWrite;
};

// The probes and both lookups agree with the case.
void expectProbes(const ProbeCase& c) {
    // BOOL is an integer type, so comparing with FALSE turns any nonzero answer into true before
    // it meets the bool.
    EXPECT_EQ(IsBadReadPtr(c.p, c.n) != FALSE, c.badRead) << c.what;
    EXPECT_EQ(IsBadWritePtr(c.p, c.n) != FALSE, c.badWrite) << c.what;
    expectLookups(c.what, c.p, c.n, c.badRead, c.badWrite);
}

// Three pages: read-write, read-only, inaccessible; and an unmapped page after them.
class PointerProbes : public ::testing::Test {
  protected:
    void SetUp() override {
        page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // All four pages come from one mapping, which guarantees that they are adjacent; the
        // ranges that cross page borders rely on this.
        void* p = ::mmap(nullptr, 4 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        base_ = static_cast<char*>(p);
        // The fill has to come before the mprotect calls, since the second page can't be written
        // once it is read-only.
        std::memset(base_, 0x5A, 2 * page_);
        ASSERT_EQ(::mprotect(base_ + page_, page_, PROT_READ), 0);
        ASSERT_EQ(::mprotect(base_ + 2 * page_, page_, PROT_NONE), 0);
        // Giving the fourth page back leaves a known address, right after the others, with nothing
        // mapped at it.
        ASSERT_EQ(::munmap(base_ + 3 * page_, page_), 0);
    }
    // Three pages, because SetUp has already released the fourth.
    void TearDown() override { ::munmap(base_, 3 * page_); }
    char* rw() const { return base_; }
    char* ro() const { return base_ + page_; }
    char* none() const { return base_ + 2 * page_; }
    char* unmapped() const { return base_ + 3 * page_; }
    std::size_t page_ = 0;
    char* base_ = nullptr;
};

TEST_F(PointerProbes, Ranges) {
    // One bad byte makes the whole range bad. Eight bytes from rw() + page_ - 4 put four in each
    // page, so they can be read but not written. An empty range is never bad, even at null or in
    // the inaccessible page.
    const ProbeCase cases[] = {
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
    for (const ProbeCase& c : cases) expectProbes(c);
}

TEST_F(PointerProbes, ProbesLeaveMemoryAsItWas) {
    EXPECT_FALSE(IsBadWritePtr(rw(), page_));
    EXPECT_TRUE(IsBadWritePtr(ro(), page_));
    // Covers the writable page, which the write probe accepted, and the read-only one, which it
    // refused. 0x5A is positive even where char is signed, so the comparison holds. ASSERT stops
    // at the first changed byte instead of reporting thousands.
    for (std::size_t i = 0; i < 2 * page_; ++i) ASSERT_EQ(base_[i], 0x5A) << i;
}

TEST(PointerProbesOther, StackHeapAndCode) {
    int local[4] = {};
    EXPECT_FALSE(IsBadReadPtr(local, sizeof local));
    EXPECT_FALSE(IsBadWritePtr(local, sizeof local));
    // With 4096-byte pages this block reaches over about 25 of them, so the probe has to look past
    // the first page.
    auto* heap = new char[100000];
    EXPECT_FALSE(IsBadWritePtr(heap, 100000));
    delete[] heap;
    static const char kText[] = "constant";
    EXPECT_FALSE(IsBadReadPtr(kText, sizeof kText));
    EXPECT_FALSE(IsBadReadPtr(reinterpret_cast<const void*>(&IsBadReadPtr), 16));
    EXPECT_TRUE(IsBadWritePtr(reinterpret_cast<void*>(&IsBadReadPtr), 16)) << "code is not writable";
}

// The mapping table is read a piece at a time: mappings far down it, and a line longer than any
// piece (a file whose path is very long), are still judged right.
TEST(PointerProbesOther, ManyMappingsAndLongLines) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Alternating protections keep the kernel from merging the pages into one mapping.
    constexpr std::size_t kPages = 400;
    void* p = ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    char* base = static_cast<char*>(p);
    // Odd pages become read-only and even ones stay writable, so each page is a mapping of its
    // own.
    for (std::size_t i = 1; i < kPages; i += 2) ASSERT_EQ(::mprotect(base + i * page, page, PROT_READ), 0);
    // Page 399 is released, which leaves page 398 as the last mapped one, and it is writable.
    ASSERT_EQ(::munmap(base + (kPages - 1) * page, page), 0);

    // A directory chain whose full path is longer than a page, holding a file mapped over one page.
    std::string dir = ::testing::TempDir() + "probe_long_path";
    ::mkdir(dir.c_str(), 0700);
    int at = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    const std::string part(200, 'd');
    std::vector<int> dirs{at};
    // Each level adds 201 characters, 5025 in all, which is more than a path passed to the kernel
    // may hold. The chain is therefore built and later removed one step at a time, relative to the
    // open parent.
    for (int depth = 0; depth < 25; ++depth) {
        ::mkdirat(dirs.back(), part.c_str(), 0700);
        // The result of mkdirat is not looked at, so a directory left by an earlier run does no
        // harm; this open decides whether the level is usable.
        int next = ::openat(dirs.back(), part.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(next, 0);
        dirs.push_back(next);
    }
    int file = ::openat(dirs.back(), "f", O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    // The file must cover the whole page, because touching a mapped page that lies beyond the end
    // of its file raises SIGBUS.
    ASSERT_EQ(::ftruncate(file, static_cast<off_t>(page)), 0);
    // Page 396 was a writable one. MAP_FIXED replaces it in place with the read-only file page, so
    // 395, 396 and 397 are now all read-only and 398 is the next writable page.
    char* fileAt = base + (kPages - 4) * page;
    ASSERT_EQ(::mmap(fileAt, page, PROT_READ, MAP_SHARED | MAP_FIXED, file, 0), fileAt);

    const ProbeCase cases[] = {
        {"all the pages", base, (kPages - 1) * page, false, true},
        {"the last writable page", base + (kPages - 2) * page, page, false, false},
        {"the file's page", fileAt, page, false, true},
        {"from the page before the file to the one after", fileAt - page, 3 * page, false, true},
        {"the page after the file", fileAt + page, page, false, true},
        {"the page after the file, writable", fileAt + 2 * page, page, false, false},
        {"into the unmapped last page", base + (kPages - 2) * page, 2 * page, true, true},
    };
    for (const ProbeCase& c : cases) expectProbes(c);

    ::munmap(base, (kPages - 1) * page);
    ::close(file);
    ::unlinkat(dirs.back(), "f", 0);
    // Goes from the deepest level up, since a directory can be removed only when it is empty.
    // Index 0 is the top directory, which is closed and removed by its path afterwards.
    for (std::size_t i = dirs.size() - 1; i > 0; --i) {
        ::close(dirs[i]);
        ::unlinkat(dirs[i - 1], part.c_str(), AT_REMOVEDIR);
    }
    ::close(at);
    ::rmdir(dir.c_str());
}

}  // namespace
