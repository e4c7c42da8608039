// The counters that tests read through qdCounterGet, reachable from inside the stand-in without a call
// through its exported entry: the DOM counts every node a walk reads, where that call costs more than
// the rest of the step.
#pragma once

#include <atomic>

#include "qdplatform/qdextras.h"

namespace qd {

// Inside the stand-in only.
extern __attribute__((visibility("hidden"))) std::atomic<LONGLONG> g_counters[QD_COUNT_COUNTER_COUNT];

// A DOM probe: added without a locked instruction, so it is exact while one thread counts, as its
// tests do. Every other counter is exact across threads.
inline void probeAdd(QdCounter counter, LONGLONG n) {
    std::atomic<LONGLONG>& count = g_counters[counter];
    count.store(count.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

}  // namespace qd
