#include "companion/css_media.h"

#include <optional>
#include <span>
#include <unordered_map>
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

bool isParenthesis(const ComponentValue& v) {
    return v.isBlock(TokenType::OpenParen);
}

std::vector<const ComponentValue*> significant(const ComponentValues& values) {
    std::vector<const ComponentValue*> out;
    for (const ComponentValue& v : values) {
        if (!v.isWhitespace()) out.push_back(&v);
    }
    return out;
}

bool isMediaType(const ComponentValue* v) {
    if (!v->isToken(TokenType::Ident)) return false;
    for (const char* reserved : {"only", "not", "and", "or", "layer"}) {
        if (isKeyword(v->token().value, reserved)) return false;
    }
    return true;
}

// A feature on its own: known for colour only.
Truth booleanFeature(const ComponentValue& name) {
    if (isKeyword(name.token().value, "color")) return Truth::True;
    if (isKeyword(name.token().value, "monochrome")) return Truth::False;
    return Truth::Unknown;
}

// The queries of one prelude. Parentheses nest as deep as the text makes them, so the truth of
// each parenthesis is worked out before the one around it, with no call depth.
class MediaQueries {
  public:
    explicit MediaQueries(const ComponentValues& prelude) {
        std::vector<std::pair<const ComponentValue*, bool>> pending;  // a parenthesis, its inside done
        for (const ComponentValue& v : prelude) {
            if (isParenthesis(v)) pending.emplace_back(&v, false);
        }
        while (!pending.empty()) {
            auto [parenthesis, insideDone] = pending.back();
            if (!insideDone) {
                pending.back().second = true;
                for (const ComponentValue& child : parenthesis->children()) {
                    if (isParenthesis(child)) pending.emplace_back(&child, false);
                }
                continue;
            }
            pending.pop_back();
            truths_[parenthesis] = truthInside(*parenthesis);
        }
    }

    // A condition alone, or "not" or "only", a media type and "and" with a condition without "or";
    // none for a query that breaks the grammar.
    std::optional<Truth> query(Values v) const {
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

  private:
    // A condition in parentheses, a feature, or anything else in parentheses, which the grammar
    // keeps for later levels and which is unknown here.
    Truth truthInside(const ComponentValue& parenthesis) const {
        std::vector<const ComponentValue*> inside = significant(parenthesis.children());
        if (std::optional<Truth> nested = condition(inside, true)) return *nested;
        if (inside.size() == 1 && inside[0]->isToken(TokenType::Ident)) return booleanFeature(*inside[0]);
        return Truth::Unknown;
    }

    // A term of a condition: a parenthesis, or a function (unknown, as anything in parentheses);
    // none for anything else.
    std::optional<Truth> term(const ComponentValue& v) const {
        if (v.kind() == ComponentValue::Kind::Function) return Truth::Unknown;
        if (!isParenthesis(v)) return std::nullopt;
        return truths_.at(&v);
    }

    // "not" and one term, or terms joined all by "and" or (where allowed) all by "or".
    std::optional<Truth> condition(Values v, bool orAllowed) const {
        if (v.empty()) return std::nullopt;
        if (isWord(v[0], "not")) {
            if (v.size() != 2) return std::nullopt;
            std::optional<Truth> only = term(*v[1]);
            if (!only) return std::nullopt;
            return negated(*only);
        }
        std::optional<Truth> result = term(*v[0]);
        if (!result || v.size() == 1) return result;
        bool conjunction = isWord(v[1], "and");
        if (!conjunction && !(orAllowed && isWord(v[1], "or"))) return std::nullopt;
        const char* joiner = conjunction ? "and" : "or";
        for (std::size_t i = 1; i < v.size(); i += 2) {
            if (!isWord(v[i], joiner) || i + 1 == v.size()) return std::nullopt;
            std::optional<Truth> next = term(*v[i + 1]);
            if (!next) return std::nullopt;
            result = conjunction ? both(*result, *next) : either(*result, *next);
        }
        return result;
    }

    std::unordered_map<const ComponentValue*, Truth> truths_;
};

}  // namespace

bool mediaAppliesToPrint(const ComponentValues& prelude) {
    std::vector<const ComponentValue*> values = significant(prelude);
    if (values.empty()) return true;
    MediaQueries queries(prelude);
    Values rest(values);
    for (;;) {
        std::size_t comma = 0;
        while (comma < rest.size() && !rest[comma]->isToken(TokenType::Comma)) ++comma;
        if (queries.query(rest.first(comma)) == Truth::True) return true;
        if (comma == rest.size()) return false;
        rest = rest.subspan(comma + 1);
    }
}

}  // namespace css
