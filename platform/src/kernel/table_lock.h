// The lock of a table that is looked up many times for each object it lists (blocks, windows): held
// for a lookup and a few stores, so a mutex's own bookkeeping would cost more than the work it guards.
// It spins while the holder finishes, yielding the processor between looks.
#pragma once

#include <atomic>
#include <thread>

namespace qd {

class TableLock {
  public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire)) {
            while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> held_{false};
};

}  // namespace qd
