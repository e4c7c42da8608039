// The tokenizer and parser against the shared CSS parsing vectors (tests/data/css-parsing-tests):
// each file pairs inputs with the expected output, which the parser's output must equal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "companion/css_color.h"
#include "companion/css_decoder.h"
#include "companion/css_parser.h"
#include "json_value.h"
#include "syntax_json.h"

namespace {

json::Value vectors(const char* file) {
    return json::readFile(std::string(QD_SOURCE_DIR) + "/tests/data/css-parsing-tests/" + file);
}

std::u32string text(const json::Value& input) {
    return css::decodeUtf8(input.string);
}

// Runs every pair of a vector file through one parse function.
template <class Parse>
void checkAll(const char* file, Parse parse) {
    json::Value pairs = vectors(file);
    ASSERT_EQ(pairs.array.size() % 2, 0u);
    ASSERT_GT(pairs.array.size(), 0u);
    for (std::size_t i = 0; i < pairs.array.size(); i += 2) {
        const json::Value& input = pairs.array[i];
        const json::Value& expected = pairs.array[i + 1];
        json::Value actual = parse(text(input));
        EXPECT_TRUE(json::equal(actual, expected))
            << file << " input: " << json::dump(input) << "\n  expected: " << json::dump(expected)
            << "\n  actual:   " << json::dump(actual);
    }
}

TEST(CssConformance, ComponentValueList) {
    checkAll("component_value_list.json",
             [](const std::u32string& t) { return syntax_json::valueList(css::parseComponentValueList(t)); });
}

TEST(CssConformance, OneComponentValue) {
    checkAll("one_component_value.json", [](const std::u32string& t) {
        auto result = css::parseComponentValue(t);
        if (auto* error = std::get_if<css::SyntaxError>(&result)) return syntax_json::syntaxError(*error);
        std::vector<json::Value> out;
        syntax_json::appendValue(out, std::get<css::ComponentValue>(result));
        return out.front();
    });
}

TEST(CssConformance, DeclarationList) {
    checkAll("declaration_list.json",
             [](const std::u32string& t) { return syntax_json::list(css::parseDeclarationList(t)); });
}

TEST(CssConformance, OneDeclaration) {
    checkAll("one_declaration.json",
             [](const std::u32string& t) { return syntax_json::item(css::parseDeclaration(t)); });
}

TEST(CssConformance, RuleList) {
    checkAll("rule_list.json",
             [](const std::u32string& t) { return syntax_json::list(css::parseRuleList(t)); });
}

TEST(CssConformance, OneRule) {
    checkAll("one_rule.json", [](const std::u32string& t) { return syntax_json::item(css::parseRule(t)); });
}

TEST(CssConformance, StyleSheet) {
    checkAll("stylesheet.json",
             [](const std::u32string& t) { return syntax_json::list(css::parseStyleSheet(t)); });
}

// A block's contents as the newer syntax reads them mixes declarations with nested rules. A style
// rule's block here holds declarations only (the filter matches element names of top-level rules, so
// a nested rule would have nothing to style) and is read as a list of declarations. The vectors whose
// output holds no nested rule read the same either way, and those are checked; the others need
// nesting, which the module does not do.
TEST(CssConformance, BlockContentsWithoutNestedRules) {
    json::Value pairs = vectors("blocks_contents.json");
    ASSERT_EQ(pairs.array.size() % 2, 0u);
    int applied = 0;
    for (std::size_t i = 0; i < pairs.array.size(); i += 2) {
        const json::Value& input = pairs.array[i];
        const json::Value& expected = pairs.array[i + 1];
        bool nested = false;
        for (const json::Value& item : expected.array)
            nested = nested || (!item.array.empty() && item.array[0].string == "qualified rule");
        if (nested) continue;
        ++applied;
        json::Value actual = syntax_json::list(css::parseDeclarationList(text(input)));
        EXPECT_TRUE(json::equal(actual, expected))
            << "blocks_contents.json input: " << json::dump(input) << "\n  expected: " << json::dump(expected)
            << "\n  actual:   " << json::dump(actual);
    }
    EXPECT_GE(applied, 8);
}

// The byte vectors assume the web's encoding rules: a protocol or environment encoding, UTF-16 byte
// order marks and Latin-1 family pages other than Windows-1252. A stylesheet here has none of those,
// so only the cases that the web would read as UTF-8 with the same reasons apply: a UTF-8 byte order
// mark, or no protocol or environment encoding and bytes that are valid UTF-8.
TEST(CssConformance, StyleSheetBytes) {
    json::Value pairs = vectors("stylesheet_bytes.json");
    int applied = 0;
    for (std::size_t i = 0; i < pairs.array.size(); i += 2) {
        const json::Value& input = pairs.array[i];
        const json::Value& expected = pairs.array[i + 1];
        std::string bytes;
        for (char32_t c : css::decodeUtf8(input.member("css_bytes")->string))
            bytes.push_back(static_cast<char>(c));
        auto given = [&](const char* name) {
            const json::Value* v = input.member(name);
            return v != nullptr && !v->isNull();
        };
        bool bom = bytes.starts_with("\xEF\xBB\xBF");
        bool plain = !given("protocol_encoding") && !given("environment_encoding") && css::isValidUtf8(bytes);
        if (expected.array[1].string != "utf-8" || !(bom || plain)) continue;
        ++applied;
        css::DecodedStyleSheet decoded = css::decodeStyleSheet(bytes);
        EXPECT_EQ(decoded.encoding, css::Encoding::Utf8) << json::dump(input);
        json::Value actual = syntax_json::list(css::parseStyleSheet(decoded.text));
        EXPECT_TRUE(json::equal(actual, expected.array[0]))
            << json::dump(input) << "\n  expected: " << json::dump(expected.array[0])
            << "\n  actual:   " << json::dump(actual);
    }
    EXPECT_GE(applied, 6);
}

// Colour vectors: the expected serialisation is "rgb(r, g, b)" or "rgba(r, g, b, a)" with fractional
// channels, or null for text that is no colour. Channels are kept as bytes, so they compare rounded.
void checkColours(const char* file) {
    json::Value pairs = vectors(file);
    ASSERT_GT(pairs.array.size(), 0u);
    for (std::size_t i = 0; i < pairs.array.size(); i += 2) {
        const std::string& input = pairs.array[i].string;
        const json::Value& expected = pairs.array[i + 1];
        std::optional<css::Colour> colour =
            css::parseColour(css::parseComponentValueList(css::decodeUtf8(input)));
        if (expected.isNull()) {
            EXPECT_FALSE(colour.has_value()) << file << ": " << input;
            continue;
        }
        ASSERT_TRUE(colour.has_value()) << file << ": " << input;
        double channel[4] = {0, 0, 0, 1};
        const std::string& s = expected.string;
        int n =
            std::sscanf(s.c_str(), s.starts_with("rgba") ? "rgba(%lf, %lf, %lf, %lf)" : "rgb(%lf, %lf, %lf)",
                        &channel[0], &channel[1], &channel[2], &channel[3]);
        ASSERT_GE(n, 3) << s;
        EXPECT_EQ(colour->red, std::lround(channel[0])) << file << ": " << input << " -> " << s;
        EXPECT_EQ(colour->green, std::lround(channel[1])) << file << ": " << input << " -> " << s;
        EXPECT_EQ(colour->blue, std::lround(channel[2])) << file << ": " << input << " -> " << s;
        EXPECT_NEAR(colour->alpha, channel[3], 1e-9) << file << ": " << input << " -> " << s;
    }
}

TEST(CssConformance, ColourKeywords) {
    checkColours("color_keywords_3.json");
}
TEST(CssConformance, ColourHexadecimal) {
    checkColours("color_hexadecimal_3.json");
}
TEST(CssConformance, ColourHsl) {
    checkColours("color_hsl_3.json");
}

}  // namespace
