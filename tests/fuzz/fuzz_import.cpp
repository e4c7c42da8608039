// The whole import through QD_Import, as a host calls it. One input holds a document, a stylesheet
// and a DTD, separated by the byte 0x1E; they are written as doc.xml, s.css and d.dtd into a private
// folder, so a document that names them reaches the stylesheet instruction, the companion module,
// the DTD reader and the tables. The input's size picks the source: the path, the bytes or a global
// block. Every import must end in success, a document that does not load or an empty source; a
// returned stream, and each cell sent to the measuring window, must decode; no global block may be
// left behind.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "frame/filter_params.h"
#include "frame/filter_result.h"
#include "host/filter_library.h"
#include "host/filter_params_builder.h"
#include "host/sources.h"
#include "host/stream_decoder.h"
#include "qdplatform/windows.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr UINT kMeasureMessage = 0x514;
constexpr char kPartSeparator = '\x1e';
const char* const kPartNames[] = {"doc.xml", "s.css", "d.dtd"};

std::string g_folder;
FilterLibrary* g_filter = nullptr;
HWND g_window = nullptr;

// Each cell measures a fifth of an inch per character of its text; its stream must decode.
LRESULT measure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kMeasureMessage) return DefWindowProcA(window, message, wParam, lParam);
    const auto block = reinterpret_cast<HGLOBAL>(wParam);
    auto* rect = reinterpret_cast<RECT*>(lParam);
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
    if (bytes == nullptr || rect == nullptr) std::abort();
    const qdhost::DecodeResult decoded = qdhost::decodeStream(bytes, GlobalSize(block));
    GlobalUnlock(block);
    if (!decoded) std::abort();
    LONG characters = 0;
    for (const auto& textBlock : decoded.document().textBlocks)
        characters += static_cast<LONG>(textBlock.text.size());
    rect->right = std::min<LONG>(characters, 10000) * 288;
    rect->bottom = 240;
    return 1;
}

void writePart(const char* name, std::string_view bytes, bool present) {
    const std::string path = g_folder + "/" + name;
    if (!present) {
        unlink(path.c_str());
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::keepTransfersOnLoopback();
    fuzz::enterApartment();
    g_folder = fuzz::enterPrivateFolder("qd-fuzz-import-");
    g_filter = new FilterLibrary(std::string(QD_BINARY_DIR) + "/lib/libqdxml.so");
    // The filter loads and frees the companion module around each stylesheet; a reference held
    // here keeps it mapped, so each input does not pay for mapping it again.
    if (LoadLibraryA((std::string(QD_BINARY_DIR) + "/lib/ZU32_ZOZ.DLL").c_str()) == nullptr) std::abort();
    g_window = qdCreateWindow(measure, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view rest = input;
    std::string_view document;
    for (std::size_t part = 0; part < 3; ++part) {
        const bool present = part == 0 || rest.data() != nullptr;
        std::string_view bytes;
        if (present) {
            const std::size_t end = part == 2 ? std::string_view::npos : rest.find(kPartSeparator);
            bytes = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        if (part == 0) document = bytes;
        writePart(kPartNames[part], bytes, present);
    }

    const std::u16string path = windowsPath(g_folder + "/doc.xml");
    FilterParamsBuilder builder;
    builder.page(12240, 15840)
        .margins(1440, 1440, 1440, 1440)
        .hostWindow(g_window)
        .importFlags(ImportFlagMakeLinks);
    const LONGLONG blocksBefore = qdCounterGet(QD_COUNT_GLOBAL_BLOCKS);
    HGLOBAL source = nullptr;
    const BYTE* bytes = nullptr;
    switch (size % 3) {
        case 0:
            builder.sourcePath(path.c_str());
            break;
        case 1:
            bytes = reinterpret_cast<const BYTE*>(document.data());
            builder.byteCount(static_cast<DWORD>(document.size()));
            break;
        default:
            source = GlobalAlloc(GMEM_MOVEABLE, document.empty() ? 1 : document.size());
            if (source == nullptr) std::abort();
            if (!document.empty()) {
                void* p = GlobalLock(source);
                std::memcpy(p, document.data(), document.size());
                GlobalUnlock(source);
            }
            break;
    }
    FilterParams params = builder.build();

    HGLOBAL result = nullptr;
    DWORD used = 0;
    const WORD code = g_filter->import()(source, INVALID_HANDLE_VALUE, bytes, &result, &params, &used);
    if (source != nullptr) GlobalFree(source);
    if (params.stylesheetLocation != nullptr) GlobalFree(params.stylesheetLocation);
    if (code == ResultOk) {
        if (result == nullptr) std::abort();
        const auto* stream = static_cast<const std::uint8_t*>(GlobalLock(result));
        if (stream == nullptr) std::abort();
        const qdhost::DecodeResult decoded = qdhost::decodeStream(stream, GlobalSize(result));
        GlobalUnlock(result);
        GlobalFree(result);
        if (!decoded) std::abort();
    } else if (result != nullptr || (code != ResultParseError && code != ResultNoSource)) {
        std::fprintf(stderr, "import answered %u\n", code);
        std::abort();
    }
    if (qdCounterGet(QD_COUNT_GLOBAL_BLOCKS) != blocksBefore) {
        std::fprintf(stderr, "global blocks left behind: %lld\n",
                     static_cast<long long>(qdCounterGet(QD_COUNT_GLOBAL_BLOCKS) - blocksBefore));
        std::abort();
    }
    return 0;
}
