// Keeps a global-memory block locked for one scope and unlocks it on every way out.
#pragma once

#include "qdplatform/windows.h"

class GlobalLockGuard {
  public:
    explicit GlobalLockGuard(HGLOBAL block) noexcept : block_(block), data_(GlobalLock(block)) {}
    ~GlobalLockGuard() {
        if (data_) GlobalUnlock(block_);
    }
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;

    // The locked bytes, or none when the block could not be locked.
    BYTE* bytes() const noexcept { return static_cast<BYTE*>(data_); }

  private:
    HGLOBAL block_;
    void* data_;
};
