// Parses a document's bytes with libxml2 under the DOM's load policy and says how it went.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "qdplatform/types.h"

namespace qd::dom {

// The parameter-entity text one load may expand: each time the parser asks for an internal
// parameter entity (at its declaration and at every reference) its replacement text counts, and
// each load of an external one its bytes. Nested references make that grow exponentially with
// the size of a DTD, and libxml2 does not bound it; real DTDs stay far below. Past it the parse
// stops and the document fails to load as malformed, as it does past libxml2's own entity limits,
// whether the entities came from the internal or the external subset: the DTD was read, and it
// is the document's fault.
inline constexpr std::size_t kMaxParameterEntityText = std::size_t{16} << 20;

struct ParseSettings {
    bool resolveExternals = true;
    // White-space-only text is dropped as the rule in dom_whitespace.h says (preserveWhiteSpace off).
    bool dropWhiteSpace = true;
    // The URL relative references in the document resolve against (its own, or the current directory).
    std::string baseUrl;
};

struct ParseResult {
    xmlDocPtr doc = nullptr;  // the caller's on success; null when the document did not load
    LONG errorCode = 0;       // 0, or one of the QD_XML_E_ codes
    std::string reason;
    LONG line = 0;
    LONG linepos = 0;
    LONG filepos = 0;
    // When not 0, the same result comes from any input that starts with this many of the bytes:
    // the result of a bad character depends on nothing after it.
    size_t decidedBy = 0;
};

// Entities are not substituted, CDATA stays, the external DTD is read when asked (a DTD that cannot
// be read is skipped), libxml2's limits on size, depth and entity amplification stay on.
ParseResult parseDocument(std::string_view bytes, const ParseSettings& settings);

}  // namespace qd::dom
