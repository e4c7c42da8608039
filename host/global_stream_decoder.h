// Decodes the document stream that a global-memory block holds: all GlobalSize bytes of it, read
// in place while the block is locked.
#pragma once

#include "host/stream_decoder.h"
#include "qdplatform/windows.h"

namespace qdhost {

// An error at offset 0 for no block or a block with bytes that does not lock; a block of size 0
// decodes as an empty input.
DecodeResult decodeGlobalStream(HGLOBAL block);

}  // namespace qdhost
