// Which VARTYPEs a VARIANT may carry here.
#pragma once

#include "qdplatform/com.h"

namespace qd {

// A scalar type this platform knows (no flags).
bool isScalarVartype(VARTYPE vt);
// A complete VARIANT type: a scalar, or VT_ARRAY / VT_BYREF of one (VT_VARIANT only with a flag).
bool isValidVariantType(VARTYPE vt);

}  // namespace qd
