// The rules of the import by selector. Keys compare by UTF-16 units, so an element takes only the
// rule of exactly its name; the first rule of a selector is kept. Every element is looked up: hashed
// once rather than compared along a tree of fifty selectors.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "common/name_hash.h"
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
    std::unordered_map<std::u16string, std::unique_ptr<CCSSStyleDef>, NameHash> rules_;
};
