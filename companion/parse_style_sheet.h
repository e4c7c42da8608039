// The module's entry with ordinal 5: a stylesheet's text to a global-memory block of style records.
#pragma once

#include "qdplatform/windows.h"

// Status values of ParseStyleSheet.
constexpr WORD kStyleSheetOk = 0;
constexpr WORD kStyleSheetNoMemory = 3;
constexpr WORD kStyleSheetBadArgument = 9;

// reserved0 (0), reservedMinusOne (-1) and reserved (0) are not used; text is NUL-terminated and
// textBytesPlusOne, when given, counts its bytes plus the NUL (read, never written). On success
// *block is a movable GlobalAlloc block that the caller frees; otherwise it is NULL. CSS recovers
// from every error, so any text parses: broken parts only give fewer records.
QD_API WORD ParseStyleSheet(INT reserved0, INT reservedMinusOne, const char* text, HGLOBAL* block,
                            void* reserved, DWORD* textBytesPlusOne);
using ParseStyleSheetFunction = WORD (*)(INT, INT, const char*, HGLOBAL*, void*, DWORD*);
