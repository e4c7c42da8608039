#include "frame/throw_code.h"

void throwCode(FilterResult code) {
    throw static_cast<ResultCodeException>(code);
}

void throwOutOfMemory() {
    throwCode(ResultNoMemory);
}
