/*
 * Copies the outcome of a load into a COM object whose getters answer from that copy alone,
 * numbers through returnLong and strings through returnBstr.
 */
#include "dom/dom_parse_error.h"

#include <new>

#include "com/com_object.h"
#include "dom/dom_strings.h"

namespace qd::dom {

namespace {

HRESULT returnLong(LONG value, LONG* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

class ParseError final : public ComObject<IXMLDOMParseError> {
  public:
    explicit ParseError(const ParseErrorInfo& info) : info_(info) {}

    HRESULT STDMETHODCALLTYPE get_errorCode(LONG* code) override { return returnLong(info_.errorCode, code); }
    HRESULT STDMETHODCALLTYPE get_url(BSTR* url) override {
        if (!url) return E_POINTER;
        *url = nullptr;
        // No URL gives S_FALSE with the null set above; a URL that is present but empty still goes
        // through returnBstr.
        return info_.url ? returnBstr(*info_.url, url) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_reason(BSTR* reason) override { return returnBstr(info_.reason, reason); }
    // ParseErrorInfo holds no source text, so this is empty whatever the error.
    HRESULT STDMETHODCALLTYPE get_srcText(BSTR* text) override { return returnBstr("", text); }
    HRESULT STDMETHODCALLTYPE get_line(LONG* line) override { return returnLong(info_.line, line); }
    HRESULT STDMETHODCALLTYPE get_linepos(LONG* column) override { return returnLong(info_.linepos, column); }
    HRESULT STDMETHODCALLTYPE get_filepos(LONG* offset) override { return returnLong(info_.filepos, offset); }

  private:
    // Held by value, so the caller's struct may change or go away first.
    ParseErrorInfo info_;
};

}  // namespace

HRESULT newParseError(const ParseErrorInfo& info, IXMLDOMParseError** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) ParseError(info);
    // A failed nothrow allocation has already left null in *out.
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace qd::dom
