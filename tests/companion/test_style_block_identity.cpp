// The module's block, byte for byte: hashes of the blocks that generated and hand-written
// stylesheets give, and random stylesheets against a block built the plain way, from the whole
// syntax tree of the text at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <variant>

#include "companion/css_decoder.h"
#include "companion/css_keyword.h"
#include "companion/css_media.h"
#include "companion/css_parser.h"
#include "companion/css_selector.h"
#include "companion/style_record.h"
#include "companion/style_record_layout.h"
#include "companion_harness.h"
#include "generated_style_sheet.h"

namespace {

// Checks the module's block in two ways. Fixed stylesheets are compared by a 64-bit hash of the
// block's bytes, so a change in the output shows without whole blocks being stored here. Nested,
// random and generated stylesheets are compared byte for byte with the result of
// PlainBlockBuilder, which parses the text into a full tree, walks its rules in source order,
// gathers one style per name and then writes the records behind a header. That second way needs no
// expected values, so it can run on thousands of texts.
std::uint64_t fnv1a(const std::vector<unsigned char>& bytes) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char b : bytes) {
        hash ^= b;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// The records of a stylesheet from its whole tree: every rule list and declaration list read in
// full before any of it is used.
class PlainBlockBuilder {
  public:
    // Call it once per builder: styles_ and index_ are not cleared, so a second stylesheet would
    // add to the styles of the first. Room for the header is reserved at the start and filled at
    // the end, because the record count and the size are known only after the last record.
    std::vector<unsigned char> build(std::string_view bytes) {
        walk(css::parseStyleSheet(css::decodeStyleSheet(bytes).text));
        std::vector<unsigned char> block(sizeof(css::BlockHeader));
        css::BlockHeader header{};
        header.firstRecord = sizeof(css::BlockHeader);
        for (const auto& [name, style] : styles_) {
            // The count rises only when appendStyleRecord answers true, so recordCount can be
            // smaller than the number of styles.
            if (css::appendStyleRecord(name, style, block)) ++header.recordCount;
        }
        header.blockSize = static_cast<std::uint32_t>(block.size());
        // The header is copied through block.data() after the last append, since appending may
        // move the vector's storage.
        std::memcpy(block.data(), &header, sizeof header);
        return block;
    }

  private:
    // Source order decides both the order of new names and which declaration counts as the later
    // one. A media rule that applies to print has its block parsed as a rule list and walked by
    // recursion, so a nested rule is reached only if each media rule around it applies. Other
    // at-rules are skipped together with their contents.
    void walk(css::RuleList rules) {
        for (css::RuleListItem& item : rules) {
            if (auto* rule = std::get_if<css::QualifiedRule>(&item)) {
                add(*rule);
            } else if (auto* at = std::get_if<css::AtRule>(&item)) {
                // The block is tested first, so a media rule without one is dropped before its
                // prelude is moved from. Neither the prelude nor the block is read again after its
                // move.
                if (at->block && css::isKeyword(at->name, "media") &&
                    css::mediaAppliesToPrint(std::move(at->prelude))) {
                    walk(css::parseRuleList(std::move(*at->block)));
                }
            }
        }
    }

    // A rule without usable names is left before its block is parsed. Otherwise the block is
    // parsed once and its declarations are applied, in order, to the style of each name.
    void add(css::QualifiedRule& rule) {
        std::optional<std::vector<std::u32string>> names = css::recordNames(rule.prelude);
        if (!names || names->empty()) return;
        css::DeclarationList declarations = css::parseDeclarationList(std::move(rule.block));
        for (const std::u32string& name : *names) {
            // styles_.size() is the slot a new name will take, while a known name keeps its first
            // slot. With b {} a {} b {} the slots are b 0 and a 1, and the third rule adds to slot
            // 0.
            auto [it, added] = index_.try_emplace(name, styles_.size());
            if (added) styles_.emplace_back(name, css::DeclaredStyle{});
            for (const css::DeclarationListItem& declaration : declarations) {
                if (auto* d = std::get_if<css::Declaration>(&declaration))
                    css::applyDeclaration(*d, styles_[it->second].second);
            }
        }
    }

    // Kept in order of first appearance, which becomes the order of the records. index_ stores
    // positions rather than pointers because growth of this vector may move its elements.
    std::vector<std::pair<std::u32string, css::DeclaredStyle>> styles_;
    std::map<std::u32string, std::size_t> index_;
};

class StyleBlockIdentity : public CompanionTest {};

struct HashCase {
    const char* what;
    // A plain literal converts up to its first NUL, so a case with a NUL byte would need its
    // length given.
    std::string css;
    // Covers the whole block, header included. Cases may share a value: the broken declarations
    // and the @media without a block both leave a single record a in green, and so have the same
    // hash.
    std::uint64_t hash;
};

TEST_F(StyleBlockIdentity, BlocksKeepTheirBytes) {
    const HashCase cases[] = {
        {"generated 64 KB, seed 1", generated_css::styleSheet(64 << 10, 1), 0x57068761dcce0ac2ull},
        {"generated 64 KB, seed 2", generated_css::styleSheet(64 << 10, 2), 0x2d5bba2531816646ull},
        {"generated 64 KB, seed 3", generated_css::styleSheet(64 << 10, 3), 0x2f4852e257ec5383ull},
        {"generated 256 KB, seed 4", generated_css::styleSheet(256 << 10, 4), 0x9c133b3ada968ad8ull},
        {"rules inside and after @media",
         "p{color:red} @media print { p { color: blue; margin: 1pt } q{display:inline} } q{margin:2pt}",
         0x89cc459364868dbaull},
        {"@media blocks of other media and at-rules with blocks skipped",
         "@media screen { p { color: red } } @font-face { p { x } } @page { margin: 1cm } p { width: 3cm }",
         0xb5675834ccfd66bdull},
        {"nested @media", "@media print { @media all { a { color: red } } b { color: blue } } c {}",
         0xfa1c11ab7b61b138ull},
        {"@media cut short by the end", "@media print { a { color: red } b { margin: 1pt",
         0x2ee35ec5571eae4dull},
        {"@media without a block", "@media print; a { color: green } @media print", 0xb6aa4d27c7a31959ull},
        {"stray closing brackets", "} a { color: red } ) b { color: blue } ] c { x: y }",
         0xad8aa3375c8c1ed5ull},
        {"brackets inside blocks",
         "a { color: red; x: (}); color: blue } b { y: [ ; ] ; font-weight: bold } c{z:{;};margin:1pt}",
         0xbf105857b9cd05ull},
        {"at-rules inside declarations", "a { @x y; color: red; @z { color: blue } margin: 2pt }",
         0xcefe83cae6a5a0c6ull},
        {"broken declarations", "a { 5: x; color red; ;; : y; color: green !important; color: blue }",
         0xb6aa4d27c7a31959ull},
        {"a rule cut short in its prelude", "a { color: red } b, c", 0x9e7b807752e17406ull},
        {"an empty selector makes the rule invalid", "a, , b { color: red } a { margin: 1pt }",
         0xb5d1fe1c60499b99ull},
        {"selectors of every kind",
         "a.b, #c, [d], e:hover, f > g, h i, *, x|y, *|z, |w { color: red } x|y { margin: 1pt }",
         0x4b74dcaeaeacc47aull},
        {"comments, CDO and CDC", "<!-- a { color: red } --> /* b { } */ c /* x */ { color: /**/ blue }",
         0x33161d3f69993c8bull},
        {"strings and urls cut short", "a { content: \"x\n; color: red } b { background: url(x y) #fff }",
         0xa77a7276939b174dull},
        {"windows-1252", "@charset \"windows-1252\"; \xE9t\xE9 { font-family: caf\xE9 }",
         0x3a4a38b8a08dcfe0ull},
        {"CR LF, form feeds and NUL-free control bytes", "a\r\n{\fcolor:\r\nred\x01}\r\nb{margin:1pt}",
         0x10357a4348c70fdaull},
    };
    for (const HashCase& c : cases) {
        ParsedStyleSheet parsed = parse(c.css);
        ASSERT_EQ(parsed.status, 0) << c.what;
        // A mismatch prints the actual hash in hexadecimal, the form used in the table.
        EXPECT_EQ(fnv1a(parsed.bytes), c.hash) << c.what << std::hex << " 0x" << fnv1a(parsed.bytes);
    }
}

// Pieces that build rules, at-rules and blocks in every order and cut them anywhere.
const char* const kPieces[] = {
    "p",         "h1",         "x|y",    "*",          ".c",    "#i",        ",",      " ",       "\n",
    "{",         "}",          "(",      ")",          "[",     "]",         ";",      ":",       "!",
    "important", "'",          "\"",     "/*",         "*/",    "<!--",      "-->",    "@media ", "print",
    "screen",    "all",        "not ",   "only ",      "and",   "(color)",   "@page",  "@import", "url(",
    "color",     "red",        "#fff",   "rgb(1,2,3)", "1pt",   "2em",       "margin", "display", "block",
    "inline",    "table-cell", "border", "thin",       "solid", "font-size", "width",  "3cm",     "\\",
};

// Joins 0 to 79 pieces, so the empty stylesheet can occur too. The generator is taken by
// reference, so each call continues its sequence. Remainders of the raw mt19937 output give the
// same pieces with every standard library, which std::uniform_int_distribution does not promise.
std::string randomStyleSheet(std::mt19937& random) {
    std::string css;
    for (std::size_t n = random() % 80; n > 0; --n) css += kPieces[random() % std::size(kPieces)];
    return css;
}

// Values nested inside functions and blocks, which the module reads no deeper than it needs.
TEST_F(StyleBlockIdentity, NestedValuesAsFromTheWholeTree) {
    // A balanced nest 1000 levels deep, placed below in unknown properties, beside a colour and
    // inside rgb().
    const std::string deep = std::string(1000, '(') + std::string(1000, ')');
    const std::string cases[] = {
        "a { background: foo(bar(baz)) red; color: rgb(1, calc(2), 3) }",
        "a { background: linear-gradient(rgba(0, 0, 0, 0.5), transparent), #123 url(x.png) }",
        "a { list-style: url(x) square; color: rgba(1, 2, 3, 0.5); border: thin solid rgb(1, 2, 3) }",
        "a { color: hsl((1), 2%, 3%); margin: [1pt]; width: (3cm); font-family: f(g(h)), serif }",
        "a { x: " + deep + "; color: red; y: [" + deep + "]; margin: 1pt }",
        "a { background: " + deep + " blue; color: rgb(" + deep + ", 2, 3) }",
        "a { color: red; x: ((((( }",
    };
    // Each case gets a fresh builder, as its styles would otherwise carry over.
    for (const std::string& css : cases) EXPECT_EQ(parse(css).bytes, PlainBlockBuilder().build(css)) << css;
}

TEST_F(StyleBlockIdentity, RandomStyleSheetsAsFromTheWholeTree) {
    std::mt19937 random(71123);
    // Stops at the first stylesheet that differs, so the output shows one text instead of
    // thousands.
    for (int i = 0; i < 3000 && !HasFailure(); ++i) {
        std::string css = randomStyleSheet(random);
        ParsedStyleSheet parsed = parse(css);
        ASSERT_EQ(parsed.status, 0) << css;
        EXPECT_EQ(parsed.bytes, PlainBlockBuilder().build(css)) << css;
    }
    // Seed 5 is not among the hashed cases, so this adds a long, well-formed text to the short
    // random ones.
    std::string generated = generated_css::styleSheet(128 << 10, 5);
    EXPECT_EQ(parse(generated).bytes, PlainBlockBuilder().build(generated));
}

}  // namespace
