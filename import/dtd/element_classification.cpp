// What the stored content models say about an element: how it is declared, how it may occur in
// its container, and which declarations contain it.
#include "import/dom/dom_calls.h"
#include "import/dtd/dtd_reader.h"

// Returns 0 when no DTD is loaded, the node is no element or its declaration has no content type;
// otherwise the class bit, joined by occurrence bits when the container's model refers to the
// element. Positions are 1-based, so node p is nodes[p - 1] and 0 means none.
std::uint32_t DtdReader::classifyElement(IXMLDOMNode* element, std::uint64_t container) const {
    if (!loaded) return 0;
    if (dom::nodeType(element) != NODE_ELEMENT) return 0;
    const std::uint64_t d = findNode(dom::nodeName(element), DeclarationNode);
    if (d == 0 || nodes[d - 1].contentType == ContentUndeclared) return 0;
    const std::int32_t declared = nodes[d - 1].contentType;
    const std::uint32_t base =
        declared == ContentPcdata || declared == ContentMixed ? ClassMixed : ClassElement;

    // Container 0 stands for the declaration of the nearest ancestor element; without such an
    // ancestor or declaration, only the class bit can be told.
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
            // The sequence fills in just what the reference's own sign left open: no sign becomes
            // required and once, while '+' stays required and repeatable.
            if ((bits & (OccursOptional | OccursRequired)) == 0) bits |= OccursRequired;
            if ((bits & (OccursOnce | OccursRepeatable)) == 0) bits |= OccursOnce;
        } else if (group == ContentChoice) {
            // Another alternative may be taken instead, so even a '+' reference becomes optional;
            // it stays repeatable.
            bits = (bits & ~OccursRequired) | OccursOptional;
        }
        // Only bits shared by all references survive. For a in (a, b, a?), required and once meets
        // optional and once, which leaves once beside the class bit.
        value = found ? value & bits : bits;
        found = true;
    }
    return found ? value : base;
}

// Cursor 0 starts the walk; on success it holds the position found, to be passed back for the next
// match. On false it is left unchanged. The group itself is not tested, only what lies below it.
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
        // Without a child the walk takes the next sibling, climbing until one is found. Stopping
        // at the group keeps it from running on into the group's own siblings.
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

// Appends copies to out without clearing it and returns how many were added.
std::uint64_t DtdReader::collectContainers(const std::u16string& name, std::vector<ContentNode>& out) const {
    if (!loaded) return 0;
    const std::uint64_t d = findNode(name, DeclarationNode);
    if (d == 0) return 0;
    const std::span<const std::uint64_t> containers = containersOf(d);
    for (const std::uint64_t c : containers) out.push_back(nodes[c - 1]);
    return containers.size();
}

// The containers of declaration d lie in containerList from containerStart[d - 1] up to
// containerStart[d]. The span views that list, so rebuilding the index invalidates it.
std::span<const std::uint64_t> DtdReader::containersOf(std::uint64_t declaration) const {
    if (declaration == 0 || declaration >= containerStart.size()) return {};
    return std::span<const std::uint64_t>(containerList)
        .subspan(containerStart[declaration - 1],
                 containerStart[declaration] - containerStart[declaration - 1]);
}

// Inverts the models, from "container refers to element" to "element is contained in", by a
// counting sort over the node store. The result holds node positions, so it has to be built again
// when nodes change.
void DtdReader::buildContainerIndex() {
    const std::size_t count = nodes.size();
    // The declaration whose model holds each node; parents always precede their particles.
    std::vector<std::uint64_t> owner(count + 1, 0);
    for (std::size_t p = 1; p <= count; ++p) {
        const ContentNode& node = nodes[p - 1];
        if (node.nodeKind == DeclarationNode) {
            owner[p] = p;
        } else if (node.parent < p) {
            // A parent's owner is already known here, so one forward pass suffices. A node whose
            // parent does not precede it keeps owner 0 and is left out below.
            owner[p] = owner[node.parent];
        }
    }
    // The references, bucketed by the declaration they name, in store order.
    std::vector<std::size_t> start(count + 2, 0);
    for (std::size_t p = 1; p <= count; ++p) {
        const std::uint64_t d = nodes[p - 1].declaration;
        // Counting one slot further makes start[d] the beginning of bucket d after the summing,
        // and start[d + 1] its end. Two references to 1 and one to 4 give start[1] = 0, start[2] =
        // 2, start[4] = 2 and start[5] = 3.
        if (d != 0 && d <= count && owner[p] != 0) ++start[d + 1];
    }
    for (std::size_t d = 1; d <= count + 1; ++d) start[d] += start[d - 1];
    std::vector<std::uint64_t> references(start[count + 1]);
    // A separate copy advances as buckets fill, since start is still needed to delimit them
    // afterwards.
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t p = 1; p <= count; ++p) {
        const std::uint64_t d = nodes[p - 1].declaration;
        // This condition has to match the one used for counting, or the buckets would overrun or
        // keep gaps.
        if (d != 0 && d <= count && owner[p] != 0) references[fill[d]++] = owner[p];
    }
    // Each container once per declaration; declarations without a name count as one.
    containerStart.assign(count + 1, 0);
    containerList.clear();
    std::vector<std::uint64_t> seenFor(count + 1, 0);
    for (std::size_t d = 1; d <= count; ++d) {
        bool unnamedSeen = false;
        for (std::size_t k = start[d]; k < start[d + 1]; ++k) {
            const std::uint64_t c = references[k];
            // Stamping with d rather than a flag spares clearing the array for each declaration; d
            // starts at 1, so 0 means not seen.
            if (seenFor[c] == d) continue;
            seenFor[c] = d;
            if (nodes[c - 1].name.empty()) {
                if (unnamedSeen) continue;
                unnamedSeen = true;
            }
            containerList.push_back(c);
        }
        containerStart[d] = containerList.size();
    }
}
