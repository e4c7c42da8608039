// A host window that answers the measuring message deterministically: the widest paragraph of the
// document it is sent is ten units per character wide. It keeps what each message brought, so tests
// can check the block, the rectangle and the document sent.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/stream_decoder.h"
#include "qdplatform/qdextras.h"
#include "qdplatform/windows.h"

namespace testhost {

inline constexpr UINT kMeasureMessage = 0x514;

struct Measurement {
    SIZE_T blockSize = 0;
    bool unlockedOnArrival = false;  // the block came unlocked
    bool decoded = false;            // the block held exactly one whole document stream
    RECT rectOnArrival{-1, -1, -1, -1};
    std::u16string text;  // every block's counted characters
    std::size_t textBlocks = 0;
    std::size_t styles = 0;
    std::size_t rows = 0;
    std::size_t cellFormats = 0;
    std::size_t links = 0;
};

class CountingMeasurer {
  public:
    CountingMeasurer()
        : window_(qdCreateWindow(&CountingMeasurer::procedure, reinterpret_cast<LONG_PTR>(this))) {}
    ~CountingMeasurer() { DestroyWindow(window_); }
    CountingMeasurer(const CountingMeasurer&) = delete;
    CountingMeasurer& operator=(const CountingMeasurer&) = delete;

    HWND window() const { return window_; }

    LRESULT answer = 1;      // what the window returns
    LONG unitsPerChar = 10;  // width of one character of the widest paragraph
    LONG left = 7;           // the rectangle's left; the width is right - left
    std::vector<Measurement> seen;

  private:
    static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<CountingMeasurer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (message != kMeasureMessage || self == nullptr)
            return DefWindowProcA(window, message, wParam, lParam);
        return self->measure(reinterpret_cast<HGLOBAL>(wParam), reinterpret_cast<RECT*>(lParam));
    }

    LRESULT measure(HGLOBAL block, RECT* rect) {
        Measurement m;
        m.blockSize = GlobalSize(block);
        m.rectOnArrival = *rect;
        const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
        LONG widest = 0;
        if (bytes != nullptr) {
            const qdhost::DecodeResult result = qdhost::decodeStream(bytes, m.blockSize);
            m.unlockedOnArrival = GlobalUnlock(block) == 0;
            m.decoded = result.ok();
            if (result.ok()) {
                const qdhost::DecodedDocument& d = result.document();
                m.textBlocks = d.textBlocks.size();
                m.styles = d.styles.size();
                for (const qdhost::DecodedTextBlock& b : d.textBlocks) {
                    m.text += b.text;
                    m.rows += b.rows.size();
                    m.cellFormats += b.cellFormats.size();
                    m.links += b.links.size();
                    for (const qdhost::DecodedParagraph& p : b.paragraphs) {
                        LONG characters = 0;
                        for (std::uint32_t i = p.first; i <= p.last && i <= b.text.size(); ++i) {
                            if (i >= 1 && b.text[i - 1] != u'\n') ++characters;
                        }
                        widest = std::max(widest, characters);
                    }
                }
            }
        }
        seen.push_back(m);
        rect->left = left;
        rect->right = left + widest * unitsPerChar;
        return answer;
    }

    HWND window_;
};

}  // namespace testhost
