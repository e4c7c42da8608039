// The streams of generated documents of every shape, byte for byte: work on the import's speed and
// memory must not change what a host receives. Each stream is known by its length and a 64-bit hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "e2e_harness.h"
#include "stylesheet_probe.h"
#include "host/measuring_window.h"
#include "tests/support/document_shapes.h"
#include "tests/support/half_em_measurer.h"
#include "tests/support/in_directory.h"
#include "tests/support/stylesheet_folder.h"

namespace {

// FNV-1a over every byte.
std::uint64_t streamHash(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string importBytes(const std::string& xml, HWND window = nullptr) {
    FilterParams params =
        FilterParamsBuilder().byteCount(static_cast<DWORD>(xml.size())).hostWindow(window).build();
    HGLOBAL result = nullptr;
    DWORD used = 0;
    const WORD code = e2e::filter().import()(
        nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>(xml.data()), &result, &params, &used);
    EXPECT_EQ(code, ResultOk);
    if (code != ResultOk) return {};
    const std::string stream = readGlobal(result);
    GlobalFree(result);
    return stream;
}

TEST(ShapeStreams, EveryShapeGivesTheSameBytesAsBefore) {
    e2e::ComApartment apartment;
    const testhost::InDirectory root("/");
    struct Case {
        const char* shape;
        std::function<std::string()> make;
        std::size_t bytes;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"book", [] { return shapes::bookDocument(300000); }, 754274, 0x6e16b64710b10cc6ull},
        {"book, one section", [] { return shapes::bookDocument(2000); }, 8392, 0xee89c1960b0732f1ull},
        {"long text", [] { return shapes::longTextDocument(200); }, 421762, 0xc9910c2b87058f36ull},
        {"empty elements", [] { return shapes::siblingDocument(20000, "<p/>"); }, 521640,
         0xadf221cf504414b1ull},
        {"short elements", [] { return shapes::siblingDocument(20000, "<p>t</p>"); }, 561988,
         0x8de13450a8bf22c8ull},
        {"report", [] { return shapes::reportDocument(300000); }, 493014, 0x7f6d6e4fd6e15ef9ull},
    };
    for (const Case& c : cases) {
        const std::string stream = importBytes(c.make());
        EXPECT_EQ(stream.size(), c.bytes) << c.shape;
        EXPECT_EQ(streamHash(stream), c.hash) << c.shape << std::hex << " 0x" << streamHash(stream);
    }
}

TEST(ShapeStreams, StyledAndTableShapesGiveTheSameBytesAsBefore) {
    if (!e2e::stylesheetsAreRead()) GTEST_SKIP() << "this build reads no stylesheets";
    e2e::ComApartment apartment;
    const testhost::InDirectory root("/");
    const testhost::StylesheetFolder folder("qd-shape-streams-");
    const std::string styled = folder.write("styled.css", shapes::styledStylesheet());
    const std::string table = folder.write("table.css", shapes::tableStylesheet());
    testhost::HalfEmMeasurer fonts;
    const qdhost::MeasuringWindow window(fonts);
    struct Case {
        const char* shape;
        std::string xml;
        HWND window;
        std::size_t bytes;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"styled", shapes::styledDocument(300000, styled), nullptr, 1060566, 0x26fd7f4f2e4359fdull},
        {"styled, one section", shapes::styledDocument(3000, styled), nullptr, 21208, 0xc56121b04d6df443ull},
        {"table, measured", shapes::tableDocument(500, table), window.handle(), 206802,
         0xda5a0eeb8edff02full},
        {"table, unmeasured", shapes::tableDocument(500, table), nullptr, 206802, 0xe8a4cbefafbb9653ull},
    };
    for (const Case& c : cases) {
        const std::string stream = importBytes(c.xml, c.window);
        EXPECT_EQ(stream.size(), c.bytes) << c.shape;
        EXPECT_EQ(streamHash(stream), c.hash) << c.shape << std::hex << " 0x" << streamHash(stream);
    }
}

}  // namespace
