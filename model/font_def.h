// A character format: the font record, its extension with the wide face name, a text colour and a
// background colour.
#pragma once

#include <cstdint>
#include <memory>

#include "model/font_record.h"

inline constexpr std::uint32_t kNoColour = 0x40000000;      // no text colour set
inline constexpr std::uint32_t kNoBackground = 0x50000000;  // no background set

class FontDef {
  public:
    FontDef(const FontRecord& record, const FontRecordExt& ext, std::uint32_t colour,
            std::uint32_t background)
        : fontRecord(record), fontRecordExt(ext), colour(colour), background(background) {}

    FontRecord fontRecord;
    FontRecordExt fontRecordExt;
    std::uint32_t colour;
    std::uint32_t background;
};

using FontDefPtr = std::shared_ptr<FontDef>;

// No name (null) changes nothing; otherwise both face fields are cleared and receive the name.
void setFaceName(FontDef& font, const char* faceName);

// Equal records in all 50 bytes and equal colours; the extension is not compared.
bool sameFont(const FontDef& a, const FontDef& b);
