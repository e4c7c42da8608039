// The names of a tree's elements in UTF-16, each converted once: a walk asks for the name of every
// element it meets, and a document has few distinct names. The parser keeps each name once in the
// document's dictionary, so the dictionary's pointer stands for the name; strings the dictionary
// does not own (names of nodes made elsewhere) are not kept, as their room may be reused.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <unordered_map>

namespace qd::dom {

class ElementNames {
  public:
    explicit ElementNames(xmlDocPtr doc) : doc_(doc) {}
    ElementNames(const ElementNames&) = delete;
    ElementNames& operator=(const ElementNames&) = delete;

    // The name converted, or null when it is not the dictionary's or memory runs out (then the
    // caller converts it itself). Valid while the tree lives. Inline: siblings mostly share their
    // name, and the last one found answers without a search.
    const std::u16string* find(const xmlChar* name) noexcept {
        return name == lastName_ && name ? lastFound_ : search(name);
    }

  private:
    // The name looked up or converted, and kept as the last one found.
    const std::u16string* search(const xmlChar* name) noexcept;

    xmlDocPtr doc_;
    std::unordered_map<const xmlChar*, std::u16string> names_;
    const xmlChar* lastName_ = nullptr;
    const std::u16string* lastFound_ = nullptr;
};

}  // namespace qd::dom
