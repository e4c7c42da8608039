// Stylesheets that look like the ones documents name: type selectors and selector lists among
// classes, ids, attributes, pseudo-classes and combinators, many properties (some !important, some
// broken), comments, @media blocks for print and other media, @import, @font-face and @page.
// The same size and seed give the same text on every machine: only the engine's raw output is used.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace generated_css {

// Builds the text by appending to out_ and takes each choice from random_, so the draws one helper
// makes decide what the next one gets. Adding a draw or a table entry can therefore change
// everything a seed gives from that point on.
class StyleSheetWriter {
  public:
    explicit StyleSheetWriter(std::uint32_t seed) : random_(seed) {}

    // The size is checked before each pass, so the last rule or media block is written whole, and
    // a size below the header's gives the header alone. Assigning to out_ starts the text afresh
    // after an earlier call moved it away, but random_ goes on from where it was, so a second call
    // gives other rules.
    std::string write(std::size_t bytes) {
        out_ = "@charset \"utf-8\";\n/* Generated stylesheet \xE2\x80\x94 layout for print */\n";
        out_ += "@import url(\"base.css\");\n\n";
        int rules = 0;
        while (out_.size() < bytes) {
            ++rules;
            if (rules % 7 == 0) comment();
            // The media block is tested first and wins where both divide: pass 2231 is 23 * 97 and
            // gives a media block. The comment above comes on top of these, so pass 161, 7 * 23,
            // writes a comment and then a media block.
            if (rules % 23 == 0) {
                mediaBlock();
            } else if (rules % 97 == 0) {
                otherAtRule();
            } else {
                styleRule("");
            }
        }
        return std::move(out_);
    }

  private:
    static constexpr std::string_view kElements[] = {
        "book",   "chapter", "section",  "title",    "subtitle", "para",   "emphasis", "list",    "item",
        "table",  "row",     "cell",     "link",     "note",     "figure", "caption",  "code",    "quote",
        "author", "date",    "abstract", "appendix", "glossary", "term",   "footnote", "heading", "h1",
        "h2",     "h3",      "h4",       "p",        "em",       "strong", "b",        "i",       "ul",
        "ol",     "li",      "a",        "span",     "div",      "pre",    "dl",       "dt",      "dd",
        "tr",     "td",      "th",       "thead",    "tbody",    "sub",    "sup",      "small",   "address",
        "cite",   "kbd",     "abbr",     "preface",  "part",     "index",  "sidebar",  "example", "warning",
        "tip",    "keyword", "variable", "function", "command",  "option", "filename", "menu",    "button",
    };
    static constexpr std::string_view kClasses[] = {"note",  "warning", "lead",   "first", "last",
                                                    "intro", "summary", "hidden", "wide",  "compact"};
    static constexpr std::string_view kPseudo[] = {":hover",       ":first-child",     ":last-child",
                                                   "::before",     ":nth-child(2n+1)", ":not(.hidden)",
                                                   "::first-line", ":lang(en)"};
    static constexpr std::string_view kCombinators[] = {" ", " > ", " + ", " ~ "};
    // Entries carry no semicolon, because styleRule decides whether to write one. The last three
    // are the broken ones: a missing value, a size that is no size, and an unknown word after the
    // exclamation mark. In the content entry the first space ends the escape and the second
    // belongs to the string.
    static constexpr std::string_view kDeclarations[] = {
        "font-family: \"Times New Roman\", serif",
        "font-family: Georgia, 'Book Antiqua', serif",
        "font-family: sans-serif",
        "font-family: monospace",
        "font-size: 12pt",
        "font-size: 1.2em",
        "font-size: 90%",
        "font-size: large",
        "font-size: 14px",
        "font-weight: bold",
        "font-weight: 600",
        "font-weight: normal",
        "font-style: italic",
        "text-decoration: underline",
        "text-decoration: none",
        "color: #333",
        "color: #1a2b3c",
        "color: rgb(120, 40, 200)",
        "color: navy",
        "color: hsl(210, 50%, 40%)",
        "background-color: #fafafa",
        "background: #eee url(\"paper.png\") no-repeat top left",
        "text-align: justify",
        "text-align: center",
        "text-indent: 1.5em",
        "text-indent: 0",
        "line-height: 1.4",
        "line-height: 120%",
        "line-height: 16pt",
        "list-style-type: disc",
        "list-style: decimal inside",
        "list-style-type: lower-roman",
        "display: block",
        "display: inline",
        "display: list-item",
        "display: none",
        "display: table-cell",
        "display: table",
        "margin: 0 0 1em 0",
        "margin: 6pt 12pt",
        "margin-left: 2cm",
        "margin-top: 0.5in",
        "padding: 4px 8px",
        "border: 1px solid #ccc",
        "border-bottom: thin dotted black",
        "white-space: pre",
        "white-space: nowrap",
        "width: 50%",
        "width: 12cm",
        "height: 2in",
        "opacity: 0.8",
        "direction: rtl",
        "vertical-align: middle",
        "float: left",
        "clear: both",
        "page-break-after: avoid",
        "border-radius: 4px",
        "box-shadow: 0 1px 2px rgba(0, 0, 0, 0.2)",
        "transition: color 0.2s ease-in-out",
        "-webkit-hyphens: auto",
        "content: \"\\2014  \"",
        "color: ",
        "font-size: big bold",
        "margin: 1em !ignored",
    };
    static constexpr std::string_view kMediaQueries[] = {
        "print",
        "screen",
        "print, screen",
        "all",
        "only print",
        "screen and (max-width: 600px)",
        "print and (color)",
        "not screen",
        "not print",
        "(min-width: 40em)",
    };

    // Gives 0 to n - 1, so n must not be zero. The standard fixes the numbers mt19937 gives but
    // not the algorithm of uniform_int_distribution, which would tie the text to one library. A
    // raw 47 with n = 20 gives 7.
    std::uint32_t pick(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
    template <class T, std::size_t N>
    std::string_view from(const T (&table)[N]) {
        return table[pick(N)];
    }

    std::string element() {
        std::string name(from(kElements));
        // One name in 40 gets the prefix that the @namespace rule in otherAtRule names. Only the
        // others can get a digit from 0 to 8, so h1 may become h14 but not doc|h14.
        if (pick(40) == 0) return "doc|" + name;
        if (pick(60) == 0) return name + std::to_string(pick(9));
        return name;
    }

    std::string selector() {
        // Out of 20 draws the labelled cases take 11 and default the other 9, so 45% are bare
        // element names. A new case takes its share from default unless the 20 grows as well.
        switch (pick(20)) {
            case 0:
            case 1:
                return "." + std::string(from(kClasses));
            case 2:
                return element() + "." + std::string(from(kClasses));
            case 3:
                return "#" + std::string(from(kClasses)) + std::to_string(pick(50));
            case 4:
                return element() + "[role=\"" + std::string(from(kClasses)) + "\"]";
            case 5:
                return element() + "[lang|=en]";
            case 6:
            case 7:
                return element() + std::string(from(kPseudo));
            case 8:
            case 9:
                return element() + std::string(from(kCombinators)) + element();
            case 10:
                return "*";
            default:
                return element();
        }
    }

    void selectorList() {
        // Three lists in four hold one selector. The rest draw again for 2 to 5: a second draw of
        // 3 gives 5.
        int count = pick(4) == 0 ? 2 + static_cast<int>(pick(4)) : 1;
        for (int i = 0; i < count; ++i) {
            if (i > 0) out_ += pick(2) == 0 ? ", " : ",\n";
            out_ += selector();
        }
    }

    void styleRule(std::string_view indent) {
        out_ += indent;
        selectorList();
        int count = 1 + static_cast<int>(pick(8));
        // The layout is drawn only for one or two declarations, since && stops early; longer rules
        // use up one number fewer.
        bool oneLine = count <= 2 && pick(2) == 0;
        out_ += oneLine ? " { " : " {\n";
        for (int i = 0; i < count; ++i) {
            if (!oneLine) {
                out_ += indent;
                out_ += "    ";
            }
            out_ += from(kDeclarations);
            if (pick(25) == 0) out_ += " !important";
            if (pick(30) == 0) out_ += " /* keep */";
            bool last = i + 1 == count;
            // Only the last declaration may go without its semicolon, one time in three. An
            // earlier one without it would run into the next, and the two would be read as one.
            if (!last || pick(3) != 0) out_ += ";";
            out_ += oneLine ? " " : "\n";
        }
        out_ += indent;
        out_ += "}\n";
    }

    void comment() {
        if (pick(3) == 0) {
            out_ += "\n/*\n * Section ";
            out_ += std::to_string(pick(100));
            // C2 A7 is the section sign in UTF-8. The space after it also ends the hex escape,
            // which would otherwise take in any hex digits that follow.
            out_ += ": rules for the parts of a chapter,\n * their fonts and spacing \xC2\xA7 ";
            out_ += std::to_string(pick(10));
            out_ += "\n */\n";
        } else {
            out_ += "/* ";
            out_ += from(kElements);
            out_ += " and its children */\n";
        }
    }

    void mediaBlock() {
        out_ += "\n@media ";
        out_ += from(kMediaQueries);
        out_ += " {\n";
        int count = 2 + static_cast<int>(pick(6));
        // These 2 to 7 rules count as one pass in write, so the size is not checked between them.
        for (int i = 0; i < count; ++i) styleRule("  ");
        out_ += "}\n\n";
    }

    void otherAtRule() {
        switch (pick(3)) {
            case 0:
                out_ +=
                    "@font-face {\n    font-family: \"Body Text\";\n    src: url(\"fonts/body.woff2\") "
                    "format(\"woff2\");\n}\n";
                break;
            case 1:
                out_ += "@page :first {\n    margin: 2cm 3cm;\n}\n";
                break;
            default:
                out_ += "@namespace doc url(http://example.org/doc);\n";
                break;
        }
    }

    std::mt19937 random_;
    std::string out_;
};

// About the given number of bytes (the last rule finishes past it).
inline std::string styleSheet(std::size_t bytes, std::uint32_t seed) {
    // A new writer for each call starts the engine from the seed again.
    return StyleSheetWriter(seed).write(bytes);
}

}  // namespace generated_css
