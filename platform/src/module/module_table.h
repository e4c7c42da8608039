// The loader's state: the modules loaded through LoadLibraryA with their reference counts, and the
// registrations modules made while their static initialisers ran, both keyed by load base.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "qdplatform/module.h"

namespace qd {

struct ModuleRegistrationRecord {
    const void* object = nullptr;  // the module's registration object
    PDLLMAIN dllMain = nullptr;
    std::vector<QdOrdinalEntry> ordinals;
};

struct LoadedModule {
    void* dlHandle = nullptr;
    LONG references = 0;
};

struct ModuleTable {
    // Recursive: a module's static initialisers and destructors register while LoadLibraryA and
    // FreeLibrary hold the lock, and entry functions may load other modules.
    std::recursive_mutex mutex;
    std::map<HMODULE, ModuleRegistrationRecord> registrations;
    std::map<HMODULE, LoadedModule> loaded;
};

// Never destroyed: modules unloaded at process exit still unregister into it.
ModuleTable& moduleTable();

// The load base of the object that contains the address; NULL when no loaded object does.
HMODULE moduleBaseOf(const void* address);

// The load base of the object behind a dlopen handle.
HMODULE moduleBaseOfHandle(void* dlHandle);

// True when the handle is the load base of a loaded object.
bool isModuleBase(HMODULE module);

}  // namespace qd
