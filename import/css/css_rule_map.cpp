/*
 * Keeps rules in a map that owns them; find lends a pointer that stays valid while the map lives.
 */
#include "import/css/css_rule_map.h"

bool CssRuleMap::insert(const std::u16string& selector, std::unique_ptr<CCSSStyleDef> rule) {
    // On a duplicate key try_emplace does not move from the argument, so the parameter still owns
    // the rejected rule and deletes it.
    return rules_.try_emplace(selector, std::move(rule)).second;
}

CCSSStyleDef* CssRuleMap::find(const std::u16string& name) const {
    const auto it = rules_.find(name);
    return it == rules_.end() ? nullptr : it->second.get();
}
