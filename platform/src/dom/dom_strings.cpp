#include "dom/dom_strings.h"

#include <algorithm>
#include <memory>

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

namespace {

// Past this many bytes a text gets its own string: the thread's buffer stays small.
constexpr std::size_t kScratchLimit = std::size_t{1} << 18;

struct Scratch {
    std::unique_ptr<char[]> room;
    std::size_t size = 0;
    bool busy = false;
};

thread_local Scratch scratch;

}  // namespace

Utf8Bstr::Utf8Bstr(BSTR text) {
    const std::u16string_view units =
        text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
    // Every UTF-16 unit makes at most three bytes (a surrogate pair makes four of its two).
    const std::size_t most = units.size() * 3 + 1;
    Scratch& buffer = scratch;
    if (buffer.busy || most > kScratchLimit) {
        owned_ = utf8FromBstr(text);
        view_ = owned_;
        return;
    }
    if (buffer.size < most) {
        const std::size_t size = std::max<std::size_t>(most, 4096);
        buffer.room = std::make_unique_for_overwrite<char[]>(size);
        buffer.size = size;
    }
    bool wellFormed = true;
    char* room = buffer.room.get();
    const std::size_t length = qd::utf16ToUtf8(units, room, wellFormed);
    room[length] = '\0';
    buffer.busy = true;
    borrowed_ = &buffer.busy;
    view_ = std::string_view(room, length);
}

Utf8Bstr::~Utf8Bstr() {
    if (borrowed_) *borrowed_ = false;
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
