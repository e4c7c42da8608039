#include "import/reader/byte_array.h"

ByteArray::ByteArray(const BYTE* bytes, DWORD size) {
    array_.cDims = 1;
    array_.fFeatures = FADF_AUTO | FADF_FIXEDSIZE;
    array_.cbElements = 1;
    reset(bytes, size);
}

bool ByteArray::shrink(DWORD size) {
    if (size > array_.rgsabound[0].cElements) return false;
    array_.rgsabound[0].cElements = size;
    return true;
}

void ByteArray::reset(const BYTE* bytes, DWORD size) {
    // Only ever read through the array.
    array_.pvData = const_cast<BYTE*>(bytes);
    array_.rgsabound[0] = SAFEARRAYBOUND{size, 0};
}
