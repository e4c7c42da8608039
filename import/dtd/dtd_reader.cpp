#include "import/dtd/dtd_reader.h"

std::uint64_t DtdReader::findNode(const std::u16string& name, std::int32_t kind) const {
    if (name.empty()) return 0;
    for (std::size_t i = nodes.size(); i > 0; --i) {
        if (nodes[i - 1].nodeKind == kind && nodes[i - 1].name == name) return i;
    }
    return 0;
}

std::uint32_t DtdReader::classifyElement(IXMLDOMNode* /*element*/, std::uint64_t /*container*/) const {
    return 0;
}
