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
    if (text.empty()) return;
    std::u16string result;
    result.reserve(text.size());
    bool inWord = false;
    for (const char16_t c : text) {
        if (iswspace(c)) {
            if (inWord) result.push_back(u' ');
            inWord = false;
        } else {
            result.push_back(c);
            inWord = true;
        }
    }
    if (!result.empty() && result.back() == u' ') result.pop_back();
    text = std::move(result);
}
