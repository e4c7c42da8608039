// A location as stylesheets and DTDs name them: a URL, a file URL, a Windows path with backslashes
// or a network path, absolute or relative to the document's own URL. Parsing splits it into its
// components in one pass over the text; a relative location is resolved against a base, a local
// one turned into a Windows path, and the resource it names read whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class Url {
  public:
    // All fields cleared, then assign.
    explicit Url(std::u16string_view location);

    // A private copy of the location becomes the text, which is then parsed.
    void assign(std::u16string_view location);
    // Recomputes every component from locationText; turns its backslashes before any '#' into '/'.
    void parse();
    // Makes a scheme-less location absolute against a base that has a scheme and is not opaque;
    // otherwise nothing changes.
    void resolve(const Url& base);

    bool isLocal() const { return isFile || isNetworkPath; }
    // The Windows path of a file URL or network path (drive or UNC form); empty for any other.
    std::u16string toLocalPath() const;
    // Appends the count characters of locationText from start to out, %XX decoded and '/' as '\'.
    void unescape(std::u16string& out, std::uint32_t start, std::uint32_t count) const;

    // The resource's raw bytes; null when it cannot be read or is larger than kMaxFetchBytes. None of
    // the three raises: a failure, exhausted memory included, leaves the resource absent.
    std::unique_ptr<std::string> fetch() const noexcept;
    // Through the file API, for file URLs and network paths.
    std::unique_ptr<std::string> readLocalFile() const noexcept;
    // Through the internet layer, for every other location.
    std::unique_ptr<std::string> fetchInternet() const noexcept;

    // A start is the index of a component's first character (0: absent, since every component
    // follows a delimiter); the path with its '/' is the pathLength + 1 characters from
    // pathStart - 1; the scheme and the relative part start at 0.
    std::shared_ptr<std::u16string> locationText;
    std::int32_t hasScheme = 0;
    std::uint32_t authorityStart = 0;
    std::uint32_t pathStart = 0;
    std::int32_t isRelative = 0;
    std::uint32_t queryStart = 0;
    std::uint32_t fragmentStart = 0;
    std::uint32_t schemeLength = 0;
    std::uint32_t authorityLength = 0;
    std::uint32_t pathLength = 0;
    std::uint32_t relativeLength = 0;
    std::uint32_t queryLength = 0;
    std::uint32_t fragmentLength = 0;
    std::uint32_t locationLength = 0;
    bool isOpaque = false;
    bool isFile = false;
    bool isNetworkPath = false;
};
