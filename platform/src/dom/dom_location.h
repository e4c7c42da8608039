// Where a document or an external DTD comes from: the locations load accepts, the URL a document
// reports, resolution of relative references, and reading through the platform's file and internet
// layers (never libxml2's own network code). URLs are UTF-8 and keep non-ASCII characters as they are.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qd::dom {

struct Location {
    // What the document reports as its url: a file URL in drive form for a path, a URL as given.
    std::string url;
};

// A location as load accepts it: a drive, absolute or relative path, a network path, a file URL,
// or an http or https URL. Nullopt for anything else (another scheme, a path that names nothing).
std::optional<Location> locate(std::u16string_view given);

// "file:///Z:/a/b.xml" for "Z:\a\b.xml"; '%', '#' and '?' are escaped, nothing else.
std::string fileUrlFromWindowsPath(std::string_view windowsPath);

// The directory the current process runs in, as a file URL ending in '/': the base of relative
// references in documents that have no location of their own.
std::string currentDirectoryUrl();

// The reference resolved against the base URL (both UTF-8). A reference with a scheme or a drive
// letter stands on its own.
std::string resolveReference(std::string_view base, std::string_view reference);

// The bytes at a URL: file URLs through the file layer, http and https through the internet layer.
std::optional<std::string> readUrl(const std::string& url);

// The bytes of a resource a document names: a regular file of at most maxBytes bytes, or an http or
// https resource of at most maxBytes bytes reached within the time limit and at most maxRedirects
// redirects, each to http or https. None for anything else.
std::optional<std::string> readResourceWithin(const std::string& url, std::size_t maxBytes, long maxRedirects,
                                              std::chrono::milliseconds timeLimit);

}  // namespace qd::dom
