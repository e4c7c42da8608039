// The host's decoder on arbitrary bytes: it must stop at the first inconsistency, and what it
// accepts must render as text and as JSON. A decoder kept from input to input, as a host that
// measures cells keeps one, must make of each stream what a new decoder makes of it: neither the
// memory it keeps nor the document part it read last may show in the next result.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/stream_decoder.h"
#include "host/stream_render_json.h"
#include "host/stream_render_text.h"

namespace {

void requireSame(const qdhost::DecodeResult& fresh, bool decoded, const qdhost::StreamDecoder& kept) {
    if (fresh.ok() != decoded) {
        std::fprintf(stderr, "a kept decoder %s what a new one %s\n", decoded ? "accepts" : "refuses",
                     fresh.ok() ? "accepts" : "refuses");
        std::abort();
    }
    if (!decoded) {
        if (fresh.error().offset != kept.error().offset || fresh.error().message != kept.error().message) {
            std::fprintf(stderr, "errors differ: %zu %s / %zu %s\n", fresh.error().offset,
                         fresh.error().message.c_str(), kept.error().offset, kept.error().message.c_str());
            std::abort();
        }
        return;
    }
    if (qdhost::renderJson(fresh.document()) != qdhost::renderJson(kept.document())) {
        std::fprintf(stderr, "a kept decoder's document differs from a new one's\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* const withStyles = new qdhost::StreamDecoder;
    static auto* const withoutStyles = new qdhost::StreamDecoder;
    const qdhost::DecodeResult result = qdhost::decodeStream(data, size);
    if (result.ok()) {
        (void)qdhost::renderText(result.document());
        (void)qdhost::renderJson(result.document());
    }
    requireSame(result, withStyles->decode(data, size), *withStyles);
    requireSame(qdhost::decodeStreamWithoutStyles(data, size), withoutStyles->decodeWithoutStyles(data, size),
                *withoutStyles);
    return 0;
}
