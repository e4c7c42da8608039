// The styles of elements: one per element name, derived along the element tree.
#include <memory>

#include "import/dom/dom_calls.h"
#include "import/reader/depth_limit.h"
#include "import/reader/qd_css_formatter.h"
#include "model/fmt_object.h"
#include "model/style_def_base.h"

namespace {

// The ancestor that gives an element's style its parent: none for the document element.
IXMLDOMNodePtr styledParent(IXMLDOMNode* node) {
    IXMLDOMNodePtr parent = dom::parentNode(node);
    if (!parent) return parent;
    if (dom::isSameNode(parent, dom::ownerDocument(node))) return IXMLDOMNodePtr();
    return parent;
}

}  // namespace

StyleDefBase* QdCssFormatter::styleNamed(IXMLDOMNode* node, const std::u16string& name) {
    NameEntry& entry = isScopeElement(node) ? *scopeEntry : entryFor(name).second;
    if (StyleDefBase* known = knownStyle(entry)) return known;
    entry.style = fmtObject->findStyleByName(name);
    entry.styleStamp = fmtObject->nameIndexStamp();
    return entry.style;
}

StyleDefBase* QdCssFormatter::paraStyleAt(IXMLDOMNode* node, bool registerStyle, StyleDefBase* parent,
                                          int depth) {
    checkStyleDepth(depth);
    std::u16string fetched;
    const std::u16string& name = nameOf(node, fetched);
    if (StyleDefBase* found = styleNamed(node, name)) return found;
    if (parent == nullptr) {
        if (IXMLDOMNodePtr p = styledParent(node)) parent = paraStyleAt(p, true, nullptr, depth + 1);
        if (parent == nullptr) parent = fmtObject->baseStyle();
    }
    StyleDefPtr style = parent->deriveParaStyle(name);
    if (!style) throw _com_error(E_POINTER);
    applyCssParaFormat(style.get(), node);
    applyCssCharFormat(style.get(), node);
    style->setContentClass(static_cast<std::uint16_t>(
        dtdReader->classifyElement(node, dtdReader->findNode(parent->styleName(), DeclarationNode))));
    if (!registerStyle) return style.release();  // the caller's to destroy
    StyleDefBase* result = style.get();
    fmtObject->addStyle(std::move(style));
    return result;
}

StyleDefBase* QdCssFormatter::charStyleAt(IXMLDOMNode* node, StyleDefBase* parent, int depth) {
    checkStyleDepth(depth);
    std::u16string fetched;
    const std::u16string& name = nameOf(node, fetched);
    if (StyleDefBase* found = styleNamed(node, name)) return found;
    if (parent == nullptr) {
        if (IXMLDOMNodePtr p = styledParent(node)) parent = charStyleAt(p, nullptr, depth + 1);
        if (parent == nullptr) parent = fmtObject->baseStyle();
    }
    StyleDefPtr style = parent->deriveCharStyle(name);
    if (!style) throw _com_error(E_POINTER);
    applyCssCharFormat(style.get(), node);
    style->setContentClass(static_cast<std::uint16_t>(
        dtdReader->classifyElement(node, dtdReader->findNode(parent->styleName(), DeclarationNode))));
    StyleDefBase* result = style.get();
    fmtObject->addStyle(std::move(style));
    return result;
}

void QdCssFormatter::applyRootStyle(IXMLDOMDocument* doc) {
    if (doc == nullptr) return;
    IXMLDOMNodePtr root = dom::documentElement(doc);
    if (!root) return;
    StyleDefBase* style = getParaStyle(root, false, nullptr);
    StyleDefBase* base = fmtObject->baseStyle();
    // Once an earlier stylesheet named the base style after the document element, the base style
    // is found again: copying its record onto itself would change nothing.
    if (style == base) return;
    // A style made for this call only is not in the list and goes again at the end.
    std::unique_ptr<StyleDefBase> temporary(style->isListed() ? nullptr : style);
    base->setStyleName(style->styleName());
    base->copyCssFormat(style);
    base->setContentClass(style->record().contentClass);
}
