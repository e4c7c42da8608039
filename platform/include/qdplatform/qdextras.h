// What this platform offers beyond the Windows services: module registration, the share table for
// network paths, failure injection and counters for tests. All names carry the qd prefix.
#pragma once

#include "qdplatform/types.h"

// ---- failure injection --------------------------------------------------------------------------
// qdFailAfter(point, n): the n-th call from now (1 = the next one) at that point fails, once.
// qdFailAlways(point, on): every call at that point fails while on. qdFailReset(): all off.
enum QdFailPoint : int {
    QD_FAIL_GLOBAL_ALLOC,
    QD_FAIL_GLOBAL_LOCK,
    QD_FAIL_GLOBAL_REALLOC,
    QD_FAIL_READ_FILE_SHORT,
    QD_FAIL_CLSID_FROM_PROGID,
    QD_FAIL_CO_CREATE_INSTANCE,
    QD_FAIL_LOAD_LIBRARY,
    QD_FAIL_INTERNET_READ,
    QD_FAIL_MODULE_ALLOC,  // the n-th operator new of a module that asks (see qdModuleAllocShouldFail)
    QD_FAIL_HEAP_ALLOC,    // the n-th plain-heap buffer a module takes through qdHeapAlloc
    QD_FAIL_DOM_CREATE,    // the DOM's node factories (createElement, createTextNode, ...)
    QD_FAIL_SAFEARRAY_CREATE,
    QD_FAIL_UTF8_TO_WIDE,  // MultiByteToWideChar from UTF-8 (the DTD reader's fallback to ANSI)
    QD_FAIL_POINT_COUNT
};
QD_API void qdFailAfter(QdFailPoint point, int n);
QD_API void qdFailAlways(QdFailPoint point, BOOL on);
QD_API void qdFailReset();
// Consumes one call at the point: true when this call is to fail.
QD_API BOOL qdShouldFail(QdFailPoint point);

// ---- counters -----------------------------------------------------------------------------------
enum QdCounter : int {
    QD_COUNT_DOM_SIBLING_STEPS,  // steps along a sibling chain inside node lists
    QD_COUNT_DOM_NODES_WRAPPED,  // COM objects made for DOM nodes
    QD_COUNT_SEND_MESSAGE,       // SendMessageA calls that reached a window procedure
    QD_COUNT_INTERNET_OPEN_URL,  // transfers that reached the network layer (InternetOpenUrlW, DOM fetches)
    QD_COUNT_GLOBAL_BLOCKS,      // global-memory blocks made by GlobalAlloc and not yet freed
    QD_COUNT_COUNTER_COUNT
};
QD_API LONGLONG qdCounterGet(QdCounter counter);
QD_API void qdCounterReset(QdCounter counter);
QD_API void qdCounterAdd(QdCounter counter, LONGLONG n);

// ---- plain heap ---------------------------------------------------------------------------------
// malloc and free with the QD_FAIL_HEAP_ALLOC injection point in front.
QD_API void* qdHeapAlloc(SIZE_T bytes);
QD_API void qdHeapFree(void* p);

// ---- kernel extras ------------------------------------------------------------------------------
// The share table through which network paths are found: qdShareAdd(u"\\\\server\\share", "/srv/x")
// makes \\server\share\rest name /srv/x/rest (a relative folder is taken from the current
// directory). FALSE when serverShare is not of that form or an argument is missing. Names keep their case.
QD_API BOOL qdShareAdd(LPCWSTR serverShare, const char* linuxFolder);
QD_API void qdShareClear();

// ---- module extras ------------------------------------------------------------------------------
// A module's ordinal table entry; ordinal 0 ends a table.
struct QdOrdinalEntry {
    WORD ordinal;
    FARPROC proc;
};
// Made by QD_MODULE (module.h) at the module's static initialisation: `registration` is an object
// inside the module (its load base becomes the HMODULE), the table is copied. The entry function is
// called by LoadLibraryA and FreeLibrary. Unregistered by the same object when the module unloads.
QD_API void qdRegisterModule(const void* registration, BOOL(WINAPI* dllMain)(HINSTANCE, DWORD, LPVOID),
                             const QdOrdinalEntry* ordinals, SIZE_T count);
QD_API void qdUnregisterModule(const void* registration);
// The references LoadLibraryA holds on a module (0 when it is not loaded through it).
QD_API LONG qdModuleReferenceCount(HMODULE module);

// ---- runtime extras -----------------------------------------------------------------------------
// The process's own operator new and delete, for the operators a module defines through
// qdplatform/module_new.h: NULL when there is no memory (no handler of the module involved).
// alignment 0 means the default; array chooses the new[] / delete[] family.
QD_API void* qdProcessNew(SIZE_T size, SIZE_T alignment, BOOL array);
QD_API void qdProcessDelete(void* p, SIZE_T alignment, BOOL array);

// ---- user extras --------------------------------------------------------------------------------
// A window with the given procedure and GWLP_USERDATA value; NULL for a null procedure. Window
// handles are never reused, so a destroyed window's handle stays invalid.
QD_API HWND qdCreateWindow(LRESULT (*windowProcedure)(HWND, UINT, WPARAM, LPARAM), LONG_PTR userData);

// ---- COM extras ---------------------------------------------------------------------------------
// The calling thread's apartment: how many CoInitialize / CoInitializeEx calls are not yet balanced
// by CoUninitialize, and which kind of apartment it is (NONE at count 0).
enum QdApartment : int { QD_APARTMENT_NONE, QD_APARTMENT_STA, QD_APARTMENT_MTA };
QD_API LONG qdComInitCount();
QD_API QdApartment qdComApartment();
// The class table behind CLSIDFromProgID and CoCreateInstance. create makes a new object and
// answers riid from it (QueryInterface rules). ProgIDs compare without regard to ASCII case; a
// second registration of a ProgID or CLSID replaces the first. E_INVALIDARG for missing arguments.
QD_API HRESULT qdRegisterClass(LPCOLESTR progId, REFCLSID clsid, HRESULT (*create)(REFIID riid, void** ppv));
// S_FALSE when no class had that CLSID.
QD_API HRESULT qdUnregisterClass(REFCLSID clsid);

// ---- DOM extras ---------------------------------------------------------------------------------
// A new, empty XML DOM document (the class "Msxml2.DOMDocument"), asked for by interface, without
// going through the class table or needing an apartment.
QD_API HRESULT qdCreateDomDocument(REFIID riid, void** ppv);

// The time that the reads of one load's external DTD subsets and entities may take together, in
// milliseconds; 0 restores the default of 30 s. For tests that need the limit reached quickly.
QD_API void qdDomSetFetchTime(DWORD milliseconds);

// ---- internet extras ----------------------------------------------------------------------------
// Time-outs of transfers, in seconds: connecting, a stall (less than 1 byte/s for that long) and the
// whole transfer. 0 keeps a value's default (30, 30 and 300). For tests that need quick failures.
QD_API void qdInternetSetTimeouts(DWORD connectSeconds, DWORD stallSeconds, DWORD totalSeconds);
