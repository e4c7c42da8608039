// The folder a loaded module was loaded from.
#pragma once

#include <string>

#include "qdplatform/windows.h"

// The module's file name (at most 260 ANSI characters) up to and including its last backslash; a
// name without a backslash is kept whole. Empty when the name cannot be read or converted, or when it
// is longer than 260 characters and so was cut.
std::u16string getModuleFolder(HMODULE module);
