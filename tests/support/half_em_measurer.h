// Fonts of half an em a character: a measuring window that answers the same widths on every machine,
// whatever fonts it has, so streams of measured tables can be compared byte for byte.
#pragma once

#include <string_view>

#include "host/text_measurer.h"

namespace testhost {

class HalfEmMeasurer : public qdhost::TextMeasurer {
  public:
    double width(std::u16string_view text, const qdhost::FontRequest& font) override {
        return static_cast<double>(text.size()) * font.size / 2.0;
    }
};

}  // namespace testhost
