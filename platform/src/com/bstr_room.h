// BSTRs whose units are written in place: text converted straight into the string the caller gets,
// without a temporary of its own.
#pragma once

#include <cstddef>

#include "qdplatform/com.h"

namespace qd {

// A BSTR of `units` units to be written by the caller (their contents are not set). Null on
// allocation failure or when the length does not fit.
BSTR allocBstrRoom(std::size_t units);

// Shortens a BSTR of `room` units from allocBstrRoom to the units written into it and terminates
// it there. A large room mostly unused is given back, which may move the string: use the result.
BSTR setBstrLength(BSTR text, std::size_t units, std::size_t room);

// A BSTR filled by fill(OLECHAR* room), which writes at most `room` units and returns how many.
template <class Fill>
BSTR newBstrFilled(std::size_t room, Fill fill) {
    BSTR text = allocBstrRoom(room);
    return text ? setBstrLength(text, fill(text), room) : nullptr;
}

}  // namespace qd
