// The in-memory output of the document stream: whatever the pattern of writes, the bytes come back
// whole and in order.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "frame/chunked_output.h"

namespace {

struct WritePattern {
    const char* what;
    std::vector<std::size_t> writes;  // sizes of the writes in order; 1 writes with put
};

// copyTo takes no length, so the buffer must already hold size() bytes.
std::string written(const ChunkedOutput& output) {
    std::string bytes(output.size(), '\0');
    output.copyTo(bytes.data());
    return bytes;
}

// Sends each pattern through an ostream and compares it with a plain string built alongside. 65536
// then 3 puts the second write just after a full first piece; 70000 single characters cross that
// boundary one byte at a time.
TEST(ChunkedOutput, BytesComeBackWholeAndInOrder) {
    const WritePattern patterns[] = {
        {"nothing", {}},
        {"single characters across the first piece", std::vector<std::size_t>(70000, 1)},
        {"a write that fills the first piece exactly, then more", {65536, 3}},
        {"a write larger than several pieces", {1000, 5000000}},
        {"small records with large ones between", {20, 6, 30000, 20, 64 * 1024, 18, 200000, 7}},
    };
    for (const WritePattern& p : patterns) {
        ChunkedOutput output;
        std::ostream stream(&output);
        std::string expected;
        unsigned char next = 0;
        for (const std::size_t n : p.writes) {
            std::string piece(n, '\0');
            for (char& c : piece) c = static_cast<char>(next++ % 251);
            // put hands over one character and write a whole block, which reach a stream buffer by
            // different calls.
            if (n == 1) {
                stream.put(piece[0]);
            } else {
                stream.write(piece.data(), static_cast<std::streamsize>(n));
            }
            expected += piece;
        }
        EXPECT_TRUE(stream.good()) << p.what;
        ASSERT_EQ(output.size(), expected.size()) << p.what;
        // A plain comparison keeps a mismatch from printing millions of bytes.
        EXPECT_TRUE(written(output) == expected) << p.what;
    }
}

}  // namespace
