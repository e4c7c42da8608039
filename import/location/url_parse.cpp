// One pass over the location: fragment, backslashes, scheme, authority, path, query, and what is
// left before them as the relative part.
#include "import/location/url.h"

namespace {

bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSchemeCharacter(char16_t c) {
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// Ignores the case of ASCII letters, so "FILE" matches too.
bool isFileScheme(const std::u16string& text, std::uint32_t length) {
    static constexpr char16_t kFile[] = u"file";
    if (length != 4) return false;
    for (std::uint32_t i = 0; i < 4; ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kFile[i]) return false;
    }
    return true;
}

}  // namespace

// Narrows limit, the end of what is still to be split, from the right: the fragment goes first,
// then the query, then the path, and what remains is the authority or relative part. Every field
// is reset first, so a repeated call keeps nothing from the previous text.
void Url::parse() {
    hasScheme = 0;
    authorityStart = pathStart = 0;
    isRelative = 0;
    queryStart = fragmentStart = 0;
    schemeLength = authorityLength = pathLength = relativeLength = queryLength = fragmentLength = 0;
    isOpaque = isFile = isNetworkPath = false;
    locationLength = locationText ? static_cast<std::uint32_t>(locationText->size()) : 0;
    if (locationLength == 0) return;
    std::u16string& text = *locationText;
    std::uint32_t limit = locationLength;

    std::size_t hash = text.find(u'#');
    // A failed search gives npos, which is not below the length either.
    if (hash < locationLength) {
        const auto k = static_cast<std::uint32_t>(hash);
        fragmentStart = k + 1;
        fragmentLength = locationLength - k - 1;
        limit = k;
        if (k == 0) return;
    }

    // Windows paths are taken with forward slashes; the fragment keeps its own characters.
    for (std::uint32_t i = 0; i < limit; ++i) {
        if (text[i] == u'\\') text[i] = u'/';
    }

    std::uint32_t scan = 0;
    if (isAsciiLetter(text[0])) {
        std::uint32_t i = 1;
        while (i < limit && isSchemeCharacter(text[i])) ++i;
        if (i < limit && text[i] == u':') {
            hasScheme = 1;
            schemeLength = i;
        }
    }
    if (hasScheme) {
        if (isFileScheme(text, schemeLength)) {
            isFile = true;
            std::uint32_t p = schemeLength + 1;
            while (p < limit && text[p] == u'/') ++p;
            authorityStart = p;
            const bool drive =
                p + 1 < limit && isAsciiLetter(text[p]) && (text[p + 1] == u':' || text[p + 1] == u'|');
            if (!drive) isNetworkPath = true;
            scan = authorityStart;
        } else {
            const std::uint32_t afterColon = schemeLength + 1;
            // Without a slash after the colon, as in "urn:x", only the scheme and a fragment are
            // recorded.
            if (afterColon >= locationLength || text[afterColon] != u'/') {
                isOpaque = true;
                return;
            }
            scan = afterColon;
        }
    }

    // A file URL already has its authority and must not enter here. Without a scheme,
    // "//server/share" is a network path.
    if (authorityStart == 0 && scan + 1 < limit && text[scan] == u'/' && text[scan + 1] == u'/') {
        authorityStart = scan + 2;
        scan = authorityStart;
        if (!hasScheme) isNetworkPath = true;
    }

    for (std::uint32_t p = scan; p < limit; ++p) {
        if (text[p] == u'/') {
            // Only the first slash counts, and only at the scan start or after an authority: "/a"
            // has a path, while "a/b" stays relative.
            if (pathStart == 0 && (p == scan || authorityStart != 0)) pathStart = p + 1;
        } else if (text[p] == u'?') {
            queryStart = p + 1;
            queryLength = limit - p - 1;
            limit = p;
            // Stopping here keeps slashes inside the query from starting a path.
            break;
        }
    }

    if (pathStart != 0) {
        pathLength = limit - pathStart;
        limit = pathStart - 1;
    }
    if (authorityStart != 0) {
        authorityLength = limit - authorityStart;
    } else if (!hasScheme && pathStart == 0 && limit > 0) {
        isRelative = 1;
        relativeLength = limit;
    }
}
