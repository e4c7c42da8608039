// Kernel services: global memory, files, the current directory, code pages and pointer probes.
#pragma once

#include "qdplatform/types.h"

// ---- global memory ------------------------------------------------------------------------------
// A fixed block's handle is its data pointer; a movable block has an opaque handle and a lock
// count. GlobalSize is exactly the size asked for. A null, freed or foreign handle is refused
// (0 / NULL; GlobalFree gives the handle back), never touched.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080  // changing a block's kind is not offered: GlobalReAlloc refuses it
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

QD_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Keeps the contents up to the shorter size; the handle of a fixed block may change (the new one
// is returned). A locked movable block only shrinks in place unless GMEM_MOVEABLE is given. NULL on
// failure, the block unchanged.
QD_API HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
// NULL for a movable block of size 0.
QD_API LPVOID GlobalLock(HGLOBAL mem);
// Non-zero while the block is still locked, 0 once unlocked or on failure.
QD_API BOOL GlobalUnlock(HGLOBAL mem);
QD_API SIZE_T GlobalSize(HGLOBAL mem);
// NULL on success, the handle on failure.
QD_API HGLOBAL GlobalFree(HGLOBAL mem);

// ---- files --------------------------------------------------------------------------------------
// Regular files only: a directory, FIFO or device is refused at open and never waited on. Paths
// follow the platform's path policy (drive Z: is the root, network paths through the share table).
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;  // asynchronous I/O is not offered: a non-null OVERLAPPED fails the call
using LPOVERLAPPED = OVERLAPPED*;

QD_API HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// The name in the ANSI code page.
QD_API HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// At end of file: TRUE with 0 bytes.
QD_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
QD_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
// The low 32 bits of the size (the high ones through sizeHigh when given); INVALID_FILE_SIZE on failure.
QD_API DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
// The new position's low 32 bits (the high ones through distanceHigh when given);
// INVALID_SET_FILE_POINTER on failure, a position before the start included.
QD_API DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
QD_API BOOL CloseHandle(HANDLE object);

// ---- current directory --------------------------------------------------------------------------
// In Windows form ("Z:\tmp\x", a root keeps its backslash), ANSI code page. The length without the
// NUL on success; the size needed, NUL included, when the buffer is too small; 0 on failure.
QD_API DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
QD_API DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
QD_API BOOL SetCurrentDirectoryA(LPCSTR path);
QD_API BOOL SetCurrentDirectoryW(LPCWSTR path);

// ---- code pages ---------------------------------------------------------------------------------
// The ANSI code page is Windows-1252 (every byte maps; to it, a character without a byte becomes
// the default character, no best fit). UTF-8 input that is not well-formed gives U+FFFD, or fails
// with MB_ERR_INVALID_CHARS. An output size of 0 asks for the size; a length of -1 takes the
// string with its NUL. 0 on failure: unknown code page or flags, null pointers, a small buffer.
using LPBOOL = BOOL*;
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001u
#define MB_COMPOSITE 0x00000002u
#define MB_USEGLYPHCHARS 0x00000004u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_DISCARDNS 0x00000010u
#define WC_SEPCHARS 0x00000020u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define WC_COMPOSITECHECK 0x00000200u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

QD_API UINT GetACP();
QD_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR target,
                               int targetLength);
// For UTF-8, defaultChar and usedDefault must be null.
QD_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR target,
                               int targetLength, LPCSTR defaultChar, LPBOOL usedDefault);

// ---- pointer probes -----------------------------------------------------------------------------
// Non-zero when some byte of the range cannot be read (written). The answer comes from the
// process's mapping table: the memory is never touched, so a probe neither faults nor changes it.
// An empty range is good; a null pointer with a non-empty range is bad.
QD_API BOOL IsBadReadPtr(const void* p, UINT_PTR bytes);
QD_API BOOL IsBadWritePtr(LPVOID p, UINT_PTR bytes);
