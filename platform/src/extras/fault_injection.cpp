// Failure injection and counters for tests.
#include <atomic>
#include <cstdlib>

#include "extras/probe_counters.h"
#include "qdplatform/qdextras.h"

namespace {

// The countdown holds how many calls remain up to and including the one that fails, 0 when none is
// due. While always is set, calls fail without using up the countdown.
struct FailSlot {
    std::atomic<int> countdown{0};
    std::atomic<bool> always{false};
};

FailSlot g_fail[QD_FAIL_POINT_COUNT];

bool validPoint(QdFailPoint point) {
    return point >= 0 && point < QD_FAIL_POINT_COUNT;
}
bool validCounter(QdCounter counter) {
    return counter >= 0 && counter < QD_COUNT_COUNTER_COUNT;
}

}  // namespace

namespace qd {
std::atomic<LONGLONG> g_counters[QD_COUNT_COUNTER_COUNT];
}  // namespace qd

using qd::g_counters;

// With n = 3 the next two calls pass, the third fails and later ones pass again. Zero or less
// cancels a pending failure.
QD_API void qdFailAfter(QdFailPoint point, int n) {
    if (validPoint(point)) g_fail[point].countdown.store(n > 0 ? n : 0);
}

QD_API void qdFailAlways(QdFailPoint point, BOOL on) {
    if (validPoint(point)) g_fail[point].always.store(on != FALSE);
}

QD_API void qdFailReset() {
    for (auto& slot : g_fail) {
        slot.countdown.store(0);
        slot.always.store(false);
    }
}

QD_API BOOL qdShouldFail(QdFailPoint point) {
    if (!validPoint(point)) return FALSE;
    FailSlot& slot = g_fail[point];
    if (slot.always.load(std::memory_order_relaxed)) return TRUE;
    int current = slot.countdown.load(std::memory_order_relaxed);
    while (current > 0) {
        // A failed exchange reloads current and tries again, so threads calling together each take
        // a different step and just one of them sees the 1 that means failure.
        if (slot.countdown.compare_exchange_weak(current, current - 1)) return current == 1 ? TRUE : FALSE;
    }
    return FALSE;
}

QD_API LONGLONG qdCounterGet(QdCounter counter) {
    return validCounter(counter) ? g_counters[counter].load() : 0;
}

QD_API void qdCounterReset(QdCounter counter) {
    if (validCounter(counter)) g_counters[counter].store(0);
}

QD_API void qdCounterAdd(QdCounter counter, LONGLONG n) {
    if (!validCounter(counter)) return;
    if (counter == QD_COUNT_DOM_SIBLING_STEPS || counter == QD_COUNT_DOM_NODES_WRAPPED)
        qd::probeAdd(counter, n);
    else
        g_counters[counter].fetch_add(n, std::memory_order_relaxed);
}

// Each call uses up one step of this point's countdown, and an injected failure looks like memory
// running out. The block comes from malloc, so it goes back through qdHeapFree.
QD_API void* qdHeapAlloc(SIZE_T bytes) {
    if (qdShouldFail(QD_FAIL_HEAP_ALLOC)) return nullptr;
    return std::malloc(bytes);
}

QD_API void qdHeapFree(void* p) {
    std::free(p);
}
