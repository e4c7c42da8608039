// The host's parameter record for import and export. It crosses the boundary to the host, so the
// layout is fixed byte for byte; the reserved ranges belong to the host and pass through untouched.
#pragma once

#include <cstddef>

#include "qdplatform/windows.h"

#pragma pack(push, 1)
struct FilterParams {
    BYTE reserved00[20];
    LONG pageWidth;  // twentieths of a point
    LONG pageHeight;
    SHORT marginLeft;
    SHORT marginTop;
    SHORT marginRight;
    SHORT marginBottom;
    BYTE reserved24[158];
    DWORD importFlags;  // in/out, see the ImportFlag constants
    BYTE reservedC6[12];
    const WCHAR* sourcePath;   // path or URL of the document, NUL-terminated
    IUnknown* hostDocument;    // borrowed
    IUnknown* secondPassNode;  // borrowed
    DWORD byteCount;           // length of a byte source; a cap on global and file sources when not 0
    BYTE reservedEE[8];
    HGLOBAL stylesheetLocation;  // in/out
    BYTE reservedFE[6];
    HWND hostWindow;  // answers the measuring message; none means tables are not measured
    BYTE reserved10C[38];
    const WCHAR* cssModuleFolder;  // second folder to look for the companion CSS module in
    BYTE reserved13A[200];
};
#pragma pack(pop)

static_assert(sizeof(FilterParams) == 514);
static_assert(offsetof(FilterParams, reserved00) == 0x00);
static_assert(offsetof(FilterParams, pageWidth) == 0x14);
static_assert(offsetof(FilterParams, pageHeight) == 0x18);
static_assert(offsetof(FilterParams, marginLeft) == 0x1C);
static_assert(offsetof(FilterParams, marginTop) == 0x1E);
static_assert(offsetof(FilterParams, marginRight) == 0x20);
static_assert(offsetof(FilterParams, marginBottom) == 0x22);
static_assert(offsetof(FilterParams, reserved24) == 0x24);
static_assert(offsetof(FilterParams, importFlags) == 0xC2);
static_assert(offsetof(FilterParams, reservedC6) == 0xC6);
static_assert(offsetof(FilterParams, sourcePath) == 0xD2);
static_assert(offsetof(FilterParams, hostDocument) == 0xDA);
static_assert(offsetof(FilterParams, secondPassNode) == 0xE2);
static_assert(offsetof(FilterParams, byteCount) == 0xEA);
static_assert(offsetof(FilterParams, reservedEE) == 0xEE);
static_assert(offsetof(FilterParams, stylesheetLocation) == 0xF6);
static_assert(offsetof(FilterParams, reservedFE) == 0xFE);
static_assert(offsetof(FilterParams, hostWindow) == 0x104);
static_assert(offsetof(FilterParams, reserved10C) == 0x10C);
static_assert(offsetof(FilterParams, cssModuleFolder) == 0x132);
static_assert(offsetof(FilterParams, reserved13A) == 0x13A);

// Bits of importFlags.
// Host: make links of the "href" attributes of inline elements.
inline constexpr DWORD ImportFlagMakeLinks = 0x400;
// Filter: a stylesheet location was stored in stylesheetLocation.
inline constexpr DWORD ImportFlagStylesheetStored = 0x2000;
// Host: do not set ImportFlagStylesheetStored (the location is still stored).
inline constexpr DWORD ImportFlagNoStoredFlag = 0x8000;
