// A hyperlink of a text block: a document-wide id and the target URL.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

class Link {
  public:
    Link(std::uint16_t linkId, std::u16string url)
        : linkId(linkId),
          urlBytes(static_cast<std::uint32_t>(url.empty() ? 0 : (url.size() + 1) * 2)),
          linkUrl(std::move(url)) {}

    std::uint16_t linkId;
    std::uint8_t linkKind = 1;
    std::uint8_t reserved3 = 0;
    std::uint32_t reserved4 = 0;
    std::uint16_t reserved8 = 0;
    std::uint32_t urlBytes;  // (units + 1) x 2, 0 for an empty URL
    std::u16string linkUrl;
};
