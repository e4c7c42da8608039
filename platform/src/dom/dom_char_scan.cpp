#include "dom/dom_char_scan.h"

#include <cctype>
#include <string>

namespace qd::dom {

namespace {

bool allowedControl(unsigned c) {
    return c == 0x9 || c == 0xA || c == 0xD;
}

// Lines and columns as the characters go by.
struct Position {
    long line = 1;
    long column = 1;
    bool afterCr = false;
    void advance(unsigned c) {
        if (c == 0xA) {
            if (!afterCr) ++line;
            column = 1;
        } else if (c == 0xD) {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        afterCr = c == 0xD;
    }
};

// The encoding named in an XML declaration at the start of ASCII-compatible bytes, lower-cased.
std::string declaredEncoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml") return {};
    std::string_view head = bytes.substr(0, kDeclarationReach);
    std::string_view decl = head.substr(0, head.find("?>"));
    size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    size_t quote = decl.find_first_of("\"'", at);
    if (quote == std::string_view::npos) return {};
    size_t end = decl.find(decl[quote], quote + 1);
    if (end == std::string_view::npos) return {};
    std::string name(decl.substr(quote + 1, end - quote - 1));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::optional<IllegalCharacter> scanUtf16(std::string_view bytes, size_t start, bool bigEndian) {
    Position pos;
    auto unitAt = [&](size_t i) {
        unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    size_t i = start;
    for (; i + 1 < bytes.size(); i += 2) {
        unsigned unit = unitAt(i);
        bool bad = (unit < 0x20 && !allowedControl(unit)) || unit == 0xFFFE || unit == 0xFFFF ||
                   (unit >= 0xDC00 && unit <= 0xDFFF);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            bool paired = i + 3 < bytes.size() && unitAt(i + 2) >= 0xDC00 && unitAt(i + 2) <= 0xDFFF;
            if (!paired) bad = true;
            if (!bad) i += 2;
        }
        if (bad) return IllegalCharacter{i, pos.line, pos.column};
        pos.advance(unit);
    }
    if (i < bytes.size()) return IllegalCharacter{i, pos.line, pos.column};
    return std::nullopt;
}

std::optional<IllegalCharacter> scanBytes(std::string_view bytes, size_t start, bool utf8) {
    Position pos;
    for (size_t i = start; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 && !allowedControl(c)) return IllegalCharacter{i, pos.line, pos.column};
        if (utf8 && i + 2 < bytes.size()) {
            unsigned char c1 = static_cast<unsigned char>(bytes[i + 1]);
            unsigned char c2 = static_cast<unsigned char>(bytes[i + 2]);
            bool nonCharacter = c == 0xEF && c1 == 0xBF && (c2 == 0xBE || c2 == 0xBF);
            bool surrogate = c == 0xED && c1 >= 0xA0 && c1 <= 0xBF;
            if (nonCharacter || surrogate) return IllegalCharacter{i, pos.line, pos.column};
        }
        // Continuation bytes of UTF-8 do not start a character.
        if (!utf8 || (c & 0xC0) != 0x80) pos.advance(c);
    }
    return std::nullopt;
}

}  // namespace

std::optional<IllegalCharacter> findIllegalCharacter(std::string_view bytes) {
    auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
    using namespace std::string_view_literals;
    if (starts("\xFF\xFE"sv) && !starts("\xFF\xFE\0\0"sv)) return scanUtf16(bytes, 2, false);
    if (starts("\xFE\xFF"sv)) return scanUtf16(bytes, 2, true);
    if (starts("<\0?\0"sv)) return scanUtf16(bytes, 0, false);
    if (starts("\0<\0?"sv)) return scanUtf16(bytes, 0, true);
    if (starts("\xEF\xBB\xBF"sv)) return scanBytes(bytes, 3, true);
    std::string encoding = declaredEncoding(bytes);
    return scanBytes(bytes, 0, encoding.empty() || encoding == "utf-8" || encoding == "utf8");
}

}  // namespace qd::dom
