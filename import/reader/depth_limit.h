// The bound on the recursions that follow the levels of the DOM: the walk and the style lookups
// over an element's ancestors. It lies above the parser's own nesting limit, so every document
// the parser accepts is walked whole, and keeps any host DOM from exhausting the stack.
#pragma once

constexpr int kMaxDomDepth = 512;

// Raised when a recursion passes the bound; the walk absorbs it like any failure of one node.
struct DepthLimitExceeded {};

inline void checkStyleDepth(int depth) {
    if (depth > kMaxDomDepth) throw DepthLimitExceeded{};
}
