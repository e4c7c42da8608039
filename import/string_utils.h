// Wide-string helpers of the import: cutting processing-instruction data into pieces and normalising
// the white space of imported text.
#pragma once

#include <span>
#include <string>
#include <vector>

// The pieces of text between occurrences of delimiter (not empty), in order. An empty text gives
// no piece; a trailing delimiter gives no empty last piece.
std::vector<std::u16string> splitString(const std::u16string& text, const std::u16string& delimiter);

// Removes white space at both ends and turns every inner run of white space into one U+0020; true
// when that changed the text.
bool collapseWhitespace(std::u16string& text);
// The same over text's own units: the collapsed text is the part returned, inside the text; changed
// tells whether it differs from the text.
std::span<char16_t> collapseWhitespace(std::span<char16_t> text, bool& changed);
