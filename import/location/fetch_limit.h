// The most a fetch reads of one resource.
#pragma once

#include <cstdint>

// A stylesheet or DTD text larger than this, from a file or from the internet, is treated as one
// that could not be read: a document may name any file or address, and without a bound an import
// would take in whatever it names, gigabytes included. A file is not read at all; a download stops
// with the piece that passes the bound. Far above any real stylesheet or DTD.
inline constexpr std::uint32_t kMaxFetchBytes = 64u * 1024u * 1024u;
