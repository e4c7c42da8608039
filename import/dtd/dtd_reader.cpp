/*
 * Turns an external DTD into the node store that lookups read. load resolves the location, fetches
 * and decodes the bytes and hands the text to parseText, which resets the scanner, runs the
 * declaration grammar, builds the container index and then drops the text and the entities. A
 * failure on the way leaves loaded false, so a later call tries again. parseText does not clear
 * nodes that are already stored.
 */
#include "import/dtd/dtd_reader.h"

#include <limits>

#include "import/dtd/dtd_text.h"
#include "import/location/url.h"

void DtdReader::load(const std::u16string& systemId, const std::u16string& base) {
    if (loaded) return;
    Url location(systemId);
    if (!location.isLocal()) location.resolve(Url(base));
    const std::unique_ptr<std::string> bytes = location.fetch();
    if (!bytes || bytes->empty()) return;
    std::u16string text;
    std::uint32_t start = 0;
    if (!decodeDtdText(*bytes, text, start) || text.empty()) return;
    // Positions are 32-bit.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() / 2) return;
    parseText(std::move(text), start);
}

void DtdReader::parseText(std::u16string text, std::uint32_t start) {
    dtdText.assign(text, start);
    text = std::u16string();
    scanFlags = 0;
    pushbackFlags = 0;
    current = 0;
    pushbackChar = 0;
    hasPushback = false;
    atEnd = false;
    inLiteral = false;
    specialDepth = 0;
    sectionDepth = 0;
    splicedUnits = 0;
    stopped = false;
    inReferenceName = false;
    parseDeclarations();
    // A text that yields no node counts as not loaded.
    loaded = !nodes.empty();
    buildContainerIndex();
    dtdText.clear();
    entities.clear();
    parameterEntityIndex.clear();
    generalEntityIndex.clear();
}

std::uint64_t DtdReader::findNode(const std::u16string& name, std::int32_t kind) const {
    if (name.empty()) return 0;
    if (kind == DeclarationNode) {
        // Every declaration node the parser appends is indexed; a stale entry falls back to the scan.
        const auto found = declarationIndex.find(name);
        if (found == declarationIndex.end()) return 0;
        if (found->second <= nodes.size()) {
            const ContentNode& node = nodes[found->second - 1];
            if (node.nodeKind == kind && node.name == name) return found->second;
        }
    }
    // Running backwards makes the last match win, and i is already the 1-based position to return.
    for (std::size_t i = nodes.size(); i > 0; --i) {
        if (nodes[i - 1].nodeKind == kind && nodes[i - 1].name == name) return i;
    }
    return 0;
}
