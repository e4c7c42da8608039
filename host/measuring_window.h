// The host's window that answers the measuring message: it reads the document stream in the block it
// is sent and answers the width, in twips, of the widest paragraph laid out on one line.
#pragma once

#include <cstdint>

#include "host/decoded_document.h"
#include "host/stream_decoder.h"
#include "host/text_measurer.h"
#include "qdplatform/windows.h"

namespace qdhost {

inline constexpr UINT kMeasureFormattedText = WM_USER + 0x114;

struct Extent {
    std::int32_t width = 0;   // the widest paragraph
    std::int32_t height = 0;  // every paragraph one line as high as its highest font
};

// What the window answers for a decoded document.
Extent measureDocument(const DecodedDocument& document, TextMeasurer& measurer);

class MeasuringWindow {
  public:
    explicit MeasuringWindow(TextMeasurer& measurer);
    ~MeasuringWindow();
    MeasuringWindow(const MeasuringWindow&) = delete;
    MeasuringWindow& operator=(const MeasuringWindow&) = delete;

    HWND handle() const { return window_; }

  private:
    static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // 1 with the rectangle filled, 0 for a block that holds no whole document stream.
    LRESULT measure(HGLOBAL block, RECT* rect);

    TextMeasurer& measurer_;
    // Kept from one message to the next, so that decoding a cell's stream reuses the lists of the last
    // one; a window answers messages however it was declared.
    mutable StreamDecoder decoder_;
    HWND window_;
};

}  // namespace qdhost
