// The calling thread's apartment, as the object functions need it.
#pragma once

#include "qdplatform/com.h"

namespace qd {

// True when the calling thread has initialised COM and not yet balanced it.
bool hasApartment();

}  // namespace qd
