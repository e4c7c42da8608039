// The one-dimensional byte array, lower bound 0, through which bytes are handed to the DOM.
#pragma once

#include "qdplatform/windows.h"

// The array lies over the caller's bytes instead of a copy of them: a DOM only reads the array it is
// given to load, and the bytes outlive every load. It is marked as memory of its owner's, of a fixed
// size, which no one else frees or resizes; cutting it only shortens its bound.
class ByteArray {
  public:
    ByteArray(const BYTE* bytes, DWORD size);
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;

    SAFEARRAY* get() const { return &array_; }
    // Cuts the array to its first size bytes; false when it cannot be cut (it is shorter).
    bool shrink(DWORD size);
    // Makes the array again from the first size bytes.
    void reset(const BYTE* bytes, DWORD size);

  private:
    // A DOM locks the array while it reads it, even through a const owner.
    mutable SAFEARRAY array_{};
};
