// A decoded document as JSON: every decoded field under its own name, keys in the order of the
// records, strings as UTF-8 with JSON escapes (a lone surrogate stays a \u escape), byte fields as
// hexadecimal strings, face names as text up to their NUL. Indented by two spaces; arrays of
// numbers stay on one line.
#pragma once

#include <string>

#include "host/decoded_document.h"

namespace qdhost {

std::string renderJson(const DecodedDocument& document);

}  // namespace qdhost
