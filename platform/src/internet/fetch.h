// The platform's own fetch of a resource by URL (the DOM's external DTDs, documents loaded from
// http and https), with the same policy as InternetOpenUrlW.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qd {

// The whole body (an HTTP error page included; possibly empty), or none when the URL is not
// http, https or ftp, or when nothing or only part of the resource arrived.
std::optional<std::string> fetchUrl(std::u16string_view url, std::u16string_view agent = u"QD_XML");

// A resource named by a document the platform reads for someone else: http and https only, also
// when redirected, at most maxRedirects redirects, at most maxBytes bytes (the transfer stops as
// soon as more arrive) and within the time limit. None when any of these is passed.
std::optional<std::string> fetchUrlWithin(std::u16string_view url, std::size_t maxBytes, long maxRedirects,
                                          std::chrono::milliseconds timeLimit);

}  // namespace qd
