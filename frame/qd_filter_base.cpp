/*
 * Reduces a global block or a file to a byte pointer and a length, which the derived class's
 * importBuffer or exportBuffer turns into the result. The helpers report trouble by throwing a
 * result code; exportDocument catches it, while the import routes let it pass to their caller. On
 * import the length goes in as the bytes available and comes back as importBuffer leaves it.
 */
#include "frame/qd_filter_base.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "frame/exception_boundary.h"
#include "frame/free_guard.h"
#include "frame/global_lock.h"
#include "frame/seh.h"
#include "frame/throw_code.h"

namespace {

// Bytes from the file's current position to its end. Sizes and positions are 32-bit: a file whose size does
// not fit is refused rather than read short.
DWORD remainingFileBytes(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE) throwCode(ResultFileError);
    DWORD sizeHigh = 0;
    DWORD size = GetFileSize(file, &sizeHigh);
    // A file of 4 GB or more has a non-zero high half. INVALID_FILE_SIZE is 0xFFFFFFFF, so a file
    // of exactly that length is refused along with real errors.
    if (size == INVALID_FILE_SIZE || sizeHigh != 0) throwCode(ResultFileError);
    // Moving by 0 only reads the position. Since it must lie before the end, the result is at
    // least 1: size 100 at position 40 gives 60.
    DWORD position = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    if (position == INVALID_SET_FILE_POINTER || position >= size) throwCode(ResultFileError);
    return size - position;
}

// Reads exactly `count` bytes; the file position stays after the bytes read.
void readExactly(HANDLE file, BYTE* buffer, DWORD count) {
    DWORD got = 0;
    // ReadFile also succeeds when it meets the end of the file early, so the number of bytes read
    // is checked too.
    if (!ReadFile(file, buffer, count, &got, nullptr) || got != count) throwCode(ResultNoSource);
}

// The byte-count cap of the caller's record: 0 means none.
DWORD byteCountCap(const FilterParams* params) {
    return params ? params->byteCount : 0;
}

// GlobalSize gives the allocated size, which can be larger than the size once asked for. A size
// beyond 32 bits is clamped here, not refused as it is for files.
DWORD globalBlockSize(HGLOBAL block) {
    SIZE_T size = GlobalSize(block);
    if (size == 0) throwCode(ResultNoSource);
    return static_cast<DWORD>(std::min<SIZE_T>(size, std::numeric_limits<DWORD>::max()));
}

}  // namespace

QdFilterBase::QdFilterBase() {
    // The runtime keeps a translator for each thread, so this covers only the thread that builds
    // the filter.
    previousTranslator = _set_se_translator(translateStructuredException);
}

QdFilterBase::~QdFilterBase() {
    _set_se_translator(previousTranslator);
}

bool QdFilterBase::resultPointerUsable(HGLOBAL* result) {
    return !IsBadReadPtr(result, sizeof(HGLOBAL)) && !IsBadWritePtr(result, sizeof(HGLOBAL));
}

void QdFilterBase::keepParams(const FilterParams* params) {
    // Without a record nothing of an earlier call's record may be used again.
    if (params)
        std::memcpy(&keptParams, params, sizeof keptParams);
    else
        keptParams = FilterParams{};
}

FilterResult QdFilterBase::exportDocument(HGLOBAL source, HANDLE file, HGLOBAL* result, FilterParams* params,
                                          DWORD* used) {
    // This check comes before the try block because every later failure writes null through the
    // pointer. A global block wins over a file handle when both are given.
    if (!resultPointerUsable(result)) return ResultFailed;
    FilterResult code;
    try {
        keepParams(params);
        if (source)
            code = exportGlobal(source, result, params, used);
        else if (file != INVALID_HANDLE_VALUE)
            code = exportFile(file, result, params, used);
        else
            throwCode(ResultNoSource);
    } catch (...) {
        code = currentExceptionResult();
    }
    if (code != ResultOk) *result = nullptr;
    return code;
}

FilterResult QdFilterBase::importGlobal(HGLOBAL xml, HGLOBAL* result, FilterParams* params, DWORD* count) {
    DWORD size = globalBlockSize(xml);
    DWORD cap = byteCountCap(params);
    // The cap can only shorten: a block of 4096 bytes with a cap of 1000 gives 1000, while a cap
    // of 0 or 5000 leaves 4096.
    if (cap != 0 && cap < size) size = cap;
    GlobalLockGuard lock(xml);
    if (!lock.bytes()) throwCode(ResultNoMemory);
    FilterResult code = importBuffer(lock.bytes(), result, params, &size, true);
    *count = size;
    return code;
}

FilterResult QdFilterBase::exportGlobal(HGLOBAL source, HGLOBAL* result, FilterParams* params, DWORD* used) {
    DWORD size = globalBlockSize(source);
    FilterResult code;
    {
        // The inner scope ends the lock before GlobalFree below; otherwise the guard would unlock
        // a handle already freed. Once exportBuffer returns, whatever its code, the source block
        // is used up and the caller must not touch it again.
        GlobalLockGuard lock(source);
        if (!lock.bytes()) throwCode(ResultNoMemory);
        if (used) *used = size;
        code = exportBuffer(lock.bytes(), result, params, used);
    }
    GlobalFree(source);
    return code;
}

FilterResult QdFilterBase::importFile(HANDLE file, HGLOBAL* result, FilterParams* params, DWORD* count) {
    DWORD n = remainingFileBytes(file);
    DWORD cap = byteCountCap(params);
    // The cap also limits how far the file is read: 1000 bytes at position 200 with a cap of 500
    // leave the position at 700, not at the end.
    if (cap != 0 && cap < n) n = cap;
    FreeGuard buffer(qdHeapAlloc(n));
    if (!buffer) throwCode(ResultNoSource);
    readExactly(file, buffer.bytes(), n);
    FilterResult code = importBuffer(buffer.bytes(), result, params, &n, true);
    *count = n;
    return code;
}

FilterResult QdFilterBase::exportFile(HANDLE file, HGLOBAL* result, FilterParams* params, DWORD* used) {
    DWORD n = remainingFileBytes(file);
    FreeGuard buffer(qdHeapAlloc(n));
    if (!buffer) throwCode(ResultNoSource);
    readExactly(file, buffer.bytes(), n);
    if (used) *used = n;
    return exportBuffer(buffer.bytes(), result, params, used);
}

bool QdFilterBase::getInfoFlag() {
    return true;
}

void QdFilterBase::getFilterInfo(FilterInfo* info) {
    // Only the size field is probed at first, since the length of the caller's record is not known
    // until it is read.
    if (!info || IsBadReadPtr(info, sizeof info->infoSize)) return;
    // The caller's size decides how much is filled in: 16 gives the fields up to infoFlag, and 100
    // is cut to 56, leaving the bytes beyond untouched.
    DWORD size = std::min<DWORD>(info->infoSize, sizeof(FilterInfo));
    filterInfo.infoSize = size;
    // A record under 4 bytes cannot hold even its size field, so nothing is written to it.
    if (size < sizeof info->infoSize || IsBadWritePtr(info, size)) return;
    LONG valueA = 0;
    LONG valueB = 0;
    getInfoValues(valueA, valueB);
    filterInfo.infoValueA = valueA;
    filterInfo.infoValueB = valueB;
    filterInfo.infoFlag = getInfoFlag() ? 1 : 0;
    filterInfo.infoWordC = getInfoWordC();
    filterInfo.infoWordA = getInfoWordA();
    filterInfo.infoWordB = getInfoWordB();
    filterInfo.infoWordD = getInfoWordD();
    std::memcpy(info, &filterInfo, size);
}
