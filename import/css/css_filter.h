// The companion CSS module "ZU32_ZOZ.DLL" and the three entries the filter looks up in it. Only
// ParseStyleSheet (ordinal 5) is ever called.
#pragma once

#include "import/css/dll_module.h"
#include "qdplatform/windows.h"

inline constexpr char kCssModuleFileName[] = "ZU32_ZOZ.DLL";

// The module's entry with ordinal 5: (0, -1, text, out block, 0, text bytes + 1) -> status, 0 on
// success with a block the caller frees.
using ParseStyleSheetEntry = WORD (*)(INT reserved0, INT reservedMinusOne, const char* text, HGLOBAL* block,
                                      void* reserved, DWORD* textBytesPlusOne);

class CSSFilter : public CDLLModule {
  public:
    // Frees a module held, loads the path (only an absolute one) and looks the entries up by
    // ordinal 7, 5, 6; true only when all three were found.
    bool load(const char* path) override;

    FARPROC entry7() const { return entry7_; }
    ParseStyleSheetEntry parseStyleSheet() const { return parseStyleSheet_; }
    FARPROC entry6() const { return entry6_; }

  private:
    FARPROC entry7_ = nullptr;
    ParseStyleSheetEntry parseStyleSheet_ = nullptr;
    FARPROC entry6_ = nullptr;
};
