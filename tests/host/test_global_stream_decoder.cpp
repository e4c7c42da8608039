/*
 * Copies encoded streams into real Windows global-memory blocks and checks what decodeGlobalStream
 * returns for them. The tests cover movable and fixed blocks that decode, handles that give no
 * readable bytes, and a block whose stream is cut short. The tests allocate and free the blocks
 * themselves, so the decoder has to leave a block unlocked and still allocated.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/global_stream_decoder.h"
#include "stream_builder.h"

namespace {

using qdhost::decodeGlobalStream;

// The caller owns the returned block and must free it. An empty vector skips the lock and the
// copy, as there is nothing to write.
HGLOBAL blockWith(const std::vector<uint8_t>& bytes, UINT flags) {
    HGLOBAL block = GlobalAlloc(flags, bytes.size());
    if (block == nullptr) return nullptr;
    if (!bytes.empty()) {
        void* p = GlobalLock(block);
        std::memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    return block;
}

TEST(GlobalStreamDecoder, DecodesMovableAndFixedBlocksAndUnlocksThem) {
    const std::vector<uint8_t> stream = streamtest::documentStream(streamtest::Document{}).bytes;
    for (UINT flags : {UINT{GMEM_MOVEABLE}, UINT{GMEM_FIXED}}) {
        HGLOBAL block = blockWith(stream, flags);
        ASSERT_NE(block, nullptr);
        const qdhost::DecodeResult r = decodeGlobalStream(block);
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(r.document().styles.size(), 1u);
        // Only movable blocks keep a lock count, so the check would mean nothing for a fixed one.
        if (flags == GMEM_MOVEABLE) {
            // One lock of our own: unlocking it leaves a lock only if the decoder kept one.
            GlobalLock(block);
            EXPECT_EQ(GlobalUnlock(block), 0) << "left locked";
        }
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
}

TEST(GlobalStreamDecoder, BlockThatCannotBeRead) {
    struct Case {
        const char* name;
        HGLOBAL block;
        size_t offset;
        const char* message;
    };
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 16);
    GlobalFree(freed);
    const Case cases[] = {
        {"none", nullptr, 0, "no global-memory block"},
        {"empty", empty, 0, "header"},
        {"freed", freed, 0, "header"},
    };
    for (const Case& c : cases) {
        const qdhost::DecodeResult r = decodeGlobalStream(c.block);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().offset, c.offset) << c.name;
        EXPECT_NE(r.error().message.find(c.message), std::string::npos)
            << c.name << ": " << r.error().message;
    }
    GlobalFree(empty);
}

TEST(GlobalStreamDecoder, ReadsOnlyTheBlocksBytes) {
    std::vector<uint8_t> stream = streamtest::documentStream(streamtest::Document{}).bytes;
    stream.pop_back();
    HGLOBAL block = blockWith(stream, GMEM_MOVEABLE);
    const qdhost::DecodeResult r = decodeGlobalStream(block);
    ASSERT_FALSE(r.ok());
    // The intact stream has 366 bytes and ends in a two-byte section marker at 364. With 365 bytes
    // only half the marker is left, and the error names its start.
    EXPECT_EQ(r.error().offset, 364u);
    GlobalFree(block);
}

}  // namespace
