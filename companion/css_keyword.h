// Keywords of CSS compare without regard to ASCII case.
#pragma once

#include <string>
#include <string_view>

namespace css {

// ASCII letters lowered; any other code point outside ASCII becomes a character no keyword has.
std::string asciiLower(const std::u32string& text);
bool isKeyword(const std::u32string& text, std::string_view lowerKeyword);

}  // namespace css
