// One transfer of a URL over libcurl, pulled by its reader, with the platform's internet policy:
// http, https and ftp only (also for redirects, which are followed), no failure on HTTP error
// statuses, certificate checks on, the platform's time-outs. The body is received only as fast as
// it is read: at most one piece of it is held at a time, so a resource without end costs no memory
// beyond that piece, and dropping the transfer closes its connection at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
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
    // (the three schemes, 20 redirects, the platform's time-outs). With httpOnly set, only http and
    // https are spoken, also for redirects.
    bool httpOnly = false;
    long maxRedirects = -1;
    std::chrono::milliseconds timeLimit{0};  // the whole transfer, connecting included
};

class Transfer {
  public:
    // Starts the transfer and waits until its body has begun: the first bytes of it arrived, or it
    // ended (possibly empty). None when the URL is not of an allowed scheme (nothing is sent) or when
    // the transfer failed before any byte of the body (no connection, a refused redirect, ...).
    static std::unique_ptr<Transfer> open(std::u16string_view url, const TransferOptions& options);

    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    enum class Read {
        Bytes,     // got > 0
        End,       // the whole body has been read: got = 0
        BrokeOff,  // the body ended early and all that arrived has been read: got = 0
    };
    // Fills the buffer with the next bytes of the body, waiting for them within the time-outs; fewer
    // than asked only at the body's end or where it broke off.
    Read read(char* buffer, std::size_t size, std::size_t& got);

    struct Curl;

  private:
    explicit Transfer(std::unique_ptr<Curl> curl);
    std::unique_ptr<Curl> curl_;
};

// The URL as libcurl takes it: UTF-8 with non-ASCII bytes, spaces and control characters
// percent-encoded. Empty when the text does not start with "http://", "https://" or "ftp://"
// (scheme in any case).
std::string encodeUrl(std::u16string_view url);

}  // namespace qd
