// The host's decoder on arbitrary bytes: it must stop at the first inconsistency, and what it
// accepts must render as text and as JSON.
#include <cstdint>

#include "host/stream_decoder.h"
#include "host/stream_render_json.h"
#include "host/stream_render_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qdhost::DecodeResult result = qdhost::decodeStream(data, size);
    if (result.ok()) {
        (void)qdhost::renderText(result.document());
        (void)qdhost::renderJson(result.document());
    }
    return 0;
}
