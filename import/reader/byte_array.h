// The one-dimensional byte array, lower bound 0, through which bytes are handed to the DOM.
#pragma once

#include "qdplatform/windows.h"

class ByteArray {
  public:
    // A copy of the first size bytes; raises the out-of-memory result code when it cannot be made.
    ByteArray(const BYTE* bytes, DWORD size);
    ~ByteArray();
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;

    SAFEARRAY* get() const { return array_; }
    // Cuts the array to its first size bytes; false when it cannot be cut.
    bool shrink(DWORD size);
    // Makes the array again from the first size bytes.
    void reset(const BYTE* bytes, DWORD size);

  private:
    static SAFEARRAY* make(const BYTE* bytes, DWORD size);
    SAFEARRAY* array_;
};
