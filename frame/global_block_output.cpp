/*
 * The stream's put area lies directly over the locked block, so bytes written to the stream need
 * no later copy. Release and destruction both go through unlock(), which drops that area first.
 */
#include "frame/global_block_output.h"

GlobalBlockOutput::~GlobalBlockOutput() {
    unlock();
    if (block_) GlobalFree(block_);
}

bool GlobalBlockOutput::reserve(std::uint64_t bytes) {
    if (block_) return false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!block) return false;
    char* data = static_cast<char*>(GlobalLock(block));
    if (!data) {
        GlobalFree(block);
        return false;
    }
    block_ = block;
    locked_ = true;
    setp(data, data + bytes);
    return true;
}

HGLOBAL GlobalBlockOutput::release() {
    // With 100 bytes announced and 99 written this returns null, and the block stays here for the
    // destructor to free.
    if (!block_ || pptr() != epptr()) return nullptr;
    unlock();
    HGLOBAL block = block_;
    // The caller owns the handle now; clearing it keeps the destructor from freeing it.
    block_ = nullptr;
    return block;
}

void GlobalBlockOutput::unlock() {
    if (!locked_) return;
    // The put area points into the block, which may move once unlocked.
    setp(nullptr, nullptr);
    GlobalUnlock(block_);
    locked_ = false;
}
