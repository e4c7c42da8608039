// The blocks that the measuring messages carry, byte for byte: work on how cells are measured must not
// change what the host window is sent. A recording window hashes every block it is sent and passes the
// message on to the host's own measuring window, so the import goes on as it would without it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e_harness.h"
#include "stylesheet_probe.h"
#include "host/measuring_window.h"
#include "qdplatform/qdextras.h"
#include "tests/support/document_shapes.h"
#include "tests/support/half_em_measurer.h"
#include "tests/support/in_directory.h"
#include "tests/support/stylesheet_folder.h"

namespace {

constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ull;

// FNV-1a, continued from `h`.
std::uint64_t hashBytes(std::uint64_t h, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Every block sent, in order, with its length: one hash over all of them.
class RecordingWindow {
  public:
    explicit RecordingWindow(HWND measuring)
        : measuring_(measuring),
          window_(qdCreateWindow(&RecordingWindow::procedure, reinterpret_cast<LONG_PTR>(this))) {}
    ~RecordingWindow() { DestroyWindow(window_); }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    HWND handle() const { return window_; }

    std::size_t messages = 0;
    std::uint64_t bytes = 0;
    std::uint64_t hash = kHashStart;

  private:
    static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (message != qdhost::kMeasureFormattedText || self == nullptr)
            return DefWindowProcA(window, message, wParam, lParam);
        self->record(reinterpret_cast<HGLOBAL>(wParam));
        return SendMessageA(self->measuring_, message, wParam, lParam);
    }

    void record(HGLOBAL block) {
        const SIZE_T size = GlobalSize(block);
        const auto* data = static_cast<const std::uint8_t*>(GlobalLock(block));
        ++messages;
        bytes += size;
        const std::uint64_t length = size;
        hash = hashBytes(hash, reinterpret_cast<const std::uint8_t*>(&length), sizeof length);
        if (data != nullptr) {
            hash = hashBytes(hash, data, size);
            GlobalUnlock(block);
        }
    }

    HWND measuring_;
    HWND window_;
};

// Tables whose cells hold styled runs in several fonts, paragraphs and list items, nested tables,
// empty cells, and elements whose styles enter the document's list only in the middle of a table.
const char kMixedStylesheet[] =
    "doc { display: block; font-family: Georgia; font-size: 11pt; }\n"
    "p { display: block; margin-left: 6pt; }\n"
    "t { display: table; border-width: 1px; margin-left: 3pt; }\n"
    "r { display: table-row; height: 20pt; }\n"
    "c { display: table-cell; padding: 2pt; }\n"
    "h { display: table-cell; font-weight: bold; text-align: center; }\n"
    "b { display: inline; font-weight: bold; }\n"
    "i { display: inline; font-style: italic; color: #336699; }\n"
    "big { display: inline; font-size: 18pt; }\n"
    "late { display: inline; color: red; font-size: 9pt; }\n"
    "li { display: list-item; list-style-type: decimal; }\n"
    "solo { display: table-cell; padding: 1pt; }\n"
    "lone { display: table-row; }\n";

std::string mixedDocument(const std::string& cssUrl) {
    std::string doc = "<?xml-stylesheet type=\"text/css\" href=\"" + cssUrl + "\"?>\n<doc>\n";
    doc += "<p>Before the tables <b>bold</b> and <i>italic</i>.</p>\n";
    doc += "<t><r><h>Name</h><h>Value</h><h></h></r>\n";
    for (int k = 0; k < 60; ++k) {
        doc += "<r><c>row " + std::to_string(k) + "</c><c><b>b" + std::to_string(k) + "</b> plain <i>it</i>";
        if (k % 7 == 3) doc += "<p>second paragraph</p><li>one</li><li>two</li>";
        if (k % 11 == 5) doc += "<t><r><c>in</c><c><big>nested</big></c></r></t>";
        if (k >= 40) doc += " <late>late style</late>";
        doc += "</c><c>" + std::string(k % 5 == 0 ? "" : "x") + "</c></r>\n";
    }
    doc += "<c>cell without row</c> text between <r><c>after</c></r></t>\n";
    // Enough text that the next table starts in a new block.
    for (int k = 0; k < 40; ++k) doc += "<p>" + std::string(60, static_cast<char>('a' + k % 26)) + "</p>\n";
    doc += "<t><r><c>second <b>table</b></c><c>two</c></r></t>\n";
    doc += "<solo>lone cell <b>b</b></solo>\n<lone><c>lone row</c><c>two</c></lone>\n";
    doc += "<p>after <solo>inner solo</solo></p>\n</doc>\n";
    return doc;
}

TEST(MeasuringMessages, EveryTableDocumentSendsTheSameBlocksAsBefore) {
    if (!e2e::stylesheetsAreRead()) GTEST_SKIP() << "this build reads no stylesheets";
    e2e::ComApartment apartment;
    const testhost::InDirectory root("/");
    const testhost::StylesheetFolder folder("qd-measuring-");
    const std::string table = folder.write("table.css", shapes::tableStylesheet());
    const std::string styled = folder.write("styled.css", shapes::styledStylesheet());
    const std::string mixed = folder.write("mixed.css", kMixedStylesheet);
    testhost::HalfEmMeasurer fonts;
    const qdhost::MeasuringWindow measuring(fonts);
    struct Case {
        const char* shape;
        std::string xml;
        std::size_t messages;
        std::uint64_t bytes;
        std::uint64_t hash;
        std::size_t streamBytes;
        std::uint64_t streamHash;
    };
    const Case cases[] = {
        {"table of 30 rows", shapes::tableDocument(30, table), 150, 276902, 0xf5bba19702819e67ull, 14242,
         0x516ab6dff46739aaull},
        // Past the table block's limit the text of further cells is lost: they are sent empty.
        {"table of 1200 rows", shapes::tableDocument(1200, table), 6000, 10792260, 0xb1f0ba34ad8f7d99ull,
         481782, 0x544e0c910a4d7e0ull},
        {"styled book", shapes::styledDocument(60000, styled), 32, 386064, 0xfd8c1edee5d26055ull, 225902,
         0xed35607ed9895c8ull},
        {"mixed tables", mixedDocument(mixed), 201, 652648, 0x6dd06d6ad2f2f577ull, 38124,
         0xe1bfd03b822e6f69ull},
    };
    for (const Case& c : cases) {
        RecordingWindow recording(measuring.handle());
        FilterParams params = FilterParamsBuilder()
                                  .byteCount(static_cast<DWORD>(c.xml.size()))
                                  .hostWindow(recording.handle())
                                  .build();
        HGLOBAL result = nullptr;
        DWORD used = 0;
        const WORD code =
            e2e::filter().import()(nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>(c.xml.data()),
                                   &result, &params, &used);
        ASSERT_EQ(code, ResultOk) << c.shape;
        const std::string stream = readGlobal(result);
        GlobalFree(result);
        // The stream holds the widths the window answered.
        const std::uint64_t streamHash =
            hashBytes(kHashStart, reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
        EXPECT_EQ(recording.messages, c.messages) << c.shape;
        EXPECT_EQ(recording.bytes, c.bytes) << c.shape;
        EXPECT_EQ(recording.hash, c.hash) << c.shape << std::hex << " 0x" << recording.hash;
        EXPECT_EQ(stream.size(), c.streamBytes) << c.shape;
        EXPECT_EQ(streamHash, c.streamHash) << c.shape << std::hex << " 0x" << streamHash;
    }
}

}  // namespace
