// Global memory blocks with handle semantics. Every handle is looked up in the table of live
// blocks before anything is touched, so a stale or foreign value is refused instead of followed.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kernel/handle_space.h"
#include "kernel/handle_table.h"
#include "kernel/large_block.h"
#include "kernel/table_lock.h"
#include "qdplatform/kernel.h"
#include "qdplatform/qdextras.h"

namespace {

// Beyond this no allocation is attempted (the sanitizer's allocator would abort instead of failing).
constexpr SIZE_T kMaxBlockBytes = SIZE_T{1} << 39;

struct Block {
    void* data = nullptr;  // never null for a fixed block; null for an empty movable block
    SIZE_T size = 0;
    SIZE_T mapped = 0;  // the mapping's size for a large block, 0 for one from the heap
    bool movable = false;
    UINT locks = 0;
};

struct GlobalHeap {
    // Held for a lookup and a few stores; only a reallocation copies under it.
    qd::TableLock mutex;
    qd::HandleTable<Block> blocks;

    Block* find(HGLOBAL h) { return blocks.find(h); }
};

GlobalHeap& heap() {
    static GlobalHeap* h = new GlobalHeap;  // never destroyed: blocks may be freed from static destructors
    return *h;
}

// A buffer of at least one byte, so a fixed block of size 0 still has its own address. A mapped
// buffer is zero-filled whatever was asked.
void* allocateData(SIZE_T bytes, bool zero, SIZE_T& mapped) {
    mapped = 0;
    if (bytes > kMaxBlockBytes) return nullptr;
    if (qd::mapsLargeBlock(bytes)) return qd::mapLargeBlock(bytes, mapped);
    SIZE_T real = bytes == 0 ? 1 : bytes;
    return zero ? std::calloc(real, 1) : std::malloc(real);
}

void releaseData(void* data, SIZE_T mapped) {
    if (mapped != 0)
        qd::unmapLargeBlock(data, mapped);
    else
        std::free(data);
}

}  // namespace

QD_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (qdShouldFail(QD_FAIL_GLOBAL_ALLOC)) return nullptr;
    const bool movable = (flags & GMEM_MOVEABLE) != 0;
    const bool zero = (flags & GMEM_ZEROINIT) != 0;
    Block block;
    block.size = bytes;
    block.movable = movable;
    if (!movable || bytes != 0) {
        block.data = allocateData(bytes, zero, block.mapped);
        if (block.data == nullptr) return nullptr;
    }
    HGLOBAL handle = block.data;
    if (movable) {
        handle = qd::handleAcquire();
        if (handle == nullptr) {
            releaseData(block.data, block.mapped);
            return nullptr;
        }
    }
    GlobalHeap& h = heap();
    bool entered = false;
    {
        std::lock_guard lock(h.mutex);
        entered = h.blocks.insert(handle, block);
    }
    if (!entered) {
        releaseData(block.data, block.mapped);
        if (movable) qd::handleRelease(handle);
        return nullptr;
    }
    qdCounterAdd(QD_COUNT_GLOBAL_BLOCKS, 1);
    return handle;
}

QD_API HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    GlobalHeap& h = heap();
    std::lock_guard lock(h.mutex);
    Block* block = h.find(mem);
    if (block == nullptr || bytes > kMaxBlockBytes || (flags & GMEM_MODIFY) != 0) return nullptr;
    if (qdShouldFail(QD_FAIL_GLOBAL_REALLOC)) return nullptr;
    const bool zero = (flags & GMEM_ZEROINIT) != 0;
    if (block->movable && block->locks > 0 && (flags & GMEM_MOVEABLE) == 0) {
        // Its data pointer is in use: only an in-place shrink is possible.
        if (bytes > block->size || bytes == 0) return nullptr;
        block->size = bytes;
        return mem;
    }
    void* data = nullptr;
    SIZE_T mapped = 0;
    if (!block->movable || bytes != 0) {
        data = allocateData(bytes, false, mapped);
        if (data == nullptr) return nullptr;
        SIZE_T kept = bytes < block->size ? bytes : block->size;
        if (kept != 0) std::memcpy(data, block->data, kept);
        if (zero && bytes > kept && mapped == 0)
            std::memset(static_cast<char*>(data) + kept, 0, bytes - kept);
    }
    releaseData(block->data, block->mapped);
    block->data = data;
    block->mapped = mapped;
    block->size = bytes;
    if (data == nullptr) block->locks = 0;
    if (block->movable) return mem;
    // A fixed block's handle is its address, so the block moves to a new key.
    Block moved = *block;
    h.blocks.erase(mem);
    // The entry just removed left room: this insert never needs memory.
    h.blocks.insert(data, moved);
    return data;
}

QD_API LPVOID GlobalLock(HGLOBAL mem) {
    GlobalHeap& h = heap();
    std::lock_guard lock(h.mutex);
    Block* block = h.find(mem);
    if (block == nullptr) return nullptr;
    if (qdShouldFail(QD_FAIL_GLOBAL_LOCK)) return nullptr;
    if (!block->movable) return block->data;
    if (block->data == nullptr) return nullptr;
    ++block->locks;
    return block->data;
}

QD_API BOOL GlobalUnlock(HGLOBAL mem) {
    GlobalHeap& h = heap();
    std::lock_guard lock(h.mutex);
    Block* block = h.find(mem);
    if (block == nullptr || !block->movable || block->locks == 0) return FALSE;
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

QD_API SIZE_T GlobalSize(HGLOBAL mem) {
    GlobalHeap& h = heap();
    std::lock_guard lock(h.mutex);
    Block* block = h.find(mem);
    return block == nullptr ? 0 : block->size;
}

QD_API HGLOBAL GlobalFree(HGLOBAL mem) {
    if (mem == nullptr) return nullptr;
    Block block;
    {
        GlobalHeap& h = heap();
        std::lock_guard lock(h.mutex);
        Block* found = h.find(mem);
        if (found == nullptr) return mem;
        block = *found;
        h.blocks.erase(mem);
    }
    qdCounterAdd(QD_COUNT_GLOBAL_BLOCKS, -1);
    releaseData(block.data, block.mapped);
    if (block.movable) qd::handleRelease(mem);
    return nullptr;
}
