/*
 * Walks the parsed rules in source order and merges their declarations into one style per record
 * name. collectStyles keeps a stack of rule lists and enters a matching @media block at the point
 * where it stands, so its rules are applied between those before and after it. StyleCollector
 * stores the styles in order of first appearance and finds them again through a map.
 */
#include "companion/style_sheet.h"

#include <map>
#include <variant>

#include "companion/css_keyword.h"
#include "companion/css_media.h"
#include "companion/css_parser.h"
#include "companion/css_selector.h"

namespace css {
namespace {

class StyleCollector {
  public:
    void addRule(QualifiedRule& rule) {
        std::optional<std::vector<std::u32string>> names = recordNames(rule.prelude);
        if (!names || names->empty()) return;
        // Parsed once and applied to every name of the rule; the block is moved out, so the rule
        // cannot be used again.
        DeclarationList declarations = parseDeclarationList(std::move(rule.block));
        for (const std::u32string& name : *names) {
            DeclaredStyle& style = styleFor(name);
            for (const DeclarationListItem& item : declarations) {
                if (const Declaration* declaration = std::get_if<Declaration>(&item)) {
                    applyDeclaration(*declaration, style);
                }
            }
        }
    }

    std::vector<NamedStyle> take() { return std::move(styles_); }

  private:
    // The map holds positions because growth of the vector may move the styles. For the same
    // reason the returned reference lasts only until another name is added.
    DeclaredStyle& styleFor(const std::u32string& name) {
        auto [it, added] = index_.try_emplace(name, styles_.size());
        if (added) styles_.push_back(NamedStyle{name, DeclaredStyle{}});
        return styles_[it->second].style;
    }

    std::vector<NamedStyle> styles_;
    std::map<std::u32string, std::size_t> index_;
};

}  // namespace

std::vector<NamedStyle> collectStyles(std::u32string_view text) {
    StyleCollector collector;
    // The rule lists still to walk, innermost last: @media blocks nest without call depth.
    struct Level {
        RuleList rules;
        std::size_t next = 0;
    };
    std::vector<Level> levels;
    levels.push_back(Level{parseStyleSheet(text)});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.rules.size()) {
            levels.pop_back();
            continue;
        }
        // Advanced before a nested list is pushed, so the walk resumes after the @media rule.
        RuleListItem& item = level.rules[level.next++];
        if (QualifiedRule* rule = std::get_if<QualifiedRule>(&item)) {
            collector.addRule(*rule);
        } else if (AtRule* at = std::get_if<AtRule>(&item)) {
            if (at->block && isKeyword(at->name, "media") && mediaAppliesToPrint(at->prelude)) {
                RuleList inner = parseRuleList(std::move(*at->block));
                // The push may reallocate levels and leave level, item and at dangling, so nothing
                // may use them after it.
                levels.push_back(Level{std::move(inner)});
            }
        }
    }
    return collector.take();
}

}  // namespace css
