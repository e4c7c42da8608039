#include "import/string_utils.h"

#include "qdplatform/windows.h"

std::vector<std::u16string> splitString(const std::u16string& text, const std::u16string& delimiter) {
    std::vector<std::u16string> pieces;
    if (text.empty() || delimiter.empty()) {
        if (!text.empty()) pieces.push_back(text);
        return pieces;
    }
    std::size_t pos = 0;
    while (true) {
        const std::size_t found = text.find(delimiter, pos);
        if (found == std::u16string::npos) {
            pieces.push_back(text.substr(pos));
            break;
        }
        pieces.push_back(text.substr(pos, found - pos));
        pos = found + delimiter.size();
        if (pos >= text.size()) break;
    }
    return pieces;
}

void collapseWhitespace(std::u16string& text) {
    // The result is never longer than the text, so it is built in place over the text itself.
    std::size_t out = 0;
    bool pendingSpace = false;
    for (const char16_t c : text) {
        // Printable ASCII is never white space: most text needs no further test.
        const bool space = (c <= 0x20 || c >= 0x7F) && iswspace(c);
        if (space) {
            pendingSpace = out != 0;
            continue;
        }
        if (pendingSpace) text[out++] = u' ';
        pendingSpace = false;
        text[out++] = c;
    }
    text.resize(out);
}
