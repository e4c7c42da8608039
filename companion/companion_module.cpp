// The companion CSS module: its entry function, its own operator new and its three ordinals. Only
// ordinal 5 does work; 6 and 7 are there for callers that look all three up.
#include "companion/parse_style_sheet.h"
#include "qdplatform/module_new.h"
#include "qdplatform/windows.h"

BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) {
    return TRUE;
}

QD_API WORD StyleSheetReserved6() {
    return 0;
}

QD_API WORD StyleSheetReserved7() {
    return 0;
}

QD_MODULE(DllMain, QD_ORDINAL(5, ParseStyleSheet), QD_ORDINAL(6, StyleSheetReserved6),
          QD_ORDINAL(7, StyleSheetReserved7));
