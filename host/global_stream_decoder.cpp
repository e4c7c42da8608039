/*
 * Decodes a block in place, with a guard object holding the lock until the result has been built.
 */
#include "host/global_stream_decoder.h"

namespace qdhost {

namespace {

// Unlocks the block when decoding ends, however it ends.
class BlockLock {
  public:
    explicit BlockLock(HGLOBAL block) : block_(block), bytes_(GlobalLock(block)) {}
    ~BlockLock() {
        // Only a successful lock is undone, which keeps the block's lock count balanced.
        if (bytes_ != nullptr) GlobalUnlock(block_);
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

    const uint8_t* bytes() const { return static_cast<const uint8_t*>(bytes_); }

  private:
    HGLOBAL block_;
    LPVOID bytes_;
};

}  // namespace

DecodeResult decodeGlobalStream(HGLOBAL block) {
    if (block == nullptr) return DecodeResult(DecodeError{0, "no global-memory block"});
    const SIZE_T size = GlobalSize(block);
    // Handled before locking, since a block without bytes may lock to null and would then be
    // reported as a lock failure.
    if (size == 0) return decodeStream(nullptr, 0);
    const BlockLock lock(block);
    if (lock.bytes() == nullptr) return DecodeResult(DecodeError{0, "the global-memory block does not lock"});
    return decodeStream(lock.bytes(), size);
}

}  // namespace qdhost
