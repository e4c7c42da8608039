// The XML 1.0 character classes (Appendix B), applied to single UTF-16 units.
#pragma once

bool isXmlLetter(char16_t c);
bool isXmlNameChar(char16_t c);
bool isXmlPubidChar(char16_t c);
