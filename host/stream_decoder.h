// Reads a document stream back into a DecodedDocument. Every count and size is checked against the
// bytes that follow it, and every number that refers to a list or to the text against that list
// or text; the first inconsistency ends decoding with its byte offset. Nothing past the input is
// ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/decoded_document.h"

namespace qdhost {

struct DecodeError {
    size_t offset = 0;  // byte of the input where the inconsistency lies
    std::string message;
};

class DecodeResult {
  public:
    explicit DecodeResult(DecodedDocument document) : value_(std::move(document)) {}
    explicit DecodeResult(DecodeError error) : value_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<DecodedDocument>(value_); }
    explicit operator bool() const { return ok(); }
    // Each throws std::bad_variant_access when the result holds the other alternative.
    const DecodedDocument& document() const { return std::get<DecodedDocument>(value_); }
    DecodedDocument& document() { return std::get<DecodedDocument>(value_); }
    const DecodeError& error() const { return std::get<DecodeError>(value_); }

  private:
    std::variant<DecodedDocument, DecodeError> value_;
};

struct BlockTrace;
struct DocumentPartMemo;

// Decodes stream after stream into one document whose lists keep their memory from one stream to the
// next: for a host that decodes many small streams, such as one for each cell it measures. The checks
// and the document are those of decodeStream and decodeStreamWithoutStyles below.
class StreamDecoder {
  public:
    StreamDecoder();
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // True with the stream's document in document(), false with the first inconsistency in error().
    // Either stays until the next decode; after a failed one the document holds nothing of use.
    bool decode(const uint8_t* data, size_t size) { return decode(data, size, true); }
    bool decodeWithoutStyles(const uint8_t* data, size_t size) { return decode(data, size, false); }
    const DecodedDocument& document() const { return document_; }
    const DecodeError& error() const { return error_; }
    // The last decode's outcome as a result of its own; the decoder keeps nothing of it.
    DecodeResult result(bool decoded);

  private:
    bool decode(const uint8_t* data, size_t size, bool keepStyles);

    DecodedDocument document_;
    DecodeError error_;
    std::vector<BlockTrace> traces_;
    std::unique_ptr<DocumentPartMemo> memo_;
};

// The stream must fill the input exactly: bytes after its end are an inconsistency too.
DecodeResult decodeStream(const uint8_t* data, size_t size);

// The same checks with the same result, but the styles of the document part are only checked: the
// document's `styles` stays empty. For a host that lays the text out, which needs no style.
DecodeResult decodeStreamWithoutStyles(const uint8_t* data, size_t size);

inline DecodeResult decodeStream(const std::vector<uint8_t>& bytes) {
    return decodeStream(bytes.data(), bytes.size());
}

}  // namespace qdhost
