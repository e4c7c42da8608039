/*
 * Owns a SAFEARRAY of bytes: construction and reset both get theirs from make, which returns a
 * filled and unlocked copy or raises ResultNoMemory, while shrink cuts the held array in place.
 */
#include "import/reader/byte_array.h"

#include <cstring>

#include "frame/throw_code.h"

ByteArray::ByteArray(const BYTE* bytes, DWORD size) : array_(make(bytes, size)) {}

ByteArray::~ByteArray() {
    SafeArrayDestroy(array_);
}

SAFEARRAY* ByteArray::make(const BYTE* bytes, DWORD size) {
    SAFEARRAYBOUND bound{size, 0};
    SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
    if (array == nullptr) throwCode(ResultNoMemory);
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        SafeArrayDestroy(array);
        throwCode(ResultNoMemory);
    }
    if (size != 0) std::memcpy(data, bytes, size);
    SafeArrayUnaccessData(array);
    return array;
}

bool ByteArray::shrink(DWORD size) {
    SAFEARRAYBOUND bound{size, 0};
    return SUCCEEDED(SafeArrayRedim(array_, &bound));
}

void ByteArray::reset(const BYTE* bytes, DWORD size) {
    // Made before the old array goes, so a failure here leaves the object with an array it can
    // still destroy.
    SAFEARRAY* fresh = make(bytes, size);
    SafeArrayDestroy(array_);
    array_ = fresh;
}
