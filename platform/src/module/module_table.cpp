// The loader's state and the registrations modules make while they load.
#include "module/module_table.h"

#include <dlfcn.h>
#include <link.h>

namespace qd {

// Holds the process-wide module table and maps addresses and dlopen handles to load bases, which
// are its keys. A module registers its entry function and ordinals under the base found from its
// registration object's address. The exported functions take the table's lock for each access.
ModuleTable& moduleTable() {
    static ModuleTable* table = new ModuleTable;
    return *table;
}

HMODULE moduleBaseOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

HMODULE moduleBaseOfHandle(void* dlHandle) {
    link_map* map = nullptr;
    if (dlHandle == nullptr || dlinfo(dlHandle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
    // The dynamic section lies inside the object's own mapping.
    return moduleBaseOf(map->l_ld);
}

// An address inside a module but past its start yields a different base and fails the comparison.
bool isModuleBase(HMODULE module) {
    return module != nullptr && moduleBaseOf(module) == module;
}

}  // namespace qd

QD_API void qdRegisterModule(const void* registration, PDLLMAIN dllMain, const QdOrdinalEntry* ordinals,
                             SIZE_T count) {
    HMODULE base = qd::moduleBaseOf(registration);
    if (base == nullptr) return;
    qd::ModuleRegistrationRecord record;
    record.object = registration;
    record.dllMain = dllMain;
    // Copies the entries, so the caller's array is not needed afterwards.
    if (ordinals != nullptr) record.ordinals.assign(ordinals, ordinals + count);
    qd::ModuleTable& table = qd::moduleTable();
    std::lock_guard lock(table.mutex);
    // A second registration from the same module replaces the first.
    table.registrations[base] = std::move(record);
}

QD_API void qdUnregisterModule(const void* registration) {
    qd::ModuleTable& table = qd::moduleTable();
    std::lock_guard lock(table.mutex);
    for (auto it = table.registrations.begin(); it != table.registrations.end(); ++it) {
        // Matched by object, not by base, so an object whose record was replaced removes nothing.
        if (it->second.object == registration) {
            table.registrations.erase(it);
            return;
        }
    }
}

QD_API LONG qdModuleReferenceCount(HMODULE module) {
    qd::ModuleTable& table = qd::moduleTable();
    std::lock_guard lock(table.mutex);
    auto it = table.loaded.find(module);
    // A module the table has not loaded counts as 0.
    return it == table.loaded.end() ? 0 : it->second.references;
}
