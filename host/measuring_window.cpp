#include "host/measuring_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/decoded_text.h"
#include "host/stream_decoder.h"
#include "qdplatform/qdextras.h"

namespace qdhost {

namespace {

// Face names are plain text: what UTF-8 needs beyond ASCII is written out in full. The string is sized
// once for all the bytes, then filled.
void appendUtf8(std::string& out, std::u16string_view face) {
    std::size_t bytes = 0;
    for (char16_t unit : face) bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    std::size_t at = out.size();
    out.resize(at + bytes);
    for (char16_t unit : face) {
        if (unit < 0x80) {
            out[at++] = static_cast<char>(unit);
        } else if (unit < 0x800) {
            out[at++] = static_cast<char>(0xC0 | (unit >> 6));
            out[at++] = static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            out[at++] = static_cast<char>(0xE0 | (unit >> 12));
            out[at++] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out[at++] = static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
}

// A font record's request: its wide face name (the narrow one when that is empty), weight, italic and
// em size.
FontRequest requestOf(const DecodedFont& font) {
    FontRequest request;
    // The wide name is read in place, without a string of its own.
    const auto& wide = font.fontRecordExt.wideFaceName;
    const auto length = static_cast<std::size_t>(std::find(wide.begin(), wide.end(), u'\0') - wide.begin());
    if (length != 0) {
        appendUtf8(request.face, std::u16string_view(wide.data(), length));
    } else {
        appendUtf8(request.face, faceName(font.fontRecord));
    }
    request.weight = font.fontRecord.lfWeight;
    request.italic = font.fontRecord.lfItalic != 0;
    request.size = std::abs(static_cast<std::int32_t>(font.fontRecord.lfHeight));
    return request;
}

// The characters of a paragraph's range that are laid out: not its closing line feed or NUL.
bool laidOut(char16_t c) {
    return c != u'\n' && c != u'\0';
}

}  // namespace

Extent measureDocument(const DecodedDocument& document, TextMeasurer& measurer) {
    Extent extent;
    for (const DecodedTextBlock& block : document.textBlocks) {
        for (const DecodedParagraph& paragraph : block.paragraphs) {
            double width = 0;
            std::int32_t height = 0;
            for (const DecodedRun& run : block.runs) {
                const std::uint32_t first = std::max<std::uint32_t>(run.first, paragraph.first);
                const std::uint32_t end = std::min<std::uint32_t>(
                    {std::uint32_t{run.first} + run.runLength, std::uint32_t{paragraph.last} + 1,
                     static_cast<std::uint32_t>(block.text.size()) + 1});
                if (first == 0 || first >= end) continue;
                if (run.fontNumber == 0 || run.fontNumber > block.fonts.size()) continue;
                const FontRequest request = requestOf(block.fonts[run.fontNumber - 1u]);
                const std::u16string_view range =
                    std::u16string_view(block.text).substr(first - 1, end - first);
                // Mostly every character of the range is laid out, and the range is measured as it is.
                if (std::all_of(range.begin(), range.end(), laidOut)) {
                    width += measurer.width(range, request);
                } else {
                    std::u16string text(range);
                    text.erase(
                        std::remove_if(text.begin(), text.end(), [](char16_t c) { return !laidOut(c); }),
                        text.end());
                    width += measurer.width(text, request);
                }
                height = std::max(height, request.size);
            }
            extent.width = std::max(extent.width, static_cast<std::int32_t>(std::ceil(width)));
            extent.height += height;
        }
    }
    return extent;
}

MeasuringWindow::MeasuringWindow(TextMeasurer& measurer)
    : measurer_(measurer),
      window_(qdCreateWindow(&MeasuringWindow::procedure, reinterpret_cast<LONG_PTR>(this))) {}

MeasuringWindow::~MeasuringWindow() {
    DestroyWindow(window_);
}

LRESULT MeasuringWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MeasuringWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message != kMeasureFormattedText || self == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    return self->measure(reinterpret_cast<HGLOBAL>(wParam), reinterpret_cast<RECT*>(lParam));
}

LRESULT MeasuringWindow::measure(HGLOBAL block, RECT* rect) {
    if (rect == nullptr) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
    if (bytes == nullptr) return 0;
    // What the window answers depends on the text blocks only, once the whole stream has proved sound.
    const bool decoded = decoder_.decodeWithoutStyles(bytes, GlobalSize(block));
    GlobalUnlock(block);
    if (!decoded) return 0;
    const Extent extent = measureDocument(decoder_.document(), measurer_);
    rect->left = 0;
    rect->top = 0;
    rect->right = extent.width;
    rect->bottom = extent.height;
    return 1;
}

}  // namespace qdhost
