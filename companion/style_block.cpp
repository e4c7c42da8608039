/*
 * Turns a stylesheet's bytes into one block: the text is made UTF-8, its styles collected, and
 * their records appended behind the header.
 */
#include "companion/style_block.h"

#include <cstring>

#include "companion/css_decoder.h"
#include "companion/style_record.h"
#include "companion/style_record_layout.h"
#include "companion/style_sheet.h"

namespace css {

std::vector<unsigned char> buildStyleBlock(std::string_view styleSheetBytes) {
    std::vector<NamedStyle> styles = collectStyles(std::move(utf8StyleSheet(styleSheetBytes).text));
    // The header's room comes first but is filled last, once count and size are known; a skipped
    // name is not counted.
    std::vector<unsigned char> block(sizeof(BlockHeader));
    BlockHeader header{};
    header.firstRecord = sizeof(BlockHeader);
    for (const NamedStyle& style : styles) {
        if (appendStyleRecord(style.name, style.style, block)) ++header.recordCount;
    }
    header.blockSize = static_cast<std::uint32_t>(block.size());
    std::memcpy(block.data(), &header, sizeof header);
    return block;
}

}  // namespace css
