// Result codes travel inside the filter as exceptions of one integer type; the export boundary
// turns them back into the value it returns.
#pragma once

#include <cstddef>

#include "frame/filter_result.h"

// The type every result-code exception has.
using ResultCodeException = int;

[[noreturn]] void throwCode(FilterResult code);

// The module's new-handler: an object allocation that cannot be satisfied raises ResultNoMemory
// instead of the standard allocation failure.
[[noreturn]] int throwOutOfMemory(std::size_t size);
