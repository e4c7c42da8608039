// The companion module loaded as its callers load it: LoadLibraryA on its file, entries by ordinal.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "companion/parse_style_sheet.h"
#include "qdplatform/windows.h"

// Loads the module file from the build tree, keeps it loaded for the lifetime of one object, and
// looks up its entries by ordinal.
inline std::string companionPath() {
    return std::string(QD_BINARY_DIR) + "/lib/ZU32_ZOZ.DLL";
}

class LoadedCompanion {
  public:
    explicit LoadedCompanion(const std::string& path = companionPath())
        : module_(LoadLibraryA(path.c_str())) {}
    ~LoadedCompanion() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // A copy would release the same module a second time.
    LoadedCompanion(const LoadedCompanion&) = delete;
    LoadedCompanion& operator=(const LoadedCompanion&) = delete;

    HMODULE module() const { return module_; }
    // Gives null for a failed load as well as for an unknown ordinal. Function pointers obtained
    // here must not outlive this object.
    FARPROC entry(int ordinal) const {
        return module_ == nullptr ? nullptr : GetProcAddress(module_, MAKEINTRESOURCEA(ordinal));
    }
    ParseStyleSheetFunction parse() const { return qd::procAs<ParseStyleSheetFunction>(entry(5)); }

  private:
    HMODULE module_;
};
