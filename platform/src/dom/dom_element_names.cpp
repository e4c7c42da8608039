/*
 * Converts element names to UTF-16 and keeps the results, keyed by the dictionary's pointer, or by
 * pointer and prefix text. The header's inline lookups try the last and recent names first and
 * come here on a miss. Both searches answer null for a name the dictionary does not own or when
 * memory runs out, and the caller then converts the name itself.
 */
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
        if (!ownedByDictionary(name)) return nullptr;
        try {
            found = &names_.emplace(name, qd::utf8ToUtf16(reinterpret_cast<const char*>(name))).first->second;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    // Reached only with a converted name, so a null result is never remembered in the quick slots.
    last_ = {name, found};
    recent_[slotOf(name)] = last_;
    return found;
}

bool ElementNames::ownedByDictionary(const xmlChar* name) const noexcept {
    return name && doc_ && doc_->dict && xmlDictOwns(doc_->dict, name) == 1;
}

const std::u16string* ElementNames::searchQualified(const xmlChar* prefix, const xmlChar* name) noexcept {
    if (!prefix || !ownedByDictionary(name)) return nullptr;
    try {
        std::vector<std::unique_ptr<Qualified>>& seen = qualified_[name];
        const Qualified* found = nullptr;
        for (const std::unique_ptr<Qualified>& entry : seen)
            if (entry->prefix == asView(prefix)) found = entry.get();
        if (!found) {
            std::string joined = std::string(asView(prefix)) + ":" + reinterpret_cast<const char*>(name);
            seen.push_back(
                std::make_unique<Qualified>(Qualified{std::string(asView(prefix)), qd::utf8ToUtf16(joined)}));
            // The vector may move its unique_ptrs as it grows, but not the entries they own, so
            // lastQualified_ stays valid.
            found = seen.back().get();
        }
        lastQualifiedName_ = name;
        lastQualified_ = found;
        return &found->converted;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace qd::dom
