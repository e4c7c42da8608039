// The rules of the import by selector. Keys compare by UTF-16 units, so an element takes only the
// rule of exactly its name; the first rule of a selector is kept. Every element is looked up: hashed
// once rather than compared along a tree of fifty selectors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "import/css/css_style_def.h"

class CssRuleMap {
  public:
    // Files the rule under the selector unless the selector has one already; false (and the new
    // rule deleted) then.
    bool insert(const std::u16string& selector, std::unique_ptr<CCSSStyleDef> rule);
    // The rule of exactly this name, or none.
    CCSSStyleDef* find(const std::u16string& name) const;
    std::size_t size() const { return rules_.size(); }
    bool empty() const { return rules_.empty(); }

  private:
    struct SelectorHash {
        std::size_t operator()(const std::u16string& name) const noexcept {
            std::uint64_t hash = 14695981039346656037u;
            for (char16_t unit : name) hash = (hash ^ unit) * 1099511628211u;
            return static_cast<std::size_t>(hash);
        }
    };

    std::unordered_map<std::u16string, std::unique_ptr<CCSSStyleDef>, SelectorHash> rules_;
};
