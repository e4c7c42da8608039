// The names of a tree's elements in UTF-16, each converted once: a walk asks for the name of every
// element it meets, and a document has few distinct names. The parser keeps each name once in the
// document's dictionary, so the dictionary's pointer stands for the name; strings the dictionary
// does not own (names of nodes made elsewhere) are not kept, as their room may be reused. A name
// with a prefix is kept by the name's pointer and the prefix's text, which namespace declarations
// hold in room of their own.
#pragma once

#include <libxml/tree.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qd::dom {

class ElementNames {
  public:
    explicit ElementNames(xmlDocPtr doc) : doc_(doc) {}
    ElementNames(const ElementNames&) = delete;
    ElementNames& operator=(const ElementNames&) = delete;

    // The name converted, or null when it is not the dictionary's or memory runs out (then the
    // caller converts it itself). Valid while the tree lives. Inline: siblings mostly share their
    // name, and a document's elements take turns among a few names: the last one found, then the
    // ones found recently, answer without a search.
    const std::u16string* find(const xmlChar* name) noexcept {
        if (name == last_.name && name) return last_.found;
        const Recent& recent = recent_[slotOf(name)];
        if (name == recent.name && name) {
            last_ = recent;
            return recent.found;
        }
        return search(name);
    }

    // The same for a name with a prefix, "prefix:name". Inline: a prefixed element's siblings
    // mostly share its name too.
    const std::u16string* findQualified(const xmlChar* prefix, const xmlChar* name) noexcept {
        if (lastQualified_ && name == lastQualifiedName_ && lastQualified_->prefix == asView(prefix))
            return &lastQualified_->converted;
        return searchQualified(prefix, name);
    }

  private:
    struct Qualified {
        std::string prefix;
        std::u16string converted;
    };
    static std::string_view asView(const xmlChar* text) noexcept {
        return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
    }
    const std::u16string* searchQualified(const xmlChar* prefix, const xmlChar* name) noexcept;
    bool ownedByDictionary(const xmlChar* name) const noexcept;

    struct Recent {
        const xmlChar* name = nullptr;
        const std::u16string* found = nullptr;
    };
    static constexpr std::size_t kRecentBits = 4;
    // The name's place among the recent ones, from the bits of its pointer, mixed.
    static std::size_t slotOf(const xmlChar* name) noexcept {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >>
                                        (64 - kRecentBits));
    }
    // The name looked up or converted, and kept as the last one and among the recent ones.
    const std::u16string* search(const xmlChar* name) noexcept;

    xmlDocPtr doc_;
    std::unordered_map<const xmlChar*, std::u16string> names_;
    // By the name's pointer, one entry per prefix it is seen with.
    std::unordered_map<const xmlChar*, std::vector<std::unique_ptr<Qualified>>> qualified_;
    const xmlChar* lastQualifiedName_ = nullptr;
    const Qualified* lastQualified_ = nullptr;
    Recent last_;
    std::array<Recent, std::size_t{1} << kRecentBits> recent_{};
};

}  // namespace qd::dom
