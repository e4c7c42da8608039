/*
 * Casts each result code to the one exception type before throwing, for direct callers and the
 * allocation handler alike.
 */
#include "frame/throw_code.h"

void throwCode(FilterResult code) {
    throw static_cast<ResultCodeException>(code);
}

int throwOutOfMemory(std::size_t) {
    throwCode(ResultNoMemory);
}
