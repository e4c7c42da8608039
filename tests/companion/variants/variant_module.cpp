// One variant of the companion module, chosen by QD_VARIANT_* (see companion_variants.h).
#include "companion/parse_style_sheet.h"
#include "companion_variants.h"
#include "qdplatform/windows.h"

namespace {

// Answers TRUE for every reason, since FALSE on process attach would fail the load before an
// ordinal could be looked up.
BOOL WINAPI variantMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) {
    return TRUE;
}

}  // namespace

#if !defined(QD_VARIANT_NO_ORDINALS_6_7)
QD_API WORD StyleSheetReserved6() {
    return 0;
}

QD_API WORD StyleSheetReserved7() {
    return 0;
}
#endif

#if defined(QD_VARIANT_FAILING_STATUS)
QD_API WORD ParseStyleSheet(INT /*reserved0*/, INT /*reservedMinusOne*/, const char* /*text*/,
                            HGLOBAL* /*block*/, void* /*reserved*/, DWORD* /*textBytesPlusOne*/) {
    // The handle behind block stays unwritten, so the caller has only the status to go by.
    return kVariantFailingStatus;
}
#elif defined(QD_VARIANT_NULL_BLOCK) || defined(QD_VARIANT_MINUS_ONE_BLOCK)
QD_API WORD ParseStyleSheet(INT /*reserved0*/, INT /*reservedMinusOne*/, const char* /*text*/, HGLOBAL* block,
                            void* /*reserved*/, DWORD* /*textBytesPlusOne*/) {
#if defined(QD_VARIANT_NULL_BLOCK)
    *block = nullptr;
#else
    *block = reinterpret_cast<HGLOBAL>(static_cast<INT_PTR>(-1));
#endif
    // Status 0 reports success whichever handle was stored, so only a check of the handle itself
    // can tell this answer from a usable one.
    return 0;
}
#endif

#if defined(QD_VARIANT_NO_ORDINAL_5)
QD_MODULE(variantMain, QD_ORDINAL(6, StyleSheetReserved6), QD_ORDINAL(7, StyleSheetReserved7));
#elif defined(QD_VARIANT_NO_ORDINALS_6_7)
// No branch above defines ParseStyleSheet for this variant, so the linked parser has to supply it.
QD_MODULE(variantMain, QD_ORDINAL(5, ParseStyleSheet));
#else
QD_MODULE(variantMain, QD_ORDINAL(5, ParseStyleSheet), QD_ORDINAL(6, StyleSheetReserved6),
          QD_ORDINAL(7, StyleSheetReserved7));
#endif
