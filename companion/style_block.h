// A stylesheet's bytes to the bytes of its style-record block (layout in style_record_layout.h).
#pragma once

#include <string_view>
#include <vector>

namespace css {

std::vector<unsigned char> buildStyleBlock(std::string_view styleSheetBytes);

}  // namespace css
