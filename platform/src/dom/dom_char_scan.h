// Finds the first character XML does not allow in a document's bytes. libxml2 takes a NUL for the
// end of its input in places and then accepts what came before it, so NUL padding after a document
// would go unnoticed without this scan.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qd::dom {

// How far into the input the scan looks for an encoding declaration.
constexpr std::size_t kDeclarationReach = 256;

struct IllegalCharacter {
    std::size_t offset;  // byte offset in the input
    long line;           // 1-based
    long column;         // 1-based, in characters
};

// The encoding is taken from the byte-order mark or the layout of "<?" (UTF-16 both ways), else the
// bytes are UTF-8 unless a declaration names another ASCII-compatible encoding. Not allowed: C0
// controls other than TAB, LF and CR (NUL included); in UTF-8 and UTF-16 also U+FFFE, U+FFFF, lone
// surrogates and sequences that are no character (a last odd byte of UTF-16, malformed UTF-8).
std::optional<IllegalCharacter> findIllegalCharacter(std::string_view bytes);

}  // namespace qd::dom
