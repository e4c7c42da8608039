#include "companion/style_sheet.h"

#include <map>
#include <variant>

#include "companion/css_component_stream.h"
#include "companion/css_keyword.h"
#include "companion/css_media.h"
#include "companion/css_rule_reader.h"
#include "companion/css_selector.h"

namespace css {
namespace {

class StyleCollector {
  public:
    // The stream's next value is the block of a rule with these names: its declarations go to
    // their styles, one declaration in hand at a time; without names the block is only passed over.
    void addRule(std::optional<std::vector<std::u32string>> names, ComponentStream& in) {
        if (!names || names->empty()) {
            in.skipBlock();
            return;
        }
        // The names come each once, so each style takes each declaration once.
        std::vector<std::size_t> targets;
        for (const std::u32string& name : *names) targets.push_back(styleFor(name));
        in.enterBlock();
        // No property looks further into a value than at the arguments of a function, so the
        // values inside those are never built: a value nested deep costs nothing.
        while (std::optional<DeclarationStart> entry = nextDeclaration(in, ValueDepth::Shallow)) {
            if (const Declaration* declaration = std::get_if<Declaration>(&*entry)) {
                for (std::size_t target : targets) applyDeclaration(*declaration, styles_[target].style);
            } else if (const RuleStart* rule = std::get_if<RuleStart>(&*entry); rule && rule->blockFollows) {
                in.skipBlock();
            }
        }
        in.leaveBlock();
    }

    std::vector<NamedStyle> take() { return std::move(styles_); }

  private:
    std::size_t styleFor(const std::u32string& name) {
        auto [it, added] = index_.try_emplace(name, styles_.size());
        if (added) styles_.push_back(NamedStyle{name, DeclaredStyle{}});
        return it->second;
    }

    std::vector<NamedStyle> styles_;
    std::map<std::u32string, std::size_t> index_;
};

}  // namespace

std::vector<NamedStyle> collectStyles(std::string text) {
    StyleCollector collector;
    TokenComponentStream in(std::move(text));
    // @media blocks stepped into: they nest without call depth.
    std::size_t mediaDepth = 0;
    for (;;) {
        std::optional<RuleHead> rule = nextRuleHead(in, mediaDepth == 0);
        if (!rule) {
            if (mediaDepth == 0) break;
            in.leaveBlock();
            --mediaDepth;
        } else if (!rule->isAtRule) {
            // Selectors are read as they come: a prelude is never held whole.
            SelectorListReader names;
            bool blockFollows = readPrelude(in, false, [&](ComponentStream& s) {
                if (opensValue(s.peek().type)) {
                    s.skip();
                    names.addNested();
                } else {
                    names.addToken(s.take().token());
                }
            });
            if (blockFollows) collector.addRule(names.finish(), in);
        } else if (isKeyword(rule->name, "media")) {
            MediaQueryListReader queries;
            if (readPrelude(in, true, [&](ComponentStream& s) { queries.add(s); })) {
                if (queries.appliesToPrint()) {
                    in.enterBlock();
                    ++mediaDepth;
                } else {
                    in.skipBlock();
                }
            }
        } else if (readPrelude(in, true, [](ComponentStream& s) { s.skip(); })) {
            in.skipBlock();
        }
    }
    return collector.take();
}

}  // namespace css
