// Finds the first character XML does not allow in a document's bytes. libxml2 takes a NUL for the
// end of its input in places and then accepts what came before it, so NUL padding after a document
// would go unnoticed without this scan.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qd::dom {

// How far into the input the scan looks for an encoding declaration.
constexpr std::size_t kDeclarationReach = 256;

struct IllegalCharacter {
    std::size_t offset;  // byte offset in the input
    long line;           // 1-based
    long column;         // 1-based, in characters
};

// The encoding an XML declaration at the start of ASCII-compatible bytes names, lower-cased; empty
// when there is none.
std::string declaredEncoding(std::string_view bytes);

// The encoding is taken from the byte-order mark or the layout of "<?" or "<" (UTF-16 and UCS-4 both
// ways), else the bytes are UTF-8 unless a declaration names another encoding. Not allowed: C0
// controls other than TAB, LF and CR (NUL included); in UTF-8, UTF-16 and UCS-4 also U+FFFE, U+FFFF,
// surrogates and units that are no character (a cut last unit, malformed UTF-8). Encodings the scan
// cannot read byte by byte (EBCDIC, the stateful ISO 2022 encodings, UCS-4 in the unusual byte
// orders, any encoding it does not know) are not scanned: nothing is found in them.
std::optional<IllegalCharacter> findIllegalCharacter(std::string_view bytes);

}  // namespace qd::dom
