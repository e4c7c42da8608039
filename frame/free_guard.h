// Owns a buffer taken from the plain heap (qdHeapAlloc) and frees it when the scope ends, also when
// an exception passes. The plain heap reports failure by returning none, so the owner checks it.
#pragma once

#include "qdplatform/windows.h"
#include "qdplatform/qdextras.h"

class FreeGuard {
  public:
    explicit FreeGuard(void* buffer) noexcept : buffer_(buffer) {}
    ~FreeGuard() { qdHeapFree(buffer_); }
    FreeGuard(const FreeGuard&) = delete;
    FreeGuard& operator=(const FreeGuard&) = delete;

    BYTE* bytes() const noexcept { return static_cast<BYTE*>(buffer_); }
    explicit operator bool() const noexcept { return buffer_ != nullptr; }

  private:
    void* buffer_;
};
