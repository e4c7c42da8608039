// Taking the quotes off a quoted value, as processing-instruction pseudo-attributes write them.
#pragma once

#include <string>

// When the text begins and ends with a quote character (a double quote or an apostrophe, the two
// not necessarily alike), the text becomes what lies between them; one quote alone becomes empty.
void unquote(std::u16string& text);
