// Whether a range of addresses is mapped with an access allowed, from the kernel's own view of the
// process's mappings, asked afresh each time: a remembered answer could call memory readable that
// has been unmapped since.
#pragma once

#include <cstdint>
#include <optional>

namespace qd {

enum class MappingAccess { Read, Write };

// How the mappings are looked at: the kernel's query by address, or its text table, which older
// kernels alone have.
enum class MappingLookup { Query, Table };

// True when [begin, end) lies in mappings, one after another without a gap, that all allow the
// access. Nothing when the lookup cannot be made (the query on an older kernel).
std::optional<bool> rangeMapped(std::uintptr_t begin, std::uintptr_t end, MappingAccess access,
                                MappingLookup lookup);

}  // namespace qd
