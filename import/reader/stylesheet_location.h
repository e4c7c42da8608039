// Handing the local path of a stylesheet that was read back to the host.
#pragma once

#include <string_view>

struct FilterParams;

// Sets the stored flag in importFlags unless the host asked for it not to be, then writes the path and
// one NUL into the host's stylesheetLocation block (resized to fit exactly) or, when the host gave none,
// into a new fixed block stored there. A block that cannot be resized, made or locked is left as it was.
void handBackStylesheetLocation(FilterParams& params, std::u16string_view path);
