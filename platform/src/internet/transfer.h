// One whole transfer of a URL into memory over libcurl, with the platform's internet policy:
// http, https and ftp only (also for redirects, which are followed), no failure on HTTP error
// statuses, certificate checks on, the platform's time-outs.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qd {

struct TransferOptions {
    std::string agent;  // the User-Agent; none when empty
    enum class Proxy { Environment, None, Given } proxy = Proxy::Environment;
    std::string proxyName;
    std::string proxyBypass;
    std::vector<std::string> headers;
    // Limits of a transfer made for a document's resources; left as they are, the usual policy holds
    // (the three schemes, 20 redirects, any size, the platform's time-outs). With httpOnly set, only
    // http and https are spoken, also for redirects.
    bool httpOnly = false;
    long maxRedirects = -1;
    std::size_t maxBytes = 0;                // the body stops once it would pass this many bytes
    std::chrono::milliseconds timeLimit{0};  // the whole transfer, connecting included
};

struct Transfer {
    enum class Outcome {
        Refused,   // not a URL of an allowed scheme: nothing was sent
        Failed,    // no body arrived (no connection, no such resource on an ftp server, ...)
        Partial,   // the body broke off: body holds what arrived
        Complete,  // body is the whole resource, possibly empty
    } outcome = Outcome::Refused;
    std::string body;
};

// The URL as libcurl takes it: UTF-8 with non-ASCII bytes, spaces and control characters
// percent-encoded. Empty when the text does not start with "http://", "https://" or "ftp://"
// (scheme in any case).
std::string encodeUrl(std::u16string_view url);

Transfer transferUrl(std::u16string_view url, const TransferOptions& options);

}  // namespace qd
