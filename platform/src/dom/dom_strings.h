// Conversions between libxml2's UTF-8 strings and the UTF-16 BSTRs of the DOM interfaces.
#pragma once

#include <libxml/xmlstring.h>

#include <string>
#include <string_view>

#include "com/bstr_room.h"
#include "kernel/utf.h"
#include "qdplatform/com.h"

namespace qd::dom {

// A new BSTR holding the text; an empty text gives a non-null empty BSTR. Null on allocation failure.
BSTR newBstr(std::u16string_view text);
// Converted straight into the BSTR: UTF-8 never makes more units than it has bytes. Inline: it
// makes the data of every text a walk reads.
inline BSTR newBstrFromUtf8(std::string_view text) {
    BSTR room = qd::allocBstrRoom(text.size());
    if (room == nullptr) return nullptr;
    // A short text of ASCII, as a document's short texts mostly are, is widened here: for a few units
    // the general conversion costs more in setting out than in converting. A byte beyond ASCII leaves
    // the units widened so far to be written over.
    constexpr std::size_t kShort = 8;
    std::size_t units = 0;
    if (text.size() <= kShort) {
        while (units != text.size() && static_cast<unsigned char>(text[units]) < 0x80) {
            room[units] = static_cast<unsigned char>(text[units]);
            ++units;
        }
    }
    if (units != text.size()) {
        bool wellFormed = true;
        units = qd::utf8ToUtf16(text, room, wellFormed);
    }
    return qd::setBstrLength(room, units, text.size());
}
inline BSTR newBstrFromXml(const xmlChar* text) {
    return newBstrFromUtf8(text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view());
}

// The BSTR's units as UTF-8 (a null BSTR is the empty string; lone surrogates become U+FFFD).
std::string utf8FromBstr(BSTR text);
inline const xmlChar* asXml(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// utf8FromBstr's bytes, followed by a NUL byte, while the object lives. Text is set on nearly
// every node of an import: short texts go through a buffer the thread keeps for one of these at
// a time rather than through a new string each.
class Utf8Bstr {
  public:
    explicit Utf8Bstr(BSTR text);
    ~Utf8Bstr();
    Utf8Bstr(const Utf8Bstr&) = delete;
    Utf8Bstr& operator=(const Utf8Bstr&) = delete;

    // data()[size()] is NUL.
    std::string_view view() const { return view_; }

  private:
    std::string owned_;
    std::string_view view_;
    bool* borrowed_ = nullptr;  // the thread's buffer's flag, while this uses it
};

// Stores a new BSTR in *out: S_OK, or E_OUTOFMEMORY with *out null.
inline HRESULT returnBstr(std::string_view utf8, BSTR* out) {
    if (!out) return E_POINTER;
    *out = newBstrFromUtf8(utf8);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// *out := VT_BSTR holding the text, or E_OUTOFMEMORY.
HRESULT returnVariantString(std::string_view utf8, VARIANT* out);

// The text a VARIANT argument converts to (VT_BSTR as it is, others through VariantChangeType).
HRESULT stringFromVariant(const VARIANT& value, std::string& utf8);

}  // namespace qd::dom
