// The DTD reader: bytes decoded as a fetched DTD is, parsed, and every declared element placed in a
// document and classified: inside the first declared element, then against each of the first
// declarations as its container. The stored links must keep their order, so each walk ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "import/dom/dom_calls.h"
#include "import/dtd/dtd_reader.h"
#include "import/dtd/dtd_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Bounds on the work of one input, so the harness stays linear in what the reader stored.
constexpr std::size_t kMaxElements = 256;
constexpr std::size_t kMaxContainers = 8;

void checkLinks(const DtdReader& reader) {
    const std::uint64_t count = reader.nodes.size();
    for (const ContentNode& node : reader.nodes) {
        if (node.nextSibling > count || node.parent > count || node.firstChild > count ||
            node.declaration > count)
            std::abort();
        if (node.declaration != 0 && reader.nodes[node.declaration - 1].nodeKind != DeclarationNode)
            std::abort();
    }
}

// Every reference to the declaration within the group, each found once.
void walkReferences(const DtdReader& reader, std::uint64_t declaration, std::uint64_t group) {
    std::uint64_t cursor = 0;
    std::uint64_t found = 0;
    while (reader.findReference(declaration, group, cursor)) {
        if (cursor == 0 || cursor > reader.nodes.size() || ++found > reader.nodes.size()) std::abort();
    }
}

// A document of one element per declared name; names that are not element names are left out.
IXMLDOMNodePtr appendElement(IXMLDOMDocument* doc, IXMLDOMNode* parent, const std::u16string& name) {
    try {
        IXMLDOMNodePtr element = dom::createElement(doc, name);
        if (element) dom::appendChild(parent, element);
        return element;
    } catch (const _com_error&) {
        return nullptr;
    }
}

void classifyAll(const DtdReader& reader) {
    std::vector<std::uint64_t> declarations;
    for (std::size_t i = 0; i < reader.nodes.size() && declarations.size() < kMaxElements; ++i)
        if (reader.nodes[i].nodeKind == DeclarationNode) declarations.push_back(i + 1);
    if (declarations.empty()) return;

    const IXMLDOMDocumentPtr doc = dom::createDocument();
    if (!doc) std::abort();
    const IXMLDOMNodePtr root = appendElement(doc, dom::asNode(doc), reader.nodes[declarations[0] - 1].name);
    std::vector<ContentNode> containers;
    for (std::uint64_t d : declarations) {
        const std::u16string& name = reader.nodes[d - 1].name;
        if (!name.empty() && reader.findNode(name, DeclarationNode) == 0) std::abort();
        containers.clear();
        reader.collectContainers(name, containers);
        for (std::size_t k = 0; k < declarations.size() && k < kMaxContainers; ++k)
            walkReferences(reader, d, declarations[k]);
        if (!root) continue;
        const IXMLDOMNodePtr element = appendElement(doc, root, name);
        if (!element) continue;
        (void)reader.classifyElement(element, 0);
        for (std::size_t k = 0; k < declarations.size() && k < kMaxContainers; ++k)
            (void)reader.classifyElement(element, declarations[k]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::keepTransfersOnLoopback();
    fuzz::enterApartment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::u16string text;
    std::uint32_t start = 0;
    if (!decodeDtdText(bytes, text, start)) return 0;
    if (start > text.size()) std::abort();
    DtdReader reader;
    reader.parseText(std::move(text), start);
    checkLinks(reader);
    classifyAll(reader);
    return 0;
}
