// The 16-bit result codes that the exported functions return to the host.
#pragma once

#include <cstdint>

using FilterResult = std::uint16_t;

inline constexpr FilterResult ResultOk = 0;
// A file source: its size or position cannot be read, or nothing is left after the position.
inline constexpr FilterResult ResultFileError = 1;
// Memory exhausted, or a global-memory block cannot be allocated or locked.
inline constexpr FilterResult ResultNoMemory = 3;
// No source, an empty source, or a failed or short file read.
inline constexpr FilterResult ResultNoSource = 4;
// The conversion step was called without a writer or without a result pointer.
inline constexpr FilterResult ResultNoTarget = 5;
// Export: the filter exports nothing.
inline constexpr FilterResult ResultNotSupported = 8;
// Any other failure: a bad result pointer, a COM failure, a standard or structured exception.
inline constexpr FilterResult ResultFailed = 9;
// The XML document failed to load or parse.
inline constexpr FilterResult ResultParseError = 11;
