// Decoding of a fetched DTD: UTF-16 by its byte-order mark, else UTF-8, else the ANSI code page.
#pragma once

#include <cstdint>
#include <string>

// The decoded text and the index where scanning starts (after a byte-order mark); false when
// neither conversion succeeds.
bool decodeDtdText(const std::string& bytes, std::u16string& text, std::uint32_t& start);
