// GetProcAddress: a name is looked up among the module's own dynamic symbols, an ordinal in the
// table the module registered.
#include <dlfcn.h>

#include "module/module_table.h"

namespace {

FARPROC byOrdinal(HMODULE module, WORD ordinal) {
    if (ordinal == 0) return nullptr;
    qd::ModuleTable& table = qd::moduleTable();
    std::lock_guard lock(table.mutex);
    auto it = table.registrations.find(module);
    if (it == table.registrations.end()) return nullptr;
    for (const QdOrdinalEntry& entry : it->second.ordinals) {
        if (entry.ordinal == ordinal) return entry.proc;
    }
    return nullptr;
}

// A dlopen handle for a module that is loaded, whoever loaded it; the caller closes it.
void* openLoaded(HMODULE module) {
    Dl_info info{};
    if (dladdr(module, &info) == 0) return nullptr;
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr && qd::moduleBaseOfHandle(handle) == module) return handle;
    if (handle != nullptr) dlclose(handle);
    // The program itself: its name in the link map is empty.
    handle = dlopen(nullptr, RTLD_NOW);
    if (handle != nullptr && qd::moduleBaseOfHandle(handle) == module) return handle;
    if (handle != nullptr) dlclose(handle);
    return nullptr;
}

FARPROC byName(HMODULE module, LPCSTR name) {
    if (!qd::isModuleBase(module)) return nullptr;
    void* handle = openLoaded(module);
    if (handle == nullptr) return nullptr;
    void* symbol = dlsym(handle, name);
    dlclose(handle);
    // dlsym also searches the module's dependencies; only the module's own entries count.
    if (symbol == nullptr || qd::moduleBaseOf(symbol) != module) return nullptr;
    return reinterpret_cast<FARPROC>(symbol);
}

}  // namespace

QD_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (module == nullptr || procName == nullptr) return nullptr;
    if (IS_INTRESOURCE(procName))
        return byOrdinal(module, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(procName)));
    return byName(module, procName);
}
