// SAFEARRAY: a descriptor with its bounds, the element type kept in front of it, and one zeroed
// data block. Arrays of strings, interfaces and variants release their elements when destroyed
// or cut.
#include <cstdlib>
#include <cstring>

#include "kernel/large_block.h"
#include "qdplatform/com.h"
#include "qdplatform/qdextras.h"

namespace {

// The element type sits in the four bytes just before the descriptor, the size of a mapped data
// block (0 for one from the heap) in the first eight; the prefix keeps the descriptor 8-byte aligned.
constexpr std::size_t kPrefix = 16;
constexpr ULONG kMaxLocks = 0xFFFF;
// Large enough for any real use, small enough that sizes never overflow.
constexpr std::uint64_t kMaxDataBytes = 0x7FFFFFFFu;

// Byte size of an element type and the FADF_ flag by which releaseElements and copyElements decide
// who owns what; 0 means plain bytes.
struct ElementKind {
    ULONG size;
    USHORT features;
};

// Types an array cannot hold, such as VT_EMPTY and VT_NULL, return false and leave kind unset;
// create then returns null.
bool elementKind(VARTYPE vt, ElementKind& kind) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            kind = {1, 0};
            return true;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            kind = {2, 0};
            return true;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            kind = {4, 0};
            return true;
        case VT_R8:
        case VT_I8:
        case VT_UI8:
            kind = {8, 0};
            return true;
        case VT_BSTR:
            kind = {sizeof(BSTR), FADF_BSTR};
            return true;
        case VT_UNKNOWN:
            kind = {sizeof(IUnknown*), FADF_UNKNOWN};
            return true;
        case VT_DISPATCH:
            kind = {sizeof(IDispatch*), FADF_DISPATCH};
            return true;
        case VT_VARIANT:
            kind = {sizeof(VARIANT), FADF_VARIANT};
            return true;
        default:
            return false;
    }
}

// Start of the calloc block that contains the descriptor. This pointer, not the descriptor, is
// what must go to free.
char* blockOf(SAFEARRAY* array) {
    return reinterpret_cast<char*>(array) - kPrefix;
}

// Nonzero means that pvData came from mapLargeBlock and must go back through unmapLargeBlock.
std::size_t mappedBytes(SAFEARRAY* array) {
    std::size_t mapped;
    std::memcpy(&mapped, blockOf(array), sizeof mapped);
    return mapped;
}

// Must be kept in step with pvData: code that replaces the block also records how it was obtained,
// or releaseData would hand it to the wrong allocator.
void setMappedBytes(SAFEARRAY* array, std::size_t mapped) {
    std::memcpy(blockOf(array), &mapped, sizeof mapped);
}

// A zeroed data block for the array, never a null one so that an empty array can still be accessed.
// Megabytes of bytes handed to a parser are mapped: they are written once and read once.
void* allocateData(SAFEARRAY* array, std::size_t bytes) {
    // Stays 0 for a heap block, the mark releaseData goes by. Zeroed memory matters to callers
    // too: it reads as null strings, null interfaces and VT_EMPTY variants, so a new array can be
    // destroyed at once.
    std::size_t mapped = 0;
    void* data =
        qd::mapsLargeBlock(bytes) ? qd::mapLargeBlock(bytes, mapped) : std::calloc(bytes == 0 ? 1 : bytes, 1);
    setMappedBytes(array, mapped);
    return data;
}

// Frees the block only; elements that own something must be released first. The reset leaves a
// null heap block, for which free does nothing.
void releaseData(SAFEARRAY* array) {
    const std::size_t mapped = mappedBytes(array);
    if (mapped != 0)
        qd::unmapLargeBlock(array->pvData, mapped);
    else
        std::free(array->pvData);
    array->pvData = nullptr;
    setMappedBytes(array, 0);
}

VARTYPE storedVartype(const SAFEARRAY* array) {
    VARTYPE vt;
    std::memcpy(&vt, reinterpret_cast<const char*>(array) - sizeof(std::uint32_t), sizeof vt);
    return vt;
}

std::uint64_t elementCount(const SAFEARRAY* array) {
    std::uint64_t count = 1;
    for (USHORT i = 0; i < array->cDims; ++i) count *= array->rgsabound[i].cElements;
    return count;
}

// Elements count of all dimensions but the rightmost one, which Redim changes.
std::uint64_t innerCount(const SAFEARRAY* array) {
    // Bounds are stored in reverse, so index 0 is the rightmost dimension and the loop starts at
    // 1. A one-dimensional array gives 1.
    std::uint64_t count = 1;
    for (USHORT i = 1; i < array->cDims; ++i) count *= array->rgsabound[i].cElements;
    return count;
}

bool dataBytes(std::uint64_t count, ULONG elementSize, std::size_t& bytes) {
    // Dividing keeps the test itself from overflowing. For 8-byte elements and a count of
    // 268435456, 2147483647 / 268435456 is 7, and 8 > 7 rejects the 2^31 bytes. A zero count skips
    // the division and gives 0 bytes.
    if (count != 0 && elementSize > kMaxDataBytes / count) return false;
    bytes = static_cast<std::size_t>(count * elementSize);
    return true;
}

// Releases what elements first to last - 1 own, then zeroes them so that no stale pointer remains.
// Plain types are just zeroed.
void releaseElements(SAFEARRAY* array, std::uint64_t first, std::uint64_t last) {
    char* data = static_cast<char*>(array->pvData);
    for (std::uint64_t i = first; i < last; ++i) {
        char* element = data + i * array->cbElements;
        if (array->fFeatures & FADF_BSTR) {
            BSTR s;
            std::memcpy(&s, element, sizeof s);
            SysFreeString(s);
        } else if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            IUnknown* unknown;
            std::memcpy(&unknown, element, sizeof unknown);
            if (unknown != nullptr) unknown->Release();
        } else if (array->fFeatures & FADF_VARIANT) {
            VariantClear(reinterpret_cast<VARIANT*>(element));
        }
        std::memset(element, 0, array->cbElements);
    }
}

// The descriptor alone, bounds copied, no data.
SAFEARRAY* allocateDescriptor(VARTYPE vt, UINT dims) {
    // SAFEARRAY already declares one bound, hence dims - 1 extra ones; dims must be at least 1 or
    // the subtraction wraps.
    std::size_t bytes = kPrefix + sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
    // calloc leaves cLocks at 0 and pvData null. Features, element size, bounds and data are left
    // to the caller.
    char* block = static_cast<char*>(std::calloc(bytes, 1));
    if (block == nullptr) return nullptr;
    std::memcpy(block + kPrefix - sizeof(std::uint32_t), &vt, sizeof vt);
    SAFEARRAY* array = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
    array->cDims = static_cast<USHORT>(dims);
    return array;
}

SAFEARRAY* create(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
    ElementKind kind;
    if (dims == 0 || dims > 0xFFFF || bounds == nullptr || !elementKind(vt, kind)) return nullptr;
    if (qdShouldFail(QD_FAIL_SAFEARRAY_CREATE)) return nullptr;
    std::uint64_t count = 1;
    std::size_t bytes = 0;
    for (UINT i = 0; i < dims; ++i) {
        // Checking after each dimension keeps count at 2^31 - 1 or less, so the next product with
        // a 32-bit cElements fits in 64 bits. The last pass leaves the total size in bytes.
        count *= bounds[i].cElements;
        if (!dataBytes(count, kind.size, bytes)) return nullptr;
    }
    SAFEARRAY* array = allocateDescriptor(vt, dims);
    if (array == nullptr) return nullptr;
    array->fFeatures = static_cast<USHORT>(FADF_HAVEVARTYPE | kind.features);
    array->cbElements = kind.size;
    // Bounds arrive leftmost first and are stored rightmost first: with dims 2, bounds[0] goes to
    // rgsabound[1] and bounds[1] to rgsabound[0].
    for (UINT i = 0; i < dims; ++i) array->rgsabound[dims - 1 - i] = bounds[i];
    array->pvData = allocateData(array, bytes);
    if (array->pvData == nullptr) {
        std::free(blockOf(array));
        return nullptr;
    }
    return array;
}

// Deep copy into a zeroed target. After a failure part-way the elements not reached are still
// zero, so the caller can destroy the target normally and only finished copies are released.
HRESULT copyElements(const SAFEARRAY* from, SAFEARRAY* to, std::uint64_t count) {
    const char* source = static_cast<const char*>(from->pvData);
    char* target = static_cast<char*>(to->pvData);
    if (from->fFeatures & FADF_BSTR) {
        for (std::uint64_t i = 0; i < count; ++i) {
            BSTR s;
            std::memcpy(&s, source + i * sizeof s, sizeof s);
            // The length is taken in bytes, so embedded nulls and an odd last byte survive. A null
            // string stays null.
            BSTR copy = s == nullptr
                            ? nullptr
                            : SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
            if (s != nullptr && copy == nullptr) return E_OUTOFMEMORY;
            std::memcpy(target + i * sizeof copy, &copy, sizeof copy);
        }
    } else if (from->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        std::memcpy(target, source, count * from->cbElements);
        for (std::uint64_t i = 0; i < count; ++i) {
            IUnknown* unknown;
            std::memcpy(&unknown, source + i * sizeof unknown, sizeof unknown);
            if (unknown != nullptr) unknown->AddRef();
        }
    } else if (from->fFeatures & FADF_VARIANT) {
        for (std::uint64_t i = 0; i < count; ++i) {
            HRESULT hr = VariantCopy(reinterpret_cast<VARIANT*>(target) + i,
                                     reinterpret_cast<const VARIANT*>(source) + i);
            if (FAILED(hr)) return hr;
        }
    } else {
        std::memcpy(target, source, count * from->cbElements);
    }
    return S_OK;
}

}  // namespace

QD_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
    return create(vt, dims, bounds);
}

QD_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
    SAFEARRAYBOUND bound{elements, lowerBound};
    return create(vt, 1, &bound);
}

QD_API HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array == nullptr) return E_INVALIDARG;
    // Tested before anything is released, so a locked array stays whole and the call can be
    // repeated after the unlock.
    if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
    if (array->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT))
        releaseElements(array, 0, elementCount(array));
    releaseData(array);
    std::free(blockOf(array));
    return S_OK;
}

QD_API HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
    if (array == nullptr || copy == nullptr) return E_INVALIDARG;
    *copy = nullptr;
    std::uint64_t count = elementCount(array);
    std::size_t bytes = 0;
    if (!dataBytes(count, array->cbElements, bytes)) return E_OUTOFMEMORY;
    if (qdShouldFail(QD_FAIL_SAFEARRAY_CREATE)) return E_OUTOFMEMORY;
    SAFEARRAY* result = allocateDescriptor(storedVartype(array), array->cDims);
    if (result == nullptr) return E_OUTOFMEMORY;
    result->fFeatures = array->fFeatures;
    result->cbElements = array->cbElements;
    std::memcpy(result->rgsabound, array->rgsabound, array->cDims * sizeof(SAFEARRAYBOUND));
    result->pvData = allocateData(result, bytes);
    HRESULT hr = result->pvData == nullptr ? E_OUTOFMEMORY : copyElements(array, result, count);
    // With data present, SafeArrayDestroy also releases the copies made so far. Without it only
    // the descriptor exists, and a walk over the elements would go through a null pvData.
    if (FAILED(hr)) {
        if (result->pvData != nullptr)
            SafeArrayDestroy(result);
        else
            std::free(blockOf(result));
        return hr;
    }
    *copy = result;
    return S_OK;
}

QD_API HRESULT SafeArrayLock(SAFEARRAY* array) {
    if (array == nullptr) return E_INVALIDARG;
    if (array->cLocks >= kMaxLocks) return E_UNEXPECTED;
    ++array->cLocks;
    return S_OK;
}

QD_API HRESULT SafeArrayUnlock(SAFEARRAY* array) {
    if (array == nullptr) return E_INVALIDARG;
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

QD_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (array == nullptr || data == nullptr) return E_INVALIDARG;
    // Success leaves the array locked, so SafeArrayRedim and SafeArrayDestroy refuse until
    // SafeArrayUnaccessData. That keeps the returned pointer valid.
    HRESULT hr = SafeArrayLock(array);
    *data = SUCCEEDED(hr) ? array->pvData : nullptr;
    return hr;
}

QD_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    return SafeArrayUnlock(array);
}

// Changes the rightmost dimension only, so kept elements stay at their offsets from the front of
// the block: a 3 by 4 array cut to 3 by 2 goes from 12 elements to 6 and drops numbers 6 to 11. A
// failed call leaves the array as it was.
QD_API HRESULT SafeArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* bound) {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
    std::uint64_t inner = innerCount(array);
    std::uint64_t oldCount = inner * array->rgsabound[0].cElements;
    std::uint64_t newCount = inner * bound->cElements;
    std::size_t newBytes = 0;
    if (!dataBytes(newCount, array->cbElements, newBytes)) return E_OUTOFMEMORY;
    const std::size_t oldBytes = static_cast<std::size_t>(oldCount * array->cbElements);
    // realloc works only on heap blocks, so growth from or into a mapping takes a new block. A
    // mapped array that was cut may grow to a size below the mapping threshold, hence the separate
    // test for the new block.
    if (newCount > oldCount && (mappedBytes(array) != 0 || qd::mapsLargeBlock(newBytes))) {
        std::size_t mapped = 0;
        const bool map = qd::mapsLargeBlock(newBytes);
        void* grown = map ? qd::mapLargeBlock(newBytes, mapped) : std::calloc(newBytes, 1);
        if (grown == nullptr) return E_OUTOFMEMORY;
        std::memcpy(grown, array->pvData, oldBytes);
        // The copied bytes carry ownership of the elements with them, so only the old block goes.
        // setMappedBytes must come after this, because releaseData resets the recorded size to 0.
        releaseData(array);
        array->pvData = grown;
        setMappedBytes(array, mapped);
    } else if (newCount > oldCount) {
        void* grown = std::realloc(array->pvData, newBytes);
        if (grown == nullptr) return E_OUTOFMEMORY;
        // realloc leaves the added bytes undefined, but new elements must read as zero, null or
        // VT_EMPTY.
        std::memset(static_cast<char*>(grown) + oldBytes, 0, newBytes - oldBytes);
        array->pvData = grown;
    } else if (newCount < oldCount) {
        releaseElements(array, newCount, oldCount);
        // A mapped block keeps its mapping; a failed shrink keeps the larger block, which is still valid.
        if (mappedBytes(array) == 0) {
            // One byte is requested when no elements remain, so that realloc does not act as free
            // and pvData stays usable.
            if (void* shrunk = std::realloc(array->pvData, newBytes == 0 ? 1 : newBytes))
                array->pvData = shrunk;
        }
    }
    array->rgsabound[0] = *bound;
    return S_OK;
}

QD_API UINT SafeArrayGetDim(SAFEARRAY* array) {
    return array == nullptr ? 0 : array->cDims;
}

QD_API UINT SafeArrayGetElemsize(SAFEARRAY* array) {
    return array == nullptr ? 0 : array->cbElements;
}

QD_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lower) {
    if (array == nullptr || lower == nullptr) return E_INVALIDARG;
    if (dim == 0 || dim > array->cDims) return DISP_E_BADINDEX;
    *lower = array->rgsabound[array->cDims - dim].lLbound;
    return S_OK;
}

QD_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* upper) {
    if (array == nullptr || upper == nullptr) return E_INVALIDARG;
    if (dim == 0 || dim > array->cDims) return DISP_E_BADINDEX;
    // The upper bound is inclusive: lower bound 1 with 5 elements gives 5, and an empty dimension
    // gives one less than its lower bound.
    const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - dim];
    *upper = static_cast<LONG>(static_cast<std::int64_t>(bound.lLbound) + bound.cElements - 1);
    return S_OK;
}

QD_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
    if (array == nullptr || vt == nullptr) return E_INVALIDARG;
    if (array->fFeatures & FADF_HAVEVARTYPE) {
        *vt = storedVartype(array);
        return S_OK;
    }
    return E_INVALIDARG;
}
