// How wide a run of text is in a given font: what the measuring window asks of its fonts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qdhost {

struct FontRequest {
    std::string face;  // UTF-8 face name; empty or unknown faces get a substitute
    int weight = 400;  // 100-900; 0 counts as 400
    bool italic = false;
    std::int32_t size = 0;  // the em size in twips (twentieths of a point)
};

class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    // The advance of the text laid out on one line, in twips.
    virtual double width(std::u16string_view text, const FontRequest& font) = 0;
};

}  // namespace qdhost
