// The depth-first walk over the DOM and the mapping of elements by their CSS display code.
#include <cstring>
#include <new>

#include "import/css/css_style_def.h"
#include "import/dom/dom_calls.h"
#include "import/reader/depth_limit.h"
#include "import/reader/qd_css_formatter.h"
#include "frame/throw_code.h"
#include "model/fmt_object.h"
#include "model/text_block.h"
#include "common/code_page.h"
#include "frame/filter_params.h"

namespace {

constexpr char16_t kPlaceholder[] = u"\x0001";

// Displays whose empty elements get no placeholder text: they open nothing of their own.
bool isTransparentWhenEmpty(int d) {
    return d == 13 || d == 14 || d == 15 || d == 17 || d == 18;
}

// Keeps the walk's depth for the node being handled.
class DepthCount {
  public:
    explicit DepthCount(int& depth) : depth_(depth) { ++depth_; }
    ~DepthCount() { --depth_; }
    DepthCount(const DepthCount&) = delete;
    DepthCount& operator=(const DepthCount&) = delete;

  private:
    int& depth_;
};

// Called while a failure is handled: it ends the handling of one node, and the walk goes on with the
// next sibling; only memory exhausted goes on up and ends the import, since nothing after it could
// be trusted to work.
void endNodeOnFailure() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        throwCode(ResultNoMemory);
    } catch (const ResultCodeException& code) {
        if (code == ResultNoMemory) throw;
    } catch (...) {
    }
}

}  // namespace

// What an element changes of the reader's state lasts until the element ends, also when its
// handling fails half-way: one failing node must not spread its styles, its suppression of text
// or its link over the rest of the document.
class QdCssFormatter::ElementScope {
  public:
    explicit ElementScope(QdCssFormatter& reader)
        : reader_(reader),
          paraStyle_(reader.currentParaStyle),
          charStyle_(reader.currentCharStyle),
          skipText_(reader.skipText),
          element_(reader.scopeElement),
          name_(reader.scopeName),
          entry_(reader.scopeEntry) {}
    ~ElementScope() {
        if (reader_.textBlock) reader_.textBlock->activeLink = nullptr;
        if (reader_.currentParaStyle != paraStyle_) reader_.paragraphPending = true;
        reader_.currentParaStyle = paraStyle_;
        reader_.currentCharStyle = charStyle_;
        reader_.skipText = skipText_;
        reader_.scopeElement = element_;
        reader_.scopeName = name_;
        reader_.scopeEntry = entry_;
        // A placeholder belongs to the element that was empty, and never outlives its handling.
        reader_.placeholderFor = nullptr;
    }
    ElementScope(const ElementScope&) = delete;
    ElementScope& operator=(const ElementScope&) = delete;

  private:
    QdCssFormatter& reader_;
    StyleDefBase* paraStyle_;
    StyleDefBase* charStyle_;
    bool skipText_;
    IXMLDOMNode* element_;
    const std::u16string* name_;
    NameEntry* entry_;
};

[[gnu::always_inline]] inline void QdCssFormatter::visitNode(IXMLDOMNode* node, IXMLDOMNode* parent) {
    if (pass == PassesDone || node == nullptr) return;
    DepthCount depth(walkDepth);
    if (walkDepth > kMaxDomDepth) return;  // handled like a node whose handling failed
    try {
        switch (dom::nodeType(node)) {
            case NODE_ELEMENT:
                processElement(node);
                break;
            case NODE_TEXT:
            case NODE_CDATA_SECTION:
                if (pass != FirstPass) processText(node, parent);
                break;
            case NODE_ENTITY_REFERENCE:
                processEntityReference(node, parent);
                break;
            case NODE_PROCESSING_INSTRUCTION:
                processStylesheetInstruction(node);
                break;
            case NODE_DOCUMENT_TYPE:
                if (!dtdReader->loaded) processDoctype(node);
                break;
            case NODE_ATTRIBUTE:
            case NODE_ENTITY:
            case NODE_COMMENT:
            case NODE_NOTATION:
                break;
            default:
                processChildren(node);
                break;
        }
    } catch (...) {
        endNodeOnFailure();
    }
}

void QdCssFormatter::processNode(IXMLDOMNode* node, IXMLDOMNode* parent) {
    visitNode(node, parent);
}

void QdCssFormatter::processPlaceholder(IXMLDOMNode* element) {
    if (pass == PassesDone) return;
    DepthCount depth(walkDepth);
    if (walkDepth > kMaxDomDepth) return;
    // The placeholder's one character is taken away by the text import whatever the white-space rule:
    // what is left is an empty text, which still opens its paragraph. Like the node's, its failure is
    // its own.
    try {
        if (!skipText) (void)importText({}, element);
    } catch (...) {
        endNodeOnFailure();
    }
}

void QdCssFormatter::walkChildren(IXMLDOMNode* node) {
    IXMLDOMNodeListPtr children = dom::childNodes(node);
    const LONG count = dom::listLength(children);
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr child = dom::listItem(children, i);
        // A list that has no node where its length promised one ends this node's handling.
        dom::require(child.GetInterfacePtr());
        visitNode(child, node);
    }
}

// An entity's content stands where the reference stands: its nodes are walked as children of the
// reference's parent. It is shared by every reference to the entity, so the walk leaves it as it is.
void QdCssFormatter::processEntityReference(IXMLDOMNode* reference, IXMLDOMNode* parent) {
    IXMLDOMNodePtr asked;
    if (parent == nullptr) {
        asked = dom::parentNode(reference);
        parent = asked;
    }
    DepthCount inside(entityDepth);
    IXMLDOMNodeListPtr children = dom::childNodes(reference);
    const LONG count = dom::listLength(children);
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr child = dom::listItem(children, i);
        dom::require(child.GetInterfacePtr());
        processNode(child, parent);
    }
}

[[gnu::always_inline]] inline void QdCssFormatter::openBlock(IXMLDOMNode* element) {
    StyleDefBase* style = getParaStyle(element, true, nullptr);
    if (pass == FirstPass) return;
    if (currentParaStyle == nullptr || !isSameStyle(*style, *currentParaStyle)) currentParaStyle = style;
    currentCharStyle = nullptr;
    paragraphPending = true;
}

void QdCssFormatter::beginBlock(IXMLDOMNode* element) {
    openBlock(element);
}

void QdCssFormatter::processElement(IXMLDOMNode* element) {
    ElementScope scope(*this);
    // The name is read where the DOM gave it: the one kept with its entry stands for it from here on.
    NamedEntry& named = entryFor(dom::nodeNameText(element).view());
    const std::u16string& name = named.first;
    NameEntry& entry = named.second;
    const CCSSStyleDef* rule = ruleOf(entry, name);
    const int d = rule ? rule->display : CssDisplay::kNone;
    scopeElement = element;
    scopeName = &name;
    scopeEntry = &entry;

    placeholderFor = nullptr;
    if (pass != FirstPass && !isTransparentWhenEmpty(d) && !dom::hasChildNodes(element)) {
        // An entity's content is read-only, and the reader's own document no one but the walk sees:
        // there what the placeholder would give is imported without the node.
        if (entityDepth == 0 && walkedNodesSeen()) {
            IXMLDOMDocumentPtr owner = dom::ownerDocument(element);
            IXMLDOMNodePtr placeholder = dom::createTextNode(owner, std::u16string(kPlaceholder));
            dom::appendChild(element, placeholder);
        } else {
            placeholderFor = element;
        }
    }
    skipText = false;

    switch (d) {
        case CssDisplay::kNone:
        case CssDisplay::kBlock:
        case CssDisplay::kListItem:
            openBlock(element);
            processChildren(element);
            break;
        case CssDisplay::kTable:
        case CssDisplay::kInlineTable:
            processTable(element);
            break;
        case CssDisplay::kTableRow:
            processTableRow(element);
            break;
        case CssDisplay::kTableCell:
            processTableCell(element);
            break;
        case CssDisplay::kInline: {
            if ((params->importFlags & 0x400) != 0) {
                if (auto href = dom::attributeValue(element, u"href"))
                    textBlock->addLink(std::u16string_view(href->c_str()));
            }
            StyleDefBase* style = getCharStyle(element, nullptr);
            if (pass != FirstPass &&
                (currentCharStyle == nullptr || !isSameStyle(*style, *currentCharStyle))) {
                currentCharStyle = style;
            }
            processChildren(element);
            break;
        }
        case CssDisplay::kHidden:
        case CssDisplay::kHiddenToo:
            skipText = true;
            processChildren(element);
            break;
        default:
            processChildren(element);
            break;
    }
}

CCSSStyleDef* QdCssFormatter::findCssStyle(const std::u16string& name) const {
    return ruleOf(entryFor(name).second, name);
}

QdCssFormatter::NamedEntry& QdCssFormatter::enterName(std::u16string_view name) const {
    NamedEntry*& recent = recentNames_[recentPlace(name)];
    if (recent == nullptr || std::u16string_view(recent->first) != name) {
        auto it = names_.find(name);
        if (it == names_.end()) it = names_.try_emplace(std::u16string(name)).first;
        recent = &*it;
    }
    lastNamed_ = recent;
    return *recent;
}

std::size_t QdCssFormatter::recentPlace(std::u16string_view name) {
    if (name.empty()) return 0;
    // The parts in the low bits, which a multiplication spreads over the high ones that pick the place.
    const std::uint64_t key =
        std::uint64_t{name.back()} | (std::uint64_t{name.front()} << 16) | (std::uint64_t{name.size()} << 32);
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kRecentNameBits));
}

std::u16string QdCssFormatter::getNodeName(IXMLDOMNode* node) const {
    std::u16string fetched;
    return nameOf(node, fetched);
}

const std::u16string& QdCssFormatter::nameOf(IXMLDOMNode* node, std::u16string& fetched) const {
    if (node != nullptr && node == scopeElement) return *scopeName;
    fetched = dom::nodeName(node);
    return fetched;
}

const CCSSStyleDef* QdCssFormatter::ruleOfNamed(IXMLDOMNode* element) const {
    std::u16string fetched;
    return findCssStyle(nameOf(element, fetched));
}

bool QdCssFormatter::findElementByName(IXMLDOMNode* node, const std::string& name,
                                       IXMLDOMNodePtr& out) const {
    // An explicit stack: the search must not recurse once per level of a deep DOM.
    struct Level {
        IXMLDOMNodeListPtr children;
        LONG count;
        LONG next;
    };
    std::vector<Level> stack;
    IXMLDOMNodeListPtr top = dom::childNodes(node);
    stack.push_back({top, dom::listLength(top), 0});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.count) {
            stack.pop_back();
            continue;
        }
        IXMLDOMNodePtr child = dom::listItem(level.children, level.next++);
        if (!child) continue;
        const LONG type = dom::nodeType(child);
        if (type == NODE_ELEMENT &&
            std::strcmp(toNarrow(dom::nodeName(child), CP_ACP).c_str(), name.c_str()) == 0) {
            out = child;
            return true;
        }
        const bool leaf = (type >= NODE_ATTRIBUTE && type <= NODE_COMMENT) ||
                          (type >= NODE_DOCUMENT_TYPE && type <= NODE_NOTATION);
        if (leaf) continue;
        IXMLDOMNodeListPtr grand = dom::childNodes(child);
        stack.push_back({grand, dom::listLength(grand), 0});
    }
    return false;
}
