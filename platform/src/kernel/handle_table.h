// A table from handle values to what they name, kept in one array (open addressing, linear probing,
// removal by shifting the entries after it back): a node allocated for every entry made allocating and
// freeing a small block cost more than the block itself. Not thread-safe; its owner locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace qd {

template <class Value>
class HandleTable {
  public:
    // The entry of a handle, or nullptr. Valid until the next insert or erase.
    Value* find(const void* handle) {
        const std::uintptr_t key = keyOf(handle);
        if (key == 0 || slots_.empty()) return nullptr;
        for (std::size_t i = home(key);; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.key == key) return &slot.value;
            if (slot.key == 0) return nullptr;
        }
    }

    // Adds a handle that is not in the table; false when there is no memory for it.
    bool insert(const void* handle, const Value& value) {
        const std::uintptr_t key = keyOf(handle);
        if (key == 0) return false;
        // At most half full, so that probes stay short.
        if (2 * (used_ + 1) > slots_.size()) {
            try {
                grow();
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        place(key, value);
        ++used_;
        return true;
    }

    // Removes a handle; one that is not in the table is left alone.
    void erase(const void* handle) {
        const std::uintptr_t key = keyOf(handle);
        if (key == 0 || slots_.empty()) return;
        std::size_t hole = home(key);
        while (slots_[hole].key != key) {
            if (slots_[hole].key == 0) return;
            hole = (hole + 1) & mask_;
        }
        slots_[hole].key = 0;
        --used_;
        // Every entry after the hole up to the next empty slot that could sit in the hole moves into it,
        // so that no probe meets an empty slot before its entry.
        for (std::size_t next = (hole + 1) & mask_; slots_[next].key != 0; next = (next + 1) & mask_) {
            const std::size_t wanted = home(slots_[next].key);
            const bool staysBetween =
                hole <= next ? (hole < wanted && wanted <= next) : (hole < wanted || wanted <= next);
            if (staysBetween) continue;
            slots_[hole] = slots_[next];
            slots_[next].key = 0;
            hole = next;
        }
    }

  private:
    struct Slot {
        std::uintptr_t key = 0;  // 0 empty: no handle is null
        Value value{};
    };

    static std::uintptr_t keyOf(const void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

    // Handles are at least 8 apart; the multiplication spreads the rest over the upper bits.
    std::size_t home(std::uintptr_t key) const {
        return static_cast<std::size_t>(((key >> 3) * 0x9E3779B97F4A7C15ULL) >> 32) & mask_;
    }

    void place(std::uintptr_t key, const Value& value) {
        std::size_t i = home(key);
        while (slots_[i].key != 0) i = (i + 1) & mask_;
        slots_[i].key = key;
        slots_[i].value = value;
    }

    void grow() {
        std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (const Slot& slot : old)
            if (slot.key != 0) place(slot.key, slot.value);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
};

}  // namespace qd
