/*
 * Runs a stylesheet's text through buildStyleBlock, copies the result into a movable global block
 * for the caller, and turns the allocation failures it catches into status codes.
 */
#include "companion/parse_style_sheet.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "companion/style_block.h"

namespace {

// The text stops at its NUL; a count that says it is shorter is believed.
std::string_view textOf(const char* text, const DWORD* textBytesPlusOne) {
    std::string_view bytes(text);
    // The count includes the NUL, so 6 keeps at most 5 bytes. Zero is tested first because
    // subtracting 1 from it would wrap.
    if (textBytesPlusOne != nullptr && *textBytesPlusOne > 0 && *textBytesPlusOne - 1 < bytes.size()) {
        bytes = bytes.substr(0, *textBytesPlusOne - 1);
    }
    return bytes;
}

}  // namespace

QD_API WORD ParseStyleSheet(INT /*reserved0*/, INT /*reservedMinusOne*/, const char* text, HGLOBAL* block,
                            void* /*reserved*/, DWORD* textBytesPlusOne) {
    // Cleared before the other checks, so the error returns below leave the caller with NULL.
    if (block != nullptr) *block = nullptr;
    if (text == nullptr || block == nullptr) return kStyleSheetBadArgument;
    try {
        std::vector<unsigned char> bytes = css::buildStyleBlock(textOf(text, textBytesPlusOne));
        HGLOBAL handle = GlobalAlloc(GHND, bytes.size());
        if (handle == nullptr) return kStyleSheetNoMemory;
        void* target = GlobalLock(handle);
        if (target == nullptr) {
            // Not yet handed to the caller, so it has to be freed here.
            GlobalFree(handle);
            return kStyleSheetNoMemory;
        }
        std::memcpy(target, bytes.data(), bytes.size());
        GlobalUnlock(handle);
        *block = handle;
        return kStyleSheetOk;
    } catch (const std::bad_alloc&) {
        return kStyleSheetNoMemory;
    } catch (const std::length_error&) {
        return kStyleSheetNoMemory;
    }
}
