/*
 * Splits a media list at its commas into queries, each a row of pointers into the prelude, and
 * accepts the list as soon as one query matches.
 */
#include "companion/css_media.h"

#include <vector>

#include "companion/css_keyword.h"

namespace css {
namespace {

bool queryApplies(const std::vector<const ComponentValue*>& query) {
    std::size_t i = 0;
    // A lone "only" is not skipped: it is then read as the media type and matches nothing.
    if (query.size() == 2 && query[0]->isToken(TokenType::Ident) &&
        isKeyword(query[0]->token().value, "only")) {
        i = 1;
    }
    if (query.size() != i + 1 || !query[i]->isToken(TokenType::Ident)) return false;
    const std::u32string& type = query[i]->token().value;
    return isKeyword(type, "all") || isKeyword(type, "print");
}

}  // namespace

bool mediaAppliesToPrint(const ComponentValues& prelude) {
    std::vector<std::vector<const ComponentValue*>> queries(1);
    bool empty = true;
    for (const ComponentValue& v : prelude) {
        if (v.isWhitespace()) continue;
        // A comma counts as content, so "," makes two empty queries that match nothing, not an
        // empty list that applies.
        empty = false;
        if (v.isToken(TokenType::Comma)) {
            queries.emplace_back();
        } else {
            queries.back().push_back(&v);
        }
    }
    if (empty) return true;
    for (const std::vector<const ComponentValue*>& query : queries) {
        if (queryApplies(query)) return true;
    }
    return false;
}

}  // namespace css
