#include "dom/dom_strings.h"

#include "com/bstr_room.h"
#include "kernel/utf.h"

namespace qd::dom {

BSTR newBstr(std::u16string_view text) {
    return SysAllocStringLen(text.empty() ? u"" : text.data(), static_cast<UINT>(text.size()));
}

BSTR newBstrFromUtf8(std::string_view text) {
    // Converted straight into the BSTR: UTF-8 never makes more units than it has bytes.
    return qd::newBstrFilled(text.size(), [text](OLECHAR* room) {
        bool wellFormed = true;
        return qd::utf8ToUtf16(text, room, wellFormed);
    });
}

std::string utf8FromBstr(BSTR text) {
    if (!text) return {};
    return qd::utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

HRESULT returnBstr(std::string_view utf8, BSTR* out) {
    if (!out) return E_POINTER;
    *out = newBstrFromUtf8(utf8);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT returnVariantString(std::string_view utf8, VARIANT* out) {
    if (!out) return E_POINTER;
    VariantInit(out);
    BSTR text = newBstrFromUtf8(utf8);
    if (!text) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = text;
    return S_OK;
}

HRESULT stringFromVariant(const VARIANT& value, std::string& utf8) {
    if (value.vt == VT_BSTR) {
        utf8 = utf8FromBstr(value.bstrVal);
        return S_OK;
    }
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = VariantChangeType(&converted, &value, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    utf8 = utf8FromBstr(converted.bstrVal);
    VariantClear(&converted);
    return S_OK;
}

}  // namespace qd::dom
