// Runs the reader in-process on small documents, with rules given directly, and summarises the
// formatted-text document it builds.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/filter_params.h"
#include "import/css/css_style_def.h"
#include "import/reader/qd_css_formatter.h"
#include "model/fmt_object.h"
#include "model/text_block.h"
#include "qdplatform/windows.h"

namespace harness {

inline std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// One COM apartment per test.
class ComApartment {
  public:
    ComApartment() { CoInitialize(nullptr); }
    ~ComApartment() { CoUninitialize(); }
};

struct Rule {
    std::u16string name;
    int display = 7;
    int whiteSpace = 25;
};

// A rule as the companion module's records would give it: display and white space only.
inline void addRule(QdCssFormatter& reader, const Rule& r) {
    auto rule = std::make_unique<CCSSStyleDef>(reader.fmtObject.get(), r.name);
    rule->display = r.display;
    rule->whiteSpace = r.whiteSpace;
    reader.cssRules.insert(r.name, std::move(rule));
}

struct Para {
    std::string text;
    std::string style;
    bool operator==(const Para&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Para& p) {
    return os << "{\"" << p.text << "\", " << p.style << "}";
}

// The text of a paragraph without its closing line feed or terminating NUL.
inline std::u16string paragraphText(const TextBlock& block, const Paragraph& p) {
    std::u16string text = block.blockText().substr(p.first - 1, p.last - p.first + 1);
    if (!text.empty() && (text.back() == u'\n' || text.back() == u'\0')) text.pop_back();
    return text;
}

inline std::string styleName(const FmtObject& doc, unsigned number) {
    if (number == 0 || number > doc.styles().size()) return "-";
    return narrow(doc.styles()[number - 1]->styleName());
}

// Every paragraph of every block but the null paragraphs that close blocks.
inline std::vector<Para> paragraphs(const FmtObject& doc) {
    std::vector<Para> out;
    for (const auto& block : doc.textBlocks()) {
        for (const auto& p : block->paragraphs()) {
            if (dynamic_cast<const NullParagraph*>(p.get()) != nullptr) continue;
            out.push_back({narrow(paragraphText(*block, *p)), styleName(doc, p->paraStyleNumber)});
        }
    }
    return out;
}

inline std::vector<std::string> styleNames(const FmtObject& doc) {
    std::vector<std::string> names;
    for (const auto& s : doc.styles()) names.push_back(narrow(s->styleName()));
    return names;
}

// The text of each run of a block, with the run's character style and link.
struct Run {
    std::string text;
    std::string style;
    unsigned link;
    bool operator==(const Run&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Run& r) {
    return os << "{\"" << r.text << "\", " << r.style << ", " << r.link << "}";
}

inline std::vector<Run> runs(const FmtObject& doc, std::size_t blockIndex = 0) {
    std::vector<Run> out;
    const TextBlock& block = *doc.textBlocks().at(blockIndex);
    for (const CharRun& r : block.runs()) {
        out.push_back({narrow(block.blockText().substr(r.first - 1, r.runLength)),
                       styleName(doc, r.charStyleNumber), r.linkId});
    }
    return out;
}

inline FilterParams emptyParams() {
    FilterParams params;
    std::memset(&params, 0, sizeof params);
    return params;
}

// Imports the bytes of xml with the given rules.
inline std::shared_ptr<FmtObject> importBytes(const std::string& xml, const std::vector<Rule>& rules = {},
                                              FilterParams* params = nullptr, DWORD* used = nullptr) {
    FilterParams local = emptyParams();
    QdCssFormatter reader(params ? params : &local);
    for (const Rule& r : rules) addRule(reader, r);
    DWORD count = static_cast<DWORD>(xml.size());
    std::shared_ptr<FmtObject> doc;
    doc = reader.generate(reinterpret_cast<const BYTE*>(xml.data()), &count, true);
    if (used) *used = count;
    return doc;
}

}  // namespace harness
