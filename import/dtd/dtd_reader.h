// The store of element declarations read from a document's external DTD. Until the DTD support
// reads one, the store stays empty: nothing is loaded and every element classifies as 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/dom/dom_types.h"

inline constexpr std::int32_t DeclarationNode = 1;
inline constexpr std::int32_t ParticleNode = 2;

struct ContentNode {
    std::u16string name;
    std::int32_t nodeKind = DeclarationNode;
};

class DtdReader {
  public:
    // 1-based position of the last node of that kind and name; 0 for none.
    std::uint64_t findNode(const std::u16string& name, std::int32_t kind) const;
    // How the element is declared and may occur within the container (a node position, 0 none).
    std::uint32_t classifyElement(IXMLDOMNode* element, std::uint64_t container) const;

    bool loaded = false;
    std::vector<ContentNode> nodes;
};
