// Styles of declared elements after the walk. Every declaration is settled in store order; a
// declaration without a style takes the style of its first container that has one, or else the
// first container that can be given one, its own containers settled first the same way.
#include "import/reader/dtd_element_styles.h"

#include <algorithm>

#include "import/css/css_style_def.h"
#include "import/dom/dom_calls.h"
#include "import/reader/qd_css_formatter.h"
#include "model/fmt_object.h"
#include "model/style_def_base.h"

// Why a failed search need not be repeated. Styles are only ever added. A search fails when no
// container it may try leads to a style; it depends on the styles that exist and on the searches
// in progress, which it may not enter.
// - A failed search whose declarations all lack a styled container, and whose containers all lie
//   among them or can never get a style, can never succeed: those declarations are settled for
//   good. The searches form such groups where they depend on each other in a cycle; a group is
//   looked at once its first search ends.
// - While no style has been made since, a failed search fails again when every search in progress
//   when it ran, and no longer in progress now, itself began after the last style was made: any
//   way to a style that it was barred from would have been found by the outermost of those.
DtdStyleSettler::DtdStyleSettler(std::size_t count, Containers containers)
    : containers_(std::move(containers)),
      state_(count + 1, State::Unknown),
      index_(count + 1, 0),
      grouped_(count + 1, false),
      failure_(count + 1),
      mark_(count + 1, 0) {}

void DtdStyleSettler::learn(std::uint64_t node, Styles& styles) {
    if (state_[node] == State::Unknown) state_[node] = styles.hasStyle(node) ? State::Styled : State::Open;
}

bool DtdStyleSettler::make(std::uint64_t node, std::uint64_t container, Styles& styles) {
    if (!styles.makeStyle(node, container)) return false;
    ++stylesMade_;
    firstClean_ = stack_.size();
    return true;
}

bool DtdStyleSettler::failsAgain(std::uint64_t node) const {
    const Failure& f = failure_[node];
    if (f.styles != stylesMade_) return false;
    if (f.anchorDepth == 0) return true;
    return stack_.size() >= f.anchorDepth && stack_[f.anchorDepth - 1].serial == f.anchorSerial;
}

bool DtdStyleSettler::enter(std::uint64_t node, Styles& styles) {
    const std::span<const std::uint64_t> containers = containers_(node);
    if (containers.empty()) {
        state_[node] = State::Dead;
        return false;
    }
    for (const std::uint64_t c : containers) {
        if (c == 0 || c >= state_.size()) continue;
        learn(c, styles);
        if (state_[c] == State::Styled) {
            state_[node] = make(node, c, styles) ? State::Styled : State::Dead;
            return false;
        }
    }
    const std::uint64_t index = nextIndex_++;
    stack_.push_back({node, 0, index, index, nextSerial_++, stylesMade_});
    state_[node] = State::InProgress;
    index_[node] = index;
    grouped_[node] = true;
    group_.emplace_back(node, index);
    return true;
}

void DtdStyleSettler::settle(std::uint64_t declaration, Styles& styles) {
    if (declaration == 0 || declaration >= state_.size()) return;
    learn(declaration, styles);
    if (state_[declaration] != State::Open || failsAgain(declaration)) return;
    if (!enter(declaration, styles)) return;
    while (!stack_.empty()) {
        Frame& top = stack_.back();
        const std::span<const std::uint64_t> containers = containers_(top.node);
        if (top.next >= containers.size()) {
            finish(0, styles);
            continue;
        }
        const std::uint64_t c = containers[top.next++];
        if (c == top.node || c == 0 || c >= state_.size()) continue;
        learn(c, styles);
        switch (state_[c]) {
            case State::InProgress:
                top.low = std::min(top.low, index_[c]);
                continue;
            case State::Open:
                if (failsAgain(c)) {
                    if (grouped_[c]) top.low = std::min(top.low, index_[c]);
                    continue;
                }
                if (enter(c, styles)) continue;
                break;
            default:
                break;
        }
        if (state_[c] == State::Styled) finish(c, styles);
    }
}

void DtdStyleSettler::finish(std::uint64_t container, Styles& styles) {
    for (;;) {
        const Frame ended = stack_.back();
        stack_.pop_back();
        firstClean_ = std::min(firstClean_, stack_.size());
        const std::uint64_t node = ended.node;
        if (container != 0) {
            state_[node] = make(node, container, styles) ? State::Styled : State::Dead;
        } else {
            state_[node] = State::Open;
            Failure& f = failure_[node];
            if (ended.entryStyles == stylesMade_) {
                f.styles = stylesMade_;
                f.anchorDepth = firstClean_;
                f.anchorSerial = firstClean_ > 0 ? stack_[firstClean_ - 1].serial : 0;
            } else {
                f.styles = ~std::uint64_t{0};
            }
        }
        if (ended.low == ended.index) closeGroup(ended.index);
        if (stack_.empty()) return;
        if (state_[node] == State::Styled) {
            container = node;  // the search below takes this style
            continue;
        }
        if (grouped_[node]) stack_.back().low = std::min(stack_.back().low, ended.low);
        return;
    }
}

void DtdStyleSettler::closeGroup(std::uint64_t rootIndex) {
    std::vector<std::uint64_t> members;
    while (!group_.empty() && group_.back().second >= rootIndex) {
        const auto [node, index] = group_.back();
        group_.pop_back();
        if (index_[node] != index) continue;  // searched again since
        grouped_[node] = false;
        if (state_[node] == State::Open) members.push_back(node);
    }
    const std::uint64_t stamp = rootIndex;
    for (const std::uint64_t m : members) mark_[m] = stamp;
    for (const std::uint64_t m : members) {
        for (const std::uint64_t c : containers_(m)) {
            if (c == 0 || c >= state_.size() || mark_[c] == stamp || state_[c] == State::Dead) continue;
            return;  // a way out that may still lead to a style
        }
    }
    for (const std::uint64_t m : members) state_[m] = State::Dead;
}

namespace {

bool makesParagraphStyle(int display) {
    return display == 0 || display == 7 || display == 11 || display == 12 || display == 16 || display == 19 ||
           display == 23;
}

// The document's side of settling: styles found by the names of the declarations, made through
// the element styles of the reader.
class DeclaredStyles : public DtdStyleSettler::Styles {
  public:
    DeclaredStyles(QdCssFormatter& reader, IXMLDOMDocument* doc) : reader_(reader), doc_(doc) {}

    bool hasStyle(std::uint64_t declaration) override {
        return reader_.fmtObject->findStyleByName(nameOf(declaration)) != nullptr;
    }

    bool makeStyle(std::uint64_t declaration, std::uint64_t container) override {
        const std::u16string& name = nameOf(declaration);
        // A failing DOM call leaves this declaration without a style; the others go on.
        try {
            StyleDefBase* parent = reader_.fmtObject->findStyleByName(nameOf(container));
            if (parent == nullptr) return false;
            dom::require(doc_);
            // Only a carrier of the name: it is never inserted into the document.
            IXMLDOMNodePtr element = dom::createElement(doc_, name);
            dom::require(element);
            const CCSSStyleDef* rule = reader_.findCssStyle(reader_.getNodeName(element));
            const int display = rule != nullptr ? rule->display : 0;
            if (makesParagraphStyle(display)) {
                reader_.getParaStyle(element, true, parent);
            } else if (display == 6) {
                reader_.getCharStyle(element, parent);
            } else {
                return false;
            }
        } catch (const _com_error&) {
            return false;
        }
        return reader_.fmtObject->findStyleByName(name) != nullptr;
    }

  private:
    const std::u16string& nameOf(std::uint64_t declaration) const {
        return reader_.dtdReader->nodes[declaration - 1].name;
    }

    QdCssFormatter& reader_;
    IXMLDOMDocument* doc_;
};

}  // namespace

void QdCssFormatter::ensureDtdElementStyle(IXMLDOMDocument* doc, const ContentNode& node) {
    if (node.nodeKind != DeclarationNode) return;
    const std::uint64_t declaration = dtdReader->findNode(node.name, DeclarationNode);
    if (declaration == 0) return;
    // One settler for the import: what it learnt of one declaration serves all that follow.
    if (!dtdStyleSettler) {
        const DtdReader* dtd = dtdReader.get();
        dtdStyleSettler = std::make_unique<DtdStyleSettler>(
            dtd->nodes.size(), [dtd](std::uint64_t d) -> std::span<const std::uint64_t> {
                // A declaration without a name is found by no name, so nothing contains it.
                if (dtd->nodes[d - 1].name.empty()) return {};
                return dtd->containersOf(d);
            });
    }
    DeclaredStyles styles(*this, doc);
    dtdStyleSettler->settle(declaration, styles);
}
