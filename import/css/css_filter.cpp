/*
 * Loads the module through the base class, then takes three entries by ordinal, succeeding only
 * when none of them is missing.
 */
#include "import/css/css_filter.h"

namespace {

FARPROC entryOf(HMODULE module, int ordinal) {
    return module == nullptr ? nullptr : GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
}

}  // namespace

bool CSSFilter::load(const char* path) {
    // When nothing gets loaded, module_ is null and so all three entries turn null, including
    // those of an earlier load.
    loadModule(path);
    entry7_ = entryOf(module_, 7);
    parseStyleSheet_ = qd::procAs<ParseStyleSheetEntry>(entryOf(module_, 5));
    entry6_ = entryOf(module_, 6);
    return entry7_ != nullptr && parseStyleSheet_ != nullptr && entry6_ != nullptr;
}
