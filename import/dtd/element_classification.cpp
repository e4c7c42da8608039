// What the stored content models say about an element: how it is declared, how it may occur in
// its container, and which declarations contain it.
#include "import/dom/dom_calls.h"
#include "import/dtd/dtd_reader.h"

std::uint32_t DtdReader::classifyElement(IXMLDOMNode* element, std::uint64_t container) const {
    if (!loaded) return 0;
    if (dom::nodeType(element) != NODE_ELEMENT) return 0;
    const std::uint64_t d = findNode(dom::nodeName(element), DeclarationNode);
    if (d == 0 || nodes[d - 1].contentType == ContentUndeclared) return 0;
    const std::int32_t declared = nodes[d - 1].contentType;
    const std::uint32_t base =
        declared == ContentPcdata || declared == ContentMixed ? ClassMixed : ClassElement;

    std::uint64_t c = container;
    if (c == 0) {
        IXMLDOMNodePtr ancestor = dom::parentNode(element);
        while (ancestor && dom::nodeType(ancestor) != NODE_ELEMENT) ancestor = dom::parentNode(ancestor);
        if (!ancestor) return base;
        c = findNode(dom::nodeName(ancestor), DeclarationNode);
        if (c == 0) return base;
    }

    std::uint32_t value = 0;
    bool found = false;
    std::uint64_t cursor = 0;
    while (findReference(d, c, cursor)) {
        const ContentNode& reference = nodes[cursor - 1];
        std::uint32_t bits = base;
        switch (reference.occurrence) {
            case u'*':
                bits |= OccursOptional | OccursRepeatable;
                break;
            case u'+':
                bits |= OccursRequired | OccursRepeatable;
                break;
            case u'?':
                bits |= OccursOptional | OccursOnce;
                break;
            default:
                break;
        }
        // Only the innermost group around the reference counts.
        const std::int32_t group = reference.parent != 0 ? nodes[reference.parent - 1].contentType : 0;
        if (group == ContentMixed) {
            bits = (bits & ~(OccursRequired | OccursOnce)) | OccursOptional | OccursRepeatable;
        } else if (group == ContentSequence) {
            if ((bits & (OccursOptional | OccursRequired)) == 0) bits |= OccursRequired;
            if ((bits & (OccursOnce | OccursRepeatable)) == 0) bits |= OccursOnce;
        } else if (group == ContentChoice) {
            bits = (bits & ~OccursRequired) | OccursOptional;
        }
        value = found ? value & bits : bits;
        found = true;
    }
    return found ? value : base;
}

bool DtdReader::findReference(std::uint64_t declaration, std::uint64_t group, std::uint64_t& cursor) const {
    if (declaration == 0 || group == 0 || group > nodes.size()) return false;
    // Depth first from the particle after the cursor, so that reading every reference of a model
    // walks it once. Particles always follow their group in the store and siblings follow each
    // other, so every step moves forward; a link that does not ends the walk.
    const std::uint64_t count = nodes.size();
    std::uint64_t c = cursor;
    if (c == 0) {
        c = group;
    } else if (c <= group || c > count) {
        return false;
    }
    for (;;) {
        std::uint64_t next = nodes[c - 1].firstChild;
        if (next <= c || next > count) next = 0;
        while (next == 0 && c != group) {
            const std::uint64_t sibling = nodes[c - 1].nextSibling;
            if (sibling > c && sibling <= count) {
                next = sibling;
                break;
            }
            const std::uint64_t up = nodes[c - 1].parent;
            if (up < group || up >= c) return false;
            c = up;
        }
        if (next == 0) return false;
        c = next;
        if (nodes[c - 1].declaration == declaration) {
            cursor = c;
            return true;
        }
    }
}

std::uint64_t DtdReader::collectContainers(const std::u16string& name, std::vector<ContentNode>& out) const {
    if (!loaded) return 0;
    const std::uint64_t d = findNode(name, DeclarationNode);
    if (d == 0) return 0;
    const std::size_t before = out.size();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].declaration != d) continue;
        std::uint64_t p = i + 1;
        // Parents always precede their particles.
        while (p != 0 && nodes[p - 1].nodeKind != DeclarationNode) {
            const std::uint64_t up = nodes[p - 1].parent;
            p = up < p ? up : 0;
        }
        if (p == 0) continue;
        bool seen = false;
        for (std::size_t k = before; k < out.size() && !seen; ++k) seen = out[k].name == nodes[p - 1].name;
        if (!seen) out.push_back(nodes[p - 1]);
    }
    return out.size() - before;
}
