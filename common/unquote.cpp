/*
 * Strips one quote character from each end; a lone quote counts as both ends.
 */
#include "common/unquote.h"

void unquote(std::u16string& text) {
    const auto isQuote = [](char16_t c) { return c == u'"' || c == u'\''; };
    if (text.empty() || !isQuote(text.front()) || !isQuote(text.back())) return;
    text = text.size() < 2 ? std::u16string() : text.substr(1, text.size() - 2);
}
