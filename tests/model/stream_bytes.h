// Helpers for the model tests: writing a document into bytes and reading little-endian values back.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "model/fmt_object.h"
#include "model/writer/qd_fmt_writer.h"

using Bytes = std::vector<unsigned char>;

inline Bytes writeDocument(FmtObject& document) {
    std::ostringstream out(std::ios::binary);
    QDFmtWriter writer(out);
    writer.visitFmtObject(document);
    const std::string s = out.str();
    return Bytes(s.begin(), s.end());
}

// Offsets in the result start at the block's own record, since no document header comes before it.
inline Bytes writeBlock(const TextBlock& block) {
    std::ostringstream out(std::ios::binary);
    QDFmtWriter writer(out);
    writer.visitTextBlock(block);
    const std::string s = out.str();
    return Bytes(s.begin(), s.end());
}

// Low byte first, so 0x6A 0x01 reads as 362. at() raises std::out_of_range when the stream is
// shorter than the layout expects.
inline std::uint16_t u16At(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// The high half is widened before the shift, because shifting a promoted int could reach the sign
// bit.
inline std::uint32_t u32At(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(u16At(b, at)) | (static_cast<std::uint32_t>(u16At(b, at + 2)) << 16);
}
