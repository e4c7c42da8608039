// Text of decoded fields for display: quoted strings, face names and character ranges.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/decoded_document.h"

namespace qdhost {

// s as a double-quoted UTF-8 string with the escapes of JSON: quote, backslash and control
// characters escaped, surrogate pairs joined, a lone surrogate kept as its \u escape.
std::string quoteText(std::u16string_view s);

// The narrow face name up to its first NUL, read in the ANSI code page.
std::u16string faceName(const DecodedFontRecord& font);

// The wide face name up to its first NUL (all 32 units when it has none).
std::u16string wideFaceName(const DecodedFontRecordExt& ext);

// The characters first..last of a block's text (1-based, inclusive), as far as the text reaches.
std::u16string textRange(const DecodedTextBlock& block, uint32_t first, uint32_t last);

}  // namespace qdhost
