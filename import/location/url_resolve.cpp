// Resolution of a scheme-less location against a base: the base's scheme, its authority unless
// the location brings one, and the location's rooted path or its relative part merged with the
// base's folder and freed of "." and ".." segments.
#include <string_view>
#include <vector>

#include "import/location/url.h"

namespace {

// "./" at the start or after a '/' goes, repeatedly; each removal leaves everything before it
// unchanged, so one pass from the left finds the same ones as searching again from the start.
std::u16string removeDotSlashes(const std::u16string& merged) {
    std::u16string out;
    out.reserve(merged.size());
    for (std::size_t i = 0; i < merged.size();) {
        const bool segmentStart = out.empty() || out.back() == u'/';
        if (segmentStart && merged[i] == u'.' && i + 1 < merged.size() && merged[i + 1] == u'/') {
            i += 2;
        } else {
            out += merged[i++];
        }
    }
    return out;
}

// "segment/../" goes (the segment not ".."), searching again from the start after each removal,
// then once a final "segment/..". Kept as a stack of segments: the leftmost removable "/../" is
// always the one right after the segments kept so far. A "/../" at index 0 has no segment before
// it and stays.
std::u16string removeDoubleDots(const std::u16string& merged) {
    std::vector<std::u16string_view> segments;
    const std::u16string_view all(merged);
    std::size_t from = 0;
    while (true) {
        const std::size_t slash = all.find(u'/', from);
        if (slash == std::u16string_view::npos) {
            segments.push_back(all.substr(from));
            break;
        }
        segments.push_back(all.substr(from, slash - from));
        from = slash + 1;
    }

    std::vector<std::u16string_view> kept;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const bool followedBySlash = k + 1 < segments.size();
        const bool slashAtStart = kept.size() == 1 && kept.back().empty();
        if (segments[k] == u".." && followedBySlash && !kept.empty() && kept.back() != u".." &&
            !slashAtStart) {
            kept.pop_back();
            continue;
        }
        kept.push_back(segments[k]);
    }

    bool trailingSlash = false;
    if (kept.size() >= 2 && kept.back() == u".." && kept[kept.size() - 2] != u"..") {
        kept.resize(kept.size() - 2);
        trailingSlash = !kept.empty();
    }

    std::u16string out;
    out.reserve(merged.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (k != 0) out += u'/';
        out += kept[k];
    }
    if (trailingSlash) out += u'/';
    return out;
}

std::u16string removeDotSegments(const std::u16string& merged) {
    std::u16string out = removeDotSlashes(merged);
    if (out == u"." || (out.size() >= 2 && out.ends_with(u"/."))) out.pop_back();
    return removeDoubleDots(out);
}

}  // namespace

void Url::resolve(const Url& base) {
    if (hasScheme || !base.hasScheme || base.isOpaque) return;
    const std::u16string& own = *locationText;
    const std::u16string& baseText = *base.locationText;

    std::u16string result = baseText.substr(0, base.schemeLength + 1);
    if (authorityStart != 0) {
        result += base.isFile ? u"///" : u"//";
        result.append(own, authorityStart, authorityLength);
    } else if (base.authorityStart != 0) {
        if (!base.isFile) {
            result += u"//";
        } else {
            result += base.isNetworkPath ? u"/////" : u"///";
        }
        result.append(baseText, base.authorityStart, base.authorityLength);
    }

    if (pathStart != 0) {
        result.append(own, pathStart - 1, pathLength + 1);
    } else {
        std::u16string merged;
        if (base.pathLength != 0) {
            merged.assign(baseText, base.pathStart, base.pathLength);
            const std::size_t lastSlash = merged.rfind(u'/');
            merged.resize(lastSlash == std::u16string::npos ? 0 : lastSlash + 1);
        }
        merged.append(own, 0, relativeLength);
        result += u'/';
        result += removeDotSegments(merged);
    }

    if (queryLength != 0) {
        result += u'?';
        result.append(own, queryStart, queryLength);
    }
    if (fragmentLength != 0) {
        result += u'#';
        result.append(own, fragmentStart, fragmentLength);
    }

    locationText = std::make_shared<std::u16string>(std::move(result));
    parse();
}
