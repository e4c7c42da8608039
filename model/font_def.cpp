/*
 * Sets a face name in both font records together and compares fonts bytewise, so even bytes after
 * the name's NUL count.
 */
#include "model/font_def.h"

#include <cstring>

void setFaceName(FontDef& font, const char* faceName) {
    if (faceName == nullptr) return;
    storeFaceName(font.fontRecord, font.fontRecordExt, faceName);
}

bool sameFont(const FontDef& a, const FontDef& b) {
    return std::memcmp(&a.fontRecord, &b.fontRecord, sizeof(FontRecord)) == 0 && a.colour == b.colour &&
           a.background == b.background;
}
