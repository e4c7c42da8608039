// The reserved address range behind opaque handle values.
#include "kernel/handle_space.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace qd {
namespace {

constexpr std::size_t kStride = 8;
constexpr std::size_t kRangeBytes = std::size_t{64} << 20;
constexpr std::size_t kSlots = kRangeBytes / kStride;

struct HandleSpace {
    std::mutex mutex;
    std::uintptr_t base = 0;
    std::size_t next = 0;  // handed out round-robin, so a released value comes back as late as possible
    std::unordered_set<std::size_t> live;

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
    if (s.base == 0 || s.live.size() >= kSlots) return nullptr;
    while (s.live.count(s.next) != 0) s.next = (s.next + 1) % kSlots;
    std::size_t slot = s.next;
    s.next = (s.next + 1) % kSlots;
    s.live.insert(slot);
    return reinterpret_cast<void*>(s.base + slot * kStride);
}

void handleRelease(void* handle) {
    HandleSpace& s = space();
    std::lock_guard lock(s.mutex);
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (s.base == 0 || value < s.base || value >= s.base + kRangeBytes) return;
    s.live.erase((value - s.base) / kStride);
}

}  // namespace qd
