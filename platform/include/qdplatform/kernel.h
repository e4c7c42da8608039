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
