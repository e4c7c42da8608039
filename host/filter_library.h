// Loads the filter library as a host does (LoadLibraryA, so its entry function runs), finds its
// exported functions by name or by ordinal, and frees it when the object goes.
#pragma once

#include <string>

#include "frame/filter_info.h"
#include "frame/filter_params.h"
#include "qdplatform/windows.h"

using QdImportFunction = WORD (*)(HGLOBAL xml, HANDLE file, const BYTE* bytes, HGLOBAL* result,
                                  FilterParams* params, DWORD* used);
using QdExportFunction = WORD (*)(HGLOBAL source, HANDLE file, HGLOBAL* result, FilterParams* params,
                                  DWORD* used);
using GetFilterInfoFunction = void (*)(FilterInfo* info);

// Ordinals of the filter's exports.
inline constexpr WORD QdImportOrdinal = 5;
inline constexpr WORD QdExportOrdinal = 6;
inline constexpr WORD GetFilterInfoOrdinal = 7;

class FilterLibrary {
  public:
    enum class Lookup { ByName, ByOrdinal };

    // Loads the library at `path` (Windows form, or a path from the root "/"). Throws
    // std::runtime_error when it does not load or lacks one of the three entries.
    explicit FilterLibrary(const std::string& path, Lookup lookup = Lookup::ByName);
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary&) = delete;
    FilterLibrary& operator=(const FilterLibrary&) = delete;

    HMODULE module() const { return module_; }
    QdImportFunction import() const { return import_; }
    QdExportFunction exportDocument() const { return export_; }
    GetFilterInfoFunction filterInfo() const { return filterInfo_; }

    // Frees the library now; the entries are gone afterwards.
    void unload();

  private:
    HMODULE module_ = nullptr;
    QdImportFunction import_ = nullptr;
    QdExportFunction export_ = nullptr;
    GetFilterInfoFunction filterInfo_ = nullptr;
};
