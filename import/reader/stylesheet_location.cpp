#include "import/reader/stylesheet_location.h"

#include <cstring>

#include "frame/filter_params.h"
#include "qdplatform/windows.h"

void handBackStylesheetLocation(FilterParams& params, std::u16string_view path) {
    // The flag says a location was handed back; it is set before the block is touched and stays
    // even when the block cannot take the path.
    if ((params.importFlags & ImportFlagNoStoredFlag) == 0) params.importFlags |= ImportFlagStylesheetStored;

    const SIZE_T size = (path.size() + 1) * sizeof(char16_t);
    if (params.stylesheetLocation != nullptr) {
        // A block that cannot grow stays the host's as it was.
        HGLOBAL resized = GlobalReAlloc(params.stylesheetLocation, size, 0);
        if (resized == nullptr) return;
        params.stylesheetLocation = resized;
    } else {
        HGLOBAL made = GlobalAlloc(GMEM_FIXED, size);
        if (made == nullptr) return;
        params.stylesheetLocation = made;
    }

    void* p = GlobalLock(params.stylesheetLocation);
    if (p == nullptr) return;
    auto* units = static_cast<char16_t*>(p);
    if (!path.empty()) std::memcpy(units, path.data(), path.size() * sizeof(char16_t));
    units[path.size()] = u'\0';
    GlobalUnlock(params.stylesheetLocation);
}
