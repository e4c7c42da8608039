// LoadLibraryA and FreeLibrary over dlopen and dlclose, with the entry function called the way the
// Windows loader calls it: attach once after the module's static initialisers, detach at the last
// FreeLibrary before the module is unloaded.
#include <dlfcn.h>

#include <string>

#include "kernel/paths.h"
#include "kernel/utf.h"
#include "module/module_table.h"

namespace {

PDLLMAIN entryFunction(qd::ModuleTable& table, HMODULE base) {
    auto it = table.registrations.find(base);
    return it == table.registrations.end() ? nullptr : it->second.dllMain;
}

// An exception leaving an entry function counts as a refusal: it cannot be passed on, because the
// module that threw it may be unloaded before anyone catches it.
BOOL callEntry(PDLLMAIN dllMain, HMODULE base, DWORD reason) {
    if (dllMain == nullptr) return TRUE;
    try {
        return dllMain(base, reason, nullptr);
    } catch (...) {
        return FALSE;
    }
}

HMODULE loadLinuxPath(const std::string& path) {
    qd::ModuleTable& table = qd::moduleTable();
    std::lock_guard lock(table.mutex);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    HMODULE base = qd::moduleBaseOfHandle(handle);
    if (base == nullptr) {
        dlclose(handle);
        return nullptr;
    }
    auto it = table.loaded.find(base);
    if (it != table.loaded.end()) {
        // The table's own dlopen reference is the only one it keeps.
        dlclose(handle);
        ++it->second.references;
        return base;
    }
    table.loaded[base] = qd::LoadedModule{handle, 1};
    PDLLMAIN dllMain = entryFunction(table, base);
    if (callEntry(dllMain, base, DLL_PROCESS_ATTACH) == FALSE) {
        callEntry(dllMain, base, DLL_PROCESS_DETACH);
        table.loaded.erase(base);
        dlclose(handle);
        return nullptr;
    }
    return base;
}

HMODULE loadWindowsPath(std::u16string_view fileName) {
    if (qdShouldFail(QD_FAIL_LOAD_LIBRARY)) return nullptr;
    std::optional<std::string> path = qd::toLinuxPath(fileName);
    if (!path) return nullptr;
    return loadLinuxPath(*path);
}

}  // namespace

QD_API HMODULE LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr) return nullptr;
    return loadWindowsPath(qd::cp1252ToUtf16(fileName));
}

QD_API HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (fileName == nullptr) return nullptr;
    return loadWindowsPath(fileName);
}

QD_API BOOL FreeLibrary(HMODULE module) {
    qd::ModuleTable& table = qd::moduleTable();
    std::lock_guard lock(table.mutex);
    auto it = table.loaded.find(module);
    if (it == table.loaded.end()) return FALSE;
    if (--it->second.references > 0) return TRUE;
    void* handle = it->second.dlHandle;
    table.loaded.erase(it);
    callEntry(entryFunction(table, module), module, DLL_PROCESS_DETACH);
    dlclose(handle);
    return TRUE;
}
