// The DOM stand-in: bytes loaded as the import loads them, then every node of the tree visited
// through the calls the import makes. A failed load must say so through its parse error, with a
// position inside the input; in a loaded tree, each child list must agree with the sibling chain
// and name its node as every child's parent (an entity reference's content names none).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "import/dom/dom_calls.h"
#include "import/reader/byte_array.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr LONG kDocumentTypeNode = 10;
constexpr LONG kProcessingInstructionNode = 7;
constexpr LONG kElementNode = 1;
constexpr LONG kEntityReferenceNode = 5;

void visitAttributes(IXMLDOMNode* node) {
    const IXMLDOMNamedNodeMapPtr map = dom::attributes(node);
    if (!map) return;
    const LONG length = dom::mapLength(map);
    for (LONG i = 0; i < length; ++i) {
        const IXMLDOMNodePtr attribute = dom::mapItem(map, i);
        if (!attribute) std::abort();
        const std::u16string name = dom::nodeName(attribute);
        (void)dom::nodeValueText(attribute);
        if (dom::nodeType(node) == kElementNode && !dom::attributeValue(node, name)) std::abort();
    }
    if (dom::mapItem(map, length)) std::abort();
}

void visitNode(IXMLDOMNode* node, std::vector<IXMLDOMNodePtr>& pending) {
    const LONG type = dom::nodeType(node);
    (void)dom::nodeName(node);
    try {
        (void)dom::nodeValueText(node);
    } catch (const _com_error&) {
        // A value that does not convert to a string is allowed to say so.
    }
    if (type == kProcessingInstructionNode) {
        (void)dom::piTarget(node);
        (void)dom::piData(node);
    }
    visitAttributes(node);
    const IXMLDOMNodeListPtr children = dom::childNodes(node);
    const LONG length = dom::listLength(children);
    if (length > 0 != dom::hasChildNodes(node)) std::abort();
    for (LONG i = 0; i < length; ++i) {
        const IXMLDOMNodePtr child = dom::listItem(children, i);
        if (!child) std::abort();
        // The content of an entity is shared by all its references, so it names no parent.
        const IXMLDOMNodePtr parent = dom::parentNode(child);
        if (parent ? !dom::isSameNode(parent, node) : type != kEntityReferenceNode) std::abort();
        if (i + 1 < length) {
            IXMLDOMNodePtr next;
            dom::check(child->get_nextSibling(&next));
            if (!next || !dom::isSameNode(next, dom::listItem(children, i + 1))) std::abort();
        }
        pending.push_back(child);
    }
    if (dom::listItem(children, length)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::keepTransfersOnLoopback();
    fuzz::enterApartment();
    // Relative locations of a document loaded from bytes resolve against the working folder: a
    // private one, which holds nothing.
    fuzz::enterPrivateFolder("qd-fuzz-dom-");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return -1;
    const IXMLDOMDocumentPtr doc = dom::createDocument();
    if (!doc) std::abort();
    const ByteArray bytes(data, static_cast<DWORD>(size));
    dom::setAsync(doc, false);
    dom::setValidateOnParse(doc, false);
    dom::setPreserveWhiteSpace(doc, (size & 1) != 0);
    dom::setResolveExternals(doc, true);
    dom::loadBytes(doc, bytes.get());
    const LONG error = dom::parseErrorCode(doc);
    if (error != 0) {
        const LONG position = dom::parseErrorPosition(doc);
        if (position < 0 || static_cast<std::size_t>(position) > size) std::abort();
        return 0;
    }
    if (!dom::documentElement(doc)) std::abort();
    if (const IXMLDOMNodePtr type = dom::doctype(doc)) {
        if (dom::nodeType(type) != kDocumentTypeNode) std::abort();
    }
    std::vector<IXMLDOMNodePtr> pending{dom::asNode(doc)};
    while (!pending.empty()) {
        const IXMLDOMNodePtr node = pending.back();
        pending.pop_back();
        visitNode(node, pending);
    }
    return 0;
}
