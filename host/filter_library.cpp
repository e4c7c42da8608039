/*
 * Loads the library and resolves its entries during construction, so a finished object has all of
 * them until it is unloaded.
 */
#include "host/filter_library.h"

#include <stdexcept>

namespace {

FARPROC findEntry(HMODULE module, const char* name, WORD ordinal, FilterLibrary::Lookup lookup) {
    FARPROC entry =
        GetProcAddress(module, lookup == FilterLibrary::Lookup::ByName ? name : MAKEINTRESOURCEA(ordinal));
    if (!entry) throw std::runtime_error(std::string("the filter library has no entry ") + name);
    return entry;
}

}  // namespace

FilterLibrary::FilterLibrary(const std::string& path, Lookup lookup) : module_(LoadLibraryA(path.c_str())) {
    if (!module_) throw std::runtime_error("the filter library does not load: " + path);
    try {
        import_ = qd::procAs<QdImportFunction>(findEntry(module_, "QD_Import", QdImportOrdinal, lookup));
        export_ = qd::procAs<QdExportFunction>(findEntry(module_, "QD_Export", QdExportOrdinal, lookup));
        filterInfo_ = qd::procAs<GetFilterInfoFunction>(
            findEntry(module_, "GetFilterInfo", GetFilterInfoOrdinal, lookup));
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the module is freed here.
        FreeLibrary(module_);
        throw;
    }
}

FilterLibrary::~FilterLibrary() {
    unload();
}

void FilterLibrary::unload() {
    if (module_) FreeLibrary(module_);
    // Clearing the handle lets the destructor run after an explicit unload without freeing the
    // module twice.
    module_ = nullptr;
    import_ = nullptr;
    export_ = nullptr;
    filterInfo_ = nullptr;
}
