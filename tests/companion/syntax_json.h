// The parser's output in the notation of the CSS parsing test vectors.
#pragma once

#include <string>
#include <variant>

#include "companion/css_syntax_tree.h"
#include "json_value.h"

namespace syntax_json {

// Turns the css types for tokens, component values, declarations and rules into json::Value trees
// that can be compared with expected ones. The item overloads build one node each, list maps them
// over a vector, and nested content goes through valueList to appendValue, which recurses into
// functions and blocks. Leaves end in tokenValue, and text passes through utf8 because the css
// side holds UTF-32 while JSON strings hold bytes. Nodes are arrays led by a kind name, except
// delimiters and punctuation, which are bare strings. No state is kept between calls.
inline std::string utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) json::appendUtf8(out, c);
    return out;
}

// The order is fixed: kind, text as written, numeric value, then the integer flag as a word. 12px
// becomes dimension, 12 as text, 12 as a number, integer, px.
inline json::Value numeric(const char* kind, const css::Token& t) {
    std::vector<json::Value> items = {json::Value::of(kind), json::Value::of(utf8(t.representation)),
                                      json::Value::of(t.number),
                                      json::Value::of(t.isInteger ? "integer" : "number")};
    // Numbers and percentages stop at four items; the unit follows as a fifth for dimensions.
    if (t.type == css::TokenType::Dimension) items.push_back(json::Value::of(utf8(t.value)));
    return json::Value::list(std::move(items));
}

inline json::Value error(const char* what) {
    return json::Value::list({json::Value::of("error"), json::Value::of(what)});
}

inline json::Value pair(const char* kind, const std::u32string& value) {
    return json::Value::list({json::Value::of(kind), json::Value::of(utf8(value))});
}

// Bad tokens and closing brackets become error nodes. A bracket that closes a block is already
// expressed by the block's own array, so one that arrives here stands alone.
inline json::Value tokenValue(const css::Token& t) {
    using css::TokenType;
    switch (t.type) {
        case TokenType::Ident:
            return pair("ident", t.value);
        case TokenType::AtKeyword:
            return pair("at-keyword", t.value);
        case TokenType::Hash:
            return json::Value::list({json::Value::of("hash"), json::Value::of(utf8(t.value)),
                                      json::Value::of(t.isIdHash ? "id" : "unrestricted")});
        case TokenType::String:
            return pair("string", t.value);
        case TokenType::BadString:
            return error("bad-string");
        case TokenType::Url:
            return pair("url", t.value);
        case TokenType::BadUrl:
            return error("bad-url");
        case TokenType::Delim:
            // A delimiter is a single code point kept apart from the token's value, so it is
            // wrapped into a one-character string first.
            return json::Value::of(utf8(std::u32string(1, t.delim)));
        case TokenType::Number:
            return numeric("number", t);
        case TokenType::Percentage:
            return numeric("percentage", t);
        case TokenType::Dimension:
            return numeric("dimension", t);
        case TokenType::UnicodeRange:
            // The bounds are written as plain numbers: u+1? spans 0x10 to 0x1F and gives 16 and
            // 31.
            return json::Value::list({json::Value::of("unicode-range"), json::Value::of(double(t.rangeStart)),
                                      json::Value::of(double(t.rangeEnd))});
        case TokenType::IncludeMatch:
            return json::Value::of("~=");
        case TokenType::DashMatch:
            return json::Value::of("|=");
        case TokenType::PrefixMatch:
            return json::Value::of("^=");
        case TokenType::SuffixMatch:
            return json::Value::of("$=");
        case TokenType::SubstringMatch:
            return json::Value::of("*=");
        case TokenType::Column:
            return json::Value::of("||");
        case TokenType::Whitespace:
            return json::Value::of(" ");
        case TokenType::Cdo:
            return json::Value::of("<!--");
        case TokenType::Cdc:
            return json::Value::of("-->");
        case TokenType::Colon:
            return json::Value::of(":");
        case TokenType::Semicolon:
            return json::Value::of(";");
        case TokenType::Comma:
            return json::Value::of(",");
        case TokenType::CloseSquare:
            return error("]");
        case TokenType::CloseParen:
            return error(")");
        case TokenType::CloseCurly:
            return error("}");
        // OpenCurly and OpenSquare have no case above and would end here; appendValue writes
        // blocks as arrays without passing their opening token to this switch.
        default:
            return error("unexpected token");
    }
}

// Declared ahead because appendValues and appendValue call each other.
inline void appendValue(std::vector<json::Value>& out, const css::ComponentValue& v);

// Appends to the caller's vector instead of returning an array, so children can follow a
// function's name in the same array.
inline void appendValues(std::vector<json::Value>& out, const css::ComponentValues& values) {
    for (const css::ComponentValue& v : values) appendValue(out, v);
}

inline json::Value valueList(const css::ComponentValues& values) {
    std::vector<json::Value> out;
    appendValues(out, values);
    return json::Value::list(std::move(out));
}

// Takes the output vector because one value can add two entries: the token and an error after it.
inline void appendValue(std::vector<json::Value>& out, const css::ComponentValue& v) {
    using Kind = css::ComponentValue::Kind;
    if (v.kind() == Kind::Token) {
        out.push_back(tokenValue(v.token()));
        // The token's own node comes first, then the error. A string cut off after abc gives
        // string, abc and then error, eof-in-string. Any type other than Url is reported as a
        // string, so the flag must be set on those two kinds alone.
        if (v.token().endedByEof) {
            out.push_back(error(v.token().type == css::TokenType::Url ? "eof-in-url" : "eof-in-string"));
        }
        return;
    }
    std::vector<json::Value> items;
    if (v.kind() == Kind::Function) {
        items.push_back(json::Value::of("function"));
        items.push_back(json::Value::of(utf8(v.token().value)));
    } else {
        // Whatever is neither curly nor square is written as round brackets.
        items.push_back(json::Value::of(v.blockType() == css::TokenType::OpenCurly    ? "{}"
                                        : v.blockType() == css::TokenType::OpenSquare ? "[]"
                                                                                      : "()"));
    }
    appendValues(items, v.children());
    out.push_back(json::Value::list(std::move(items)));
}

inline json::Value syntaxError(css::SyntaxError e) {
    switch (e) {
        case css::SyntaxError::Empty:
            return error("empty");
        case css::SyntaxError::ExtraInput:
            return error("extra-input");
        default:
            return error("invalid");
    }
}

inline json::Value item(const css::AtRule& r) {
    // The last item tells a rule without a block from one with an empty block: null for the first,
    // an empty array for the second.
    return json::Value::list({json::Value::of("at-rule"), json::Value::of(utf8(r.name)), valueList(r.prelude),
                              r.block ? valueList(*r.block) : json::Value::null()});
}
inline json::Value item(const css::QualifiedRule& r) {
    return json::Value::list({json::Value::of("qualified rule"), valueList(r.prelude), valueList(r.block)});
}
inline json::Value item(const css::Declaration& d) {
    return json::Value::list({json::Value::of("declaration"), json::Value::of(utf8(d.name)),
                              valueList(d.value), json::Value::of(d.important)});
}
// Lets a SyntaxError be one alternative of a variant beside rules and declarations.
inline json::Value item(css::SyntaxError e) {
    return syntaxError(e);
}

// An overload for a further css type must be declared above this template: the call in the lambda
// finds the names in this namespace that are visible here, and argument lookup searches the css
// namespace instead. All overloads return json::Value, as std::visit needs one common return type.
template <class... Alternatives>
json::Value item(const std::variant<Alternatives...>& v) {
    return std::visit([](const auto& x) { return item(x); }, v);
}

// Gives one entry per item in the same order, and an empty array for an empty vector.
template <class Item>
json::Value list(const std::vector<Item>& items) {
    std::vector<json::Value> out;
    for (const Item& i : items) out.push_back(item(i));
    return json::Value::list(std::move(out));
}

}  // namespace syntax_json
