// VARIANT lifetime: initialisation, release of what it owns, deep copies.
#include "com/variant_types.h"

namespace qd {

bool isScalarVartype(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_R8:
        case VT_BOOL:
        case VT_ERROR:
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return true;
        default:
            return false;
    }
}

bool isValidVariantType(VARTYPE vt) {
    // Splitting off the two flags leaves any other high bit in base, where the scalar switch
    // rejects it. VT_VARIANT is valid only with a flag, VT_EMPTY and VT_NULL only without one.
    VARTYPE flags = vt & (VT_ARRAY | VT_BYREF);
    VARTYPE base = vt & ~(VT_ARRAY | VT_BYREF);
    if (flags == 0) return isScalarVartype(base);
    if (base == VT_EMPTY || base == VT_NULL) return false;
    return base == VT_VARIANT || isScalarVartype(base);
}

}  // namespace qd

QD_API void VariantInit(VARIANTARG* v) {
    if (v == nullptr) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->llVal = 0;
}

QD_API HRESULT VariantClear(VARIANTARG* v) {
    if (v == nullptr) return E_INVALIDARG;
    if (!qd::isValidVariantType(v->vt)) return DISP_E_BADVARTYPE;
    // A by-reference value owns nothing and is only reset: arrays test VT_BYREF here, and the
    // exact comparisons below exclude it for the rest. A locked array fails before the reset,
    // leaving v as it was.
    if (v->vt & VT_ARRAY) {
        if (!(v->vt & VT_BYREF) && v->parray != nullptr) {
            HRESULT hr = SafeArrayDestroy(v->parray);
            if (FAILED(hr)) return hr;
        }
    } else if (v->vt == VT_BSTR) {
        SysFreeString(v->bstrVal);
    } else if (v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) {
        if (v->punkVal != nullptr) v->punkVal->Release();
    }
    VariantInit(v);
    return S_OK;
}

QD_API HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src) {
    if (dst == nullptr || src == nullptr) return E_INVALIDARG;
    if (!qd::isValidVariantType(src->vt)) return DISP_E_BADVARTYPE;
    if (dst == src) return S_OK;
    // The new value is built in full before dst is touched, so a failed copy leaves dst unchanged,
    // and src may even lie inside something dst owns. By-reference values keep this plain copy and
    // share the source's storage.
    VARIANT copy = *src;
    if ((src->vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY) {
        if (src->parray != nullptr) {
            HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
            if (FAILED(hr)) return hr;
        }
    } else if (src->vt == VT_BSTR) {
        if (src->bstrVal != nullptr) {
            copy.bstrVal =
                SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal), SysStringByteLen(src->bstrVal));
            if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
        }
    } else if (src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) {
        if (src->punkVal != nullptr) src->punkVal->AddRef();
    }
    HRESULT hr = VariantClear(dst);
    if (FAILED(hr)) {
        // dst could not be cleared, for example because its array is locked. The copy is dropped
        // so that its string, array or reference does not leak.
        VariantClear(&copy);
        return hr;
    }
    *dst = copy;
    return S_OK;
}
