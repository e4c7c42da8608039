// Locations: a base and a location (split at the first line feed) are parsed, the location resolved
// against the base, and every result turned into its local path. Each parse must leave its
// components inside the text.
#include <cstdlib>
#include <string>

#include "import/location/url.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void requireWithin(std::uint32_t start, std::uint32_t length, std::uint32_t total) {
    if (start != 0 && std::uint64_t{start} + length > total) std::abort();
}

void checkComponents(const Url& url) {
    const std::uint32_t total = url.locationText ? static_cast<std::uint32_t>(url.locationText->size()) : 0;
    if (url.locationLength != total) std::abort();
    if (url.schemeLength > total || url.relativeLength > total) std::abort();
    requireWithin(url.authorityStart, url.authorityLength, total);
    requireWithin(url.pathStart, url.pathLength, total);
    requireWithin(url.queryStart, url.queryLength, total);
    requireWithin(url.fragmentStart, url.fragmentLength, total);
    if (url.isOpaque && (url.isFile || url.isNetworkPath)) std::abort();
}

void exercise(const Url& url) {
    checkComponents(url);
    std::u16string out = url.toLocalPath();
    url.unescape(out, url.authorityStart, url.authorityLength);
    url.unescape(out, url.queryStart, url.queryLength);
    url.unescape(out, url.fragmentStart, url.fragmentLength);
    url.unescape(out, 0, url.locationLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string all = fuzz::widenBytes(data, size);
    const std::size_t newline = all.find(u'\n');
    const std::u16string baseText =
        newline == std::u16string::npos ? std::u16string() : all.substr(0, newline);
    const std::u16string locationText = newline == std::u16string::npos ? all : all.substr(newline + 1);

    const Url base(baseText);
    exercise(base);
    Url location(locationText);
    exercise(location);
    location.resolve(base);
    exercise(location);
    location.parse();
    exercise(location);
    return 0;
}
