// A run of characters of a text block with one font, its colours, its link and its character style.
#pragma once

#include <cstdint>

class TextBlock;

class CharRun {
  public:
    CharRun(TextBlock& owner, std::uint16_t fontNumber, std::uint16_t first, std::uint16_t runLength,
            std::uint32_t colour, std::uint16_t linkId, std::uint8_t inLink, std::uint32_t background,
            std::uint16_t charStyleNumber)
        : fontNumber(fontNumber),
          first(first),
          runLength(runLength),
          colour(colour),
          linkId(linkId),
          inLink(inLink),
          background(background),
          charStyleNumber(charStyleNumber),
          owner(&owner) {}

    std::uint16_t fontNumber;  // 1-based in the block's fonts, 0 none
    std::uint16_t first;       // 1-based position of the first character
    std::uint16_t runLength;
    std::uint16_t reserved6 = 0;
    std::uint32_t colour;  // 0x40000000 none
    std::uint16_t linkId;  // 0 none
    std::uint8_t reserved14 = 0;
    std::uint8_t inLink;            // the link's kind, 0 outside links
    std::uint32_t background;       // 0x50000000 none
    std::uint16_t charStyleNumber;  // 1-based in the document's style list, 0 none
    // The 16 bytes the stream writes after the style number are always zero: one copy serves every run.
    static constexpr std::uint8_t reserved[16] = {};
    bool closed = false;  // a later run has started; a closed run never grows
    TextBlock* owner;
};
// Blocks hold thousands of runs: the flag fills the gap before the pointer.
static_assert(sizeof(CharRun) == 32);
