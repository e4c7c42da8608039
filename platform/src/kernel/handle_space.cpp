// The reserved address range behind opaque handle values.
#include "kernel/handle_space.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "kernel/table_lock.h"

namespace qd {
namespace {

constexpr std::size_t kStride = 8;
constexpr std::size_t kRangeBytes = std::size_t{64} << 20;
constexpr std::size_t kSlots = kRangeBytes / kStride;

struct HandleSpace {
    TableLock mutex;  // held for a look at the bits and a store
    std::uintptr_t base = 0;
    std::size_t next = 0;  // handed out round-robin, so a released value comes back as late as possible
    // One bit a slot, set while the slot's value is live; grown as slots are first handed out.
    std::vector<std::uint64_t> live;
    std::size_t liveCount = 0;

    bool isLive(std::size_t slot) const {
        return slot / 64 < live.size() && ((live[slot / 64] >> slot % 64) & 1);
    }

    HandleSpace() {
        void* range =
            ::mmap(nullptr, kRangeBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range != MAP_FAILED) base = reinterpret_cast<std::uintptr_t>(range);
    }
};

HandleSpace& space() {
    static HandleSpace* s = new HandleSpace;  // never destroyed: handles may be released at exit
    return *s;
}

}  // namespace

void* handleAcquire() {
    HandleSpace& s = space();
    std::lock_guard lock(s.mutex);
    if (s.base == 0 || s.liveCount >= kSlots) return nullptr;
    while (s.isLive(s.next)) s.next = (s.next + 1) % kSlots;
    std::size_t slot = s.next;
    if (slot / 64 >= s.live.size()) {
        try {
            s.live.resize(slot / 64 + 1);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    s.next = (s.next + 1) % kSlots;
    s.live[slot / 64] |= std::uint64_t{1} << slot % 64;
    s.liveCount += 1;
    return reinterpret_cast<void*>(s.base + slot * kStride);
}

void handleRelease(void* handle) {
    HandleSpace& s = space();
    std::lock_guard lock(s.mutex);
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (s.base == 0 || value < s.base || value >= s.base + kRangeBytes) return;
    const std::size_t slot = (value - s.base) / kStride;
    if (!s.isLive(slot)) return;
    s.live[slot / 64] &= ~(std::uint64_t{1} << slot % 64);
    s.liveCount -= 1;
}

}  // namespace qd
