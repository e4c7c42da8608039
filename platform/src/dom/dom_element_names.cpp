#include "dom/dom_element_names.h"

#include <new>
#include <string_view>

#include "kernel/utf.h"

namespace qd::dom {

// A pointer the dictionary owned when it was kept still holds the same name: the dictionary gives
// no room back before the document goes, and the tree goes first.
const std::u16string* ElementNames::search(const xmlChar* name) noexcept {
    const std::u16string* found = nullptr;
    if (auto known = names_.find(name); known != names_.end()) {
        found = &known->second;
    } else {
        if (!name || !doc_ || !doc_->dict || xmlDictOwns(doc_->dict, name) != 1) return nullptr;
        try {
            found = &names_.emplace(name, qd::utf8ToUtf16(reinterpret_cast<const char*>(name))).first->second;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    last_ = {name, found};
    recent_[slotOf(name)] = last_;
    return found;
}

}  // namespace qd::dom
