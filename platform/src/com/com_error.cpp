// The key function of _com_error lives here, so its type information is the platform's one copy.
#include "qdplatform/comdef.h"

_com_error::~_com_error() = default;

QD_API void _com_issue_error(HRESULT hr) {
    throw _com_error(hr);
}
