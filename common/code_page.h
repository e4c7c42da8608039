// Conversions between narrow strings of a code page and wide UTF-16 strings.
#pragma once

#include <string>
#include <string_view>

#include "qdplatform/windows.h"

// The narrow string up to its first NUL, converted; the result ends in one NUL unit. Empty when the
// conversion fails.
std::u16string toWide(std::string_view narrow, UINT codePage);

// The wide string up to its first NUL, converted without a default character; the result ends in one
// NUL byte. Empty when the conversion fails.
std::string toNarrow(std::u16string_view wide, UINT codePage);

// The process's current directory as GetCurrentDirectoryA gives it (ANSI code page), without a NUL and
// without a trailing backslash (a root keeps its own); empty when it cannot be read.
std::string currentDirectory();
