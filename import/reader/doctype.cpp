// The document type declaration: the external DTD it names by its system identifier is loaded
// relative to the document's own location. The internal subset is not read here.
#include "import/dom/dom_calls.h"
#include "import/reader/qd_css_formatter.h"
#include "qdplatform/windows.h"

namespace {

// The DOM presents the system identifier as an attribute of the document type node; its name is
// compared without letter case.
bool isSystemName(const std::u16string& name) {
    static constexpr char16_t kSystem[] = u"system";
    if (name.size() != std::size(kSystem) - 1) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (towlower(name[i]) != kSystem[i]) return false;
    }
    return true;
}

}  // namespace

void QdCssFormatter::processDoctype(IXMLDOMNode* node) {
    if (node == nullptr) return;
    // A document type without a usable system identifier, or one whose DTD cannot be read, leaves
    // the import without a DTD; nothing is reported.
    try {
        IXMLDOMNamedNodeMapPtr attrs = dom::attributes(node);
        dom::require(attrs);
        const LONG count = dom::mapLength(attrs);
        for (LONG i = 0; i < count; ++i) {
            IXMLDOMNodePtr attribute = dom::mapItem(attrs, i);
            dom::require(attribute);
            if (!isSystemName(dom::nodeName(attribute))) continue;
            const std::u16string systemId = dom::nodeValueText(attribute);
            IXMLDOMDocumentPtr owner = dom::ownerDocument(node);
            dom::require(owner);
            dtdReader->load(systemId, dom::url(owner));
            return;  // only the first one counts
        }
    } catch (const _com_error&) {
    }
}
