/*
 * Turns the places a document can come from into URLs, and URLs into bytes. locate handles what
 * load is given, resolveReference joins a document's relative references to its base, and readUrl
 * and readResourceWithin map file URLs back to Windows paths or hand http and https to the
 * internet layer. fileUrlFromWindowsPath and windowsPathFromFileUrl are counterparts: what one
 * escapes, the other decodes. Schemes are tested before paths, so that an address is not taken for
 * a relative path.
 */
#include "dom/dom_location.h"

#include <cctype>
#include <vector>

#include "internet/fetch.h"
#include "kernel/paths.h"
#include "kernel/utf.h"

namespace qd::dom {

namespace {

// Only the text is lowered, so the prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool isHttp(std::string_view url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

// A scheme needs two letters at least, so a drive letter is not one.
bool hasScheme(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool isDrivePath(std::string_view text) {
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs both hex digits present and valid; otherwise the '%' is copied as it
        // stands. "%41" gives "A", while "%4" and "%zz" stay unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// The Windows path a file URL names: "file:///Z:/a" -> "Z:/a", "file://server/share/x" ->
// "\\server\share\x", "file:///tmp/x" -> "/tmp/x".
std::string windowsPathFromFileUrl(std::string_view url) {
    // Skips the five characters of "file:", which the callers have already checked for.
    std::string_view rest = url.substr(5);
    size_t slashes = 0;
    while (slashes < rest.size() && rest[slashes] == '/') ++slashes;
    // Exactly two slashes mean that a host name follows, which becomes a network path; localhost
    // is the exception and names a local file.
    if (slashes == 2 && !startsWithNoCase(rest.substr(2), "localhost/")) {
        std::string unc = "\\\\" + percentDecode(rest.substr(2));
        for (char& c : unc)
            if (c == '/') c = '\\';
        return unc;
    }
    // "//localhost/Z:/a" is left as "/Z:/a" here, and the loop below takes off the slash.
    if (slashes == 2) rest.remove_prefix(std::string_view("//localhost").size());
    while (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
    std::string path = percentDecode(rest);
    // The slashes were all removed above, so a path without a drive letter gets one back: "tmp/x"
    // becomes "/tmp/x".
    return isDrivePath(path) ? path : "/" + path;
}

// Cuts the URL into its scheme and authority ("file://", "http://host") and its path.
std::pair<std::string_view, std::string_view> splitAuthority(std::string_view url) {
    size_t colon = url.find(':');
    size_t start = colon + 1;
    if (url.substr(start, 2) == "//") {
        size_t pathStart = url.find('/', start + 2);
        if (pathStart == std::string_view::npos) return {url, "/"};
        return {url.substr(0, pathStart), url.substr(pathStart)};
    }
    return {url.substr(0, start), url.substr(start)};
}

// Keeps a stack of segments: ".." drops the last one and does nothing at the root, and "." is
// skipped. "/a/b/../c" gives "/a/c", and "/a/b/.." gives "/a/", because a final dot segment names
// a directory.
std::string removeDotSegments(std::string_view path) {
    std::vector<std::string_view> kept;
    size_t pos = 0;
    bool absolute = !path.empty() && path[0] == '/';
    if (absolute) pos = 1;
    bool trailing = false;
    // The end position itself is included, so that "/a/" yields a last empty segment and keeps its
    // closing slash.
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(pos, end - pos);
        trailing = false;
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
            trailing = true;
        } else if (segment == ".") {
            trailing = true;
        } else {
            kept.push_back(segment);
        }
        pos = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) out += '/';
        out += kept[i];
    }
    if (trailing && !out.empty() && out.back() != '/') out += '/';
    return out;
}

}  // namespace

std::string fileUrlFromWindowsPath(std::string_view windowsPath) {
    std::string url;
    bool unc = windowsPath.size() >= 2 && (windowsPath[0] == '\\' || windowsPath[0] == '/') &&
               (windowsPath[1] == '\\' || windowsPath[1] == '/');
    url = unc ? "file:" : "file:///";
    for (char c : windowsPath) {
        switch (c) {
            case '\\':
                url += '/';
                break;
            // Left bare, a '%' in a file name would be decoded on reading: "a%20b" would come back
            // as "a b".
            case '%':
                url += "%25";
                break;
            // Bare '#' and '?' would be taken for the start of a fragment or query when the URL
            // serves as a base.
            case '#':
                url += "%23";
                break;
            case '?':
                url += "%3F";
                break;
            default:
                url += c;
        }
    }
    return url;
}

std::optional<Location> locate(std::u16string_view given) {
    std::string text = qd::utf16ToUtf8(given);
    if (isHttp(text) || startsWithNoCase(text, "file:")) return Location{text};
    if (hasScheme(text)) return std::nullopt;
    bool unc = text.size() >= 2 && (text[0] == '\\' || text[0] == '/') && (text[1] == '\\' || text[1] == '/');
    std::optional<std::string> linux = qd::toLinuxPath(given);
    if (!linux) return std::nullopt;
    // For a network path the Linux path only served to show that the name maps to something; the
    // URL is built from the text as given.
    if (unc) return Location{fileUrlFromWindowsPath(text)};
    return Location{fileUrlFromWindowsPath(qd::toWindowsPath(*linux))};
}

std::string currentDirectoryUrl() {
    std::optional<std::string> here = qd::currentLinuxDirectory();
    std::string url = fileUrlFromWindowsPath(qd::toWindowsPath(here ? *here : "/"));
    // resolveReference drops what follows the last slash of a base, so without this one the
    // directory's own name would be lost.
    if (url.back() != '/') url += '/';
    return url;
}

std::string resolveReference(std::string_view base, std::string_view reference) {
    std::string ref(reference);
    if (hasScheme(ref)) return ref;
    if (isDrivePath(ref)) return fileUrlFromWindowsPath(ref);
    for (char& c : ref)
        if (c == '\\') c = '/';
    if (base.empty() || !hasScheme(base)) return ref;
    // "//host/x" takes nothing but the scheme from the base.
    if (ref.size() >= 2 && ref[0] == '/' && ref[1] == '/')
        return std::string(base.substr(0, base.find(':') + 1)) + ref;
    auto [authority, path] = splitAuthority(base);
    path = path.substr(0, path.find_first_of("?#"));
    std::string merged;
    if (!ref.empty() && ref[0] == '/') {
        merged = ref;
    } else {
        size_t slash = path.rfind('/');
        merged =
            std::string(slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash + 1)) +
            ref;
    }
    // The query or fragment is set aside first, so that dots and slashes inside it are not treated
    // as path segments.
    size_t query = merged.find_first_of("?#");
    std::string tail = query == std::string::npos ? "" : merged.substr(query);
    if (query != std::string::npos) merged.erase(query);
    return std::string(authority) + removeDotSegments(merged) + tail;
}

std::optional<std::string> readUrl(const std::string& url) {
    if (startsWithNoCase(url, "file:"))
        return qd::readWholeFile(qd::utf8ToUtf16(windowsPathFromFileUrl(url)));
    if (isHttp(url)) return qd::fetchUrl(qd::utf8ToUtf16(url));
    return std::nullopt;
}

// For files only the byte limit applies; the redirect and time limits are passed on for http and
// https alone.
std::optional<std::string> readResourceWithin(const std::string& url, std::size_t maxBytes, long maxRedirects,
                                              std::chrono::milliseconds timeLimit) {
    if (startsWithNoCase(url, "file:"))
        return qd::readWholeFile(qd::utf8ToUtf16(windowsPathFromFileUrl(url)), maxBytes);
    if (isHttp(url)) return qd::fetchUrlWithin(qd::utf8ToUtf16(url), maxBytes, maxRedirects, timeLimit);
    return std::nullopt;
}

}  // namespace qd::dom
