#include "companion/css_syntax_tree.h"

namespace css {

ComponentValue::~ComponentValue() {
    if (children_.empty()) return;
    // Flatten the subtree into a work list, so that every value destroyed here has no children.
    std::vector<ComponentValue> pending = std::move(children_);
    while (!pending.empty()) {
        ComponentValue last = std::move(pending.back());
        pending.pop_back();
        for (ComponentValue& child : last.children_) pending.push_back(std::move(child));
        last.children_.clear();
    }
}

}  // namespace css
