#include "companion/css_media.h"

#include <optional>
#include <span>
#include <vector>

#include "companion/css_keyword.h"

namespace css {
namespace {

// Conditions are true, false or unknown (a feature that cannot be decided); a query matches only
// when it comes out true.
enum class Truth { False, Unknown, True };

Truth negated(Truth t) {
    return t == Truth::True ? Truth::False : t == Truth::False ? Truth::True : Truth::Unknown;
}

Truth both(Truth a, Truth b) {
    return a == Truth::False || b == Truth::False       ? Truth::False
           : a == Truth::Unknown || b == Truth::Unknown ? Truth::Unknown
                                                        : Truth::True;
}

Truth either(Truth a, Truth b) {
    return negated(both(negated(a), negated(b)));
}

using Values = std::span<const ComponentValue* const>;

bool isWord(const ComponentValue* v, std::string_view keyword) {
    return v->isToken(TokenType::Ident) && isKeyword(v->token().value, keyword);
}

std::vector<const ComponentValue*> significant(const ComponentValues& values) {
    std::vector<const ComponentValue*> out;
    for (const ComponentValue& v : values) {
        if (!v.isWhitespace()) out.push_back(&v);
    }
    return out;
}

std::optional<Truth> condition(Values v, bool orAllowed);

// A feature on its own: known for colour only.
Truth booleanFeature(const ComponentValue& name) {
    if (isKeyword(name.token().value, "color")) return Truth::True;
    if (isKeyword(name.token().value, "monochrome")) return Truth::False;
    return Truth::Unknown;
}

// A condition in parentheses, a feature, or anything else in parentheses or a function, which
// the grammar keeps for later levels and which is unknown here; none for what is none of these.
std::optional<Truth> inParens(const ComponentValue& v) {
    if (v.kind() == ComponentValue::Kind::Function) return Truth::Unknown;
    if (!v.isBlock(TokenType::OpenParen)) return std::nullopt;
    std::vector<const ComponentValue*> inside = significant(v.children());
    if (std::optional<Truth> nested = condition(inside, true)) return nested;
    if (inside.size() == 1 && inside[0]->isToken(TokenType::Ident)) return booleanFeature(*inside[0]);
    return Truth::Unknown;
}

// "not" and one term, or terms joined all by "and" or (where allowed) all by "or".
std::optional<Truth> condition(Values v, bool orAllowed) {
    if (v.empty()) return std::nullopt;
    if (isWord(v[0], "not")) {
        if (v.size() != 2) return std::nullopt;
        std::optional<Truth> term = inParens(*v[1]);
        if (!term) return std::nullopt;
        return negated(*term);
    }
    std::optional<Truth> result = inParens(*v[0]);
    if (!result || v.size() == 1) return result;
    bool conjunction = isWord(v[1], "and");
    if (!conjunction && !(orAllowed && isWord(v[1], "or"))) return std::nullopt;
    const char* joiner = conjunction ? "and" : "or";
    for (std::size_t i = 1; i < v.size(); i += 2) {
        if (!isWord(v[i], joiner) || i + 1 == v.size()) return std::nullopt;
        std::optional<Truth> term = inParens(*v[i + 1]);
        if (!term) return std::nullopt;
        result = conjunction ? both(*result, *term) : either(*result, *term);
    }
    return result;
}

bool isMediaType(const ComponentValue* v) {
    if (!v->isToken(TokenType::Ident)) return false;
    for (const char* reserved : {"only", "not", "and", "or", "layer"}) {
        if (isKeyword(v->token().value, reserved)) return false;
    }
    return true;
}

// A condition alone, or "not" or "only", a media type and "and" with a condition without "or".
std::optional<Truth> query(Values v) {
    if (v.empty()) return std::nullopt;
    bool negative = isWord(v[0], "not");
    bool modified = negative || isWord(v[0], "only");
    std::size_t type = modified ? 1 : 0;
    if (type == v.size() || !isMediaType(v[type])) {
        if (negative || !modified) return condition(v, true);
        return std::nullopt;
    }
    const std::u32string& name = v[type]->token().value;
    Truth result = isKeyword(name, "all") || isKeyword(name, "print") ? Truth::True : Truth::False;
    if (type + 1 < v.size()) {
        if (!isWord(v[type + 1], "and")) return std::nullopt;
        std::optional<Truth> rest = condition(v.subspan(type + 2), false);
        if (!rest) return std::nullopt;
        result = both(result, *rest);
    }
    return negative ? negated(result) : result;
}

}  // namespace

bool mediaAppliesToPrint(const ComponentValues& prelude) {
    std::vector<const ComponentValue*> values = significant(prelude);
    if (values.empty()) return true;
    Values rest(values);
    for (;;) {
        std::size_t comma = 0;
        while (comma < rest.size() && !rest[comma]->isToken(TokenType::Comma)) ++comma;
        if (query(rest.first(comma)) == Truth::True) return true;
        if (comma == rest.size()) return false;
        rest = rest.subspan(comma + 1);
    }
}

}  // namespace css
