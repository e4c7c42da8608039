// The Windows-1252 code page, both ways. Its five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// stand for the code points of the same number, as the platform's own conversion has them.
#pragma once

namespace css {

char32_t windows1252ToCodePoint(unsigned char byte);
// '?' for a code point the page does not have.
char codePointToWindows1252(char32_t codePoint);

}  // namespace css
