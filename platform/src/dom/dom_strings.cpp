#include "dom/dom_strings.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>

#include "com/bstr_room.h"
#include "kernel/utf.h"

namespace qd::dom {

BSTR newBstr(std::u16string_view text) {
    return SysAllocStringLen(text.empty() ? u"" : text.data(), static_cast<UINT>(text.size()));
}

std::string utf8FromBstr(BSTR text) {
    if (!text) return {};
    return qd::utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

namespace {

// Past this many bytes a text gets its own string: the thread's buffer stays small.
constexpr std::size_t kScratchLimit = std::size_t{1} << 18;

// Plain data, so that reaching it costs the thread-local lookup alone; the room goes back when the
// thread ends, through a thread-specific key registered when the thread first makes room.
struct Scratch {
    char* room;
    std::size_t size;
    bool busy;
    bool registered;
};

thread_local Scratch scratch;

// The compiler looks a thread-local variable up again after every call it makes; one lookup here
// serves the whole conversion.
[[gnu::noinline]] Scratch& threadScratch() {
    return scratch;
}

void threadEnds(void* buffer) {
    auto* ending = static_cast<Scratch*>(buffer);
    std::free(ending->room);
    ending->room = nullptr;
    ending->size = 0;
}

bool registerThread(Scratch& buffer) {
    static pthread_key_t key;
    static const bool made = pthread_key_create(&key, &threadEnds) == 0;
    buffer.registered = made && pthread_setspecific(key, &buffer) == 0;
    return buffer.registered;
}

// Room for at least `most` bytes in the thread's buffer, or false (then the text gets its own).
bool makeRoom(Scratch& buffer, std::size_t most) {
    if (buffer.size >= most) return true;
    if (!buffer.registered && !registerThread(buffer)) return false;
    const std::size_t size = std::max<std::size_t>(most, 4096);
    char* room = static_cast<char*>(std::malloc(size));
    if (!room) return false;
    std::free(buffer.room);
    buffer.room = room;
    buffer.size = size;
    return true;
}

}  // namespace

Utf8Bstr::Utf8Bstr(BSTR text) {
    const std::u16string_view units =
        text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
    // Every UTF-16 unit makes at most three bytes (a surrogate pair makes four of its two).
    const std::size_t most = units.size() * 3 + 1;
    Scratch& buffer = threadScratch();
    if (buffer.busy || most > kScratchLimit || !makeRoom(buffer, most)) {
        owned_ = utf8FromBstr(text);
        view_ = owned_;
        return;
    }
    bool wellFormed = true;
    char* room = buffer.room;
    const std::size_t length = qd::utf16ToUtf8(units, room, wellFormed);
    room[length] = '\0';
    buffer.busy = true;
    borrowed_ = &buffer.busy;
    view_ = std::string_view(room, length);
}

Utf8Bstr::~Utf8Bstr() {
    if (borrowed_) *borrowed_ = false;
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
