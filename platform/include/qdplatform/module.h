// Modules: loading, entry points by name and by ordinal, the module file name, and the registration
// through which a module gives the loader its entry function and its ordinal table.
#pragma once

#include "qdplatform/types.h"
#include "qdplatform/qdextras.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// The module entry function every module may define: BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID).
using PDLLMAIN = BOOL(WINAPI*)(HINSTANCE instance, DWORD reason, LPVOID reserved);

// NULL for a file that does not exist or cannot be loaded, or when the entry function refuses the
// attach. Loading a module that is already loaded counts one more reference.
QD_API HMODULE LoadLibraryA(LPCSTR fileName);
QD_API HMODULE LoadLibraryW(LPCWSTR fileName);
// The last reference calls the entry function with DLL_PROCESS_DETACH, then unloads the module.
QD_API BOOL FreeLibrary(HMODULE module);
// procName is a name, or an ordinal made with MAKEINTRESOURCEA.
QD_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// The module's path in Windows form ("Z:\...\libqdxml.so"); NULL names the program. Returns the
// length without the NUL; a path that does not fit is cut, NUL-terminated, and nSize is returned.
QD_API DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD nSize);

namespace qd {

// The namespace-scope object QD_MODULE makes: registers the module under its load base while the
// module's static initialisers run, and withdraws the registration when the module is unloaded.
class __attribute__((visibility("hidden"))) ModuleRegistration {
  public:
    ModuleRegistration(PDLLMAIN dllMain, const QdOrdinalEntry* ordinals, SIZE_T count) noexcept {
        qdRegisterModule(this, dllMain, ordinals, count);
    }
    ~ModuleRegistration() { qdUnregisterModule(this); }
    ModuleRegistration(const ModuleRegistration&) = delete;
    ModuleRegistration& operator=(const ModuleRegistration&) = delete;
};

// FARPROC to and from the entry's real type (through void (*)(), the one function type that casts
// to any other without a warning).
template <class Function>
Function procAs(FARPROC proc) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}
template <class Function>
FARPROC procFrom(Function* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

}  // namespace qd

// One entry of a module's ordinal table: QD_ORDINAL(5, QD_Import).
#define QD_ORDINAL(n, function)                           \
    ::QdOrdinalEntry {                                    \
        static_cast<WORD>(n), ::qd::procFrom(&(function)) \
    }

// Once per module, at namespace scope in one of its source files:
//   QD_MODULE(DllMain, QD_ORDINAL(5, QD_Import), QD_ORDINAL(6, QD_Export));
// The entry function may be nullptr; the ordinal list may be empty.
#define QD_MODULE(dllMain, ...)                                                                           \
    namespace {                                                                                           \
    const ::QdOrdinalEntry qdModuleOrdinals[] = {__VA_ARGS__ __VA_OPT__(, )::QdOrdinalEntry{0, nullptr}}; \
    const ::qd::ModuleRegistration qdModuleRegistration{                                                  \
        (dllMain), qdModuleOrdinals, sizeof(qdModuleOrdinals) / sizeof(qdModuleOrdinals[0]) - 1};         \
    }                                                                                                     \
    static_assert(true)
