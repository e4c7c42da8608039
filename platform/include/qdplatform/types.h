// Basic Windows types with their Windows widths (LLP64): LONG and DWORD are 32-bit, handles and
// pointers 64-bit, wide characters UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE

// C linkage gives each function one unmangled symbol, so names declared with it cannot be
// overloaded. Default visibility keeps them exported even from a library built with hidden
// visibility.
#define QD_API extern "C" __attribute__((visibility("default")))

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using USHORT = std::uint16_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using SHORT = std::int16_t;
using CHAR = char;
using UCHAR = unsigned char;
using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using FLOAT = float;
using DOUBLE = double;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using WCHAR = char16_t;
using OLECHAR = char16_t;
using SIZE_T = std::size_t;
using UINT_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using INT_PTR = std::intptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = std::int32_t;
using LCID = DWORD;

using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
using LPLONG = LONG*;
using PLONG = LONG*;

using HANDLE = void*;
using HGLOBAL = HANDLE;
// Declared without a body: the tag only makes HINSTANCE a pointer type of its own, so passing an
// HWND in its place does not compile, while the void* handles mix freely.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HWND__;
using HWND = HWND__*;
using HINTERNET = void*;
using FARPROC = INT_PTR (*)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// All 64 bits set, so a test against null does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#define MAX_PATH 260

// The cast to WORD drops everything above 16 bits (0x12345 becomes 0x2345), so the result passes
// IS_INTRESOURCE. It is a number in pointer form and must not be dereferenced.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
// Also true for a null pointer, whose upper bits are zero as well.
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
// Holds only while LONG is 32 bits wide; the native 64-bit long of Linux would double the size.
static_assert(sizeof(RECT) == 16);

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
// 4 + 2 + 2 + 8 bytes, so there is no padding between the fields.
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           __builtin_memcmp(a.Data4, b.Data4, 8) == 0;
}
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
// IID and CLSID are aliases of GUID, so one comparison serves them all.
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

// HRESULTs
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// Going through uint32_t turns a code with the top bit set into a negative number: 0x80004005
// becomes -2147467259, which is what SUCCEEDED and FAILED test.
#define QD_HR(v) (static_cast<HRESULT>(static_cast<std::uint32_t>(v)))
#define S_OK QD_HR(0)
// Positive, so SUCCEEDED accepts it; only a comparison with S_OK tells the two apart.
#define S_FALSE QD_HR(1)
#define E_NOTIMPL QD_HR(0x80004001)
#define E_NOINTERFACE QD_HR(0x80004002)
#define E_POINTER QD_HR(0x80004003)
#define E_ABORT QD_HR(0x80004004)
#define E_FAIL QD_HR(0x80004005)
#define E_UNEXPECTED QD_HR(0x8000FFFF)
#define E_OUTOFMEMORY QD_HR(0x8007000E)
#define E_INVALIDARG QD_HR(0x80070057)
#define E_ACCESSDENIED QD_HR(0x80070005)
#define RPC_E_CHANGED_MODE QD_HR(0x80010106)
#define CO_E_NOTINITIALIZED QD_HR(0x800401F0)
#define CO_E_CLASSSTRING QD_HR(0x800401F3)
#define REGDB_E_CLASSNOTREG QD_HR(0x80040154)
#define CLASS_E_NOAGGREGATION QD_HR(0x80040110)
#define DISP_E_TYPEMISMATCH QD_HR(0x80020005)
#define DISP_E_OVERFLOW QD_HR(0x8002000A)
#define DISP_E_BADVARTYPE QD_HR(0x80020008)
#define DISP_E_BADINDEX QD_HR(0x8002000B)
#define DISP_E_ARRAYISLOCKED QD_HR(0x8002000D)
