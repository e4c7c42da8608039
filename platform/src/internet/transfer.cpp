// Transfers over libcurl's multi interface, driven by the reader: each read lets libcurl work until
// the next piece of the body is in, and libcurl is paused while a piece waits to be read.
#include "internet/transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "kernel/utf.h"
#include "qdplatform/qdextras.h"

namespace {

constexpr const char* kProtocols = "http,https,ftp";
constexpr const char* kHttpProtocols = "http,https";
constexpr long kMaxRedirects = 20;

// Limits in seconds, read as each transfer is set up: a change affects later transfers, not one
// already running.
std::atomic<long> g_connectSeconds{30};
std::atomic<long> g_stallSeconds{30};
std::atomic<long> g_totalSeconds{300};

void initialiseCurl() {
    static std::once_flag once;
    // Threads that arrive during the first call wait until libcurl is initialised.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool startsWithHttp(std::u16string_view url) {
    std::u16string scheme;
    for (char16_t c : url.substr(0, url.find(u':'))) scheme += asciiLower(c);
    return scheme == u"http" || scheme == u"https";
}

// True when the text starts with an allowed scheme followed by "//".
bool hasAllowedScheme(std::u16string_view url) {
    std::size_t colon = url.find(u':');
    if (colon == std::u16string_view::npos) return false;
    std::u16string scheme;
    for (char16_t c : url.substr(0, colon)) scheme += asciiLower(c);
    if (scheme != u"http" && scheme != u"https" && scheme != u"ftp") return false;
    // colon + 1 is at most the length, so substr cannot throw; "http:" alone yields an empty piece
    // and is refused.
    return url.substr(colon + 1, 2) == u"//";
}

// Waiting for the network is cut into rounds of at most this long; libcurl shortens a round when one
// of its own time-outs falls due sooner.
constexpr int kWaitMilliseconds = 1000;

}  // namespace

namespace qd {

struct Transfer::Curl {
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    bool added = false;
    // The piece of the body received and not yet read. While it is held, libcurl is paused: it reads
    // nothing more from the connection until the reader has taken the piece.
    std::string piece;
    std::size_t position = 0;
    bool paused = false;
    bool finished = false;
    CURLcode result = CURLE_OK;

    ~Curl() {
        if (added) curl_multi_remove_handle(multi, easy);
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }

    bool holding() const { return position < piece.size(); }

    void finish(CURLcode code) {
        finished = true;
        result = code;
    }

    // One step on: resumes a paused transfer, lets libcurl work, and waits for the network once when
    // that brought neither bytes nor the end.
    void advance() {
        if (paused) {
            paused = false;
            // Resuming hands over what libcurl kept back when it paused, possibly right here.
            if (curl_easy_pause(easy, CURLPAUSE_CONT) != CURLE_OK) return finish(CURLE_RECV_ERROR);
            if (holding()) return;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) return finish(CURLE_RECV_ERROR);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) finish(message->data.result);
        }
        if (holding() || finished) return;
        if (curl_multi_poll(multi, nullptr, 0, kWaitMilliseconds, nullptr) != CURLM_OK)
            finish(CURLE_RECV_ERROR);
    }
};

namespace {

size_t receive(char* data, size_t size, size_t count, void* target) {
    auto* curl = static_cast<Transfer::Curl*>(target);
    if (curl->holding()) {
        curl->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    const size_t n = size * count;
    // Returning less than was given ends the transfer as a write error.
    try {
        curl->piece.assign(data, n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    curl->position = 0;
    return n;
}

}  // namespace

std::string encodeUrl(std::u16string_view url) {
    if (!hasAllowedScheme(url)) return {};
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Works on UTF-8 bytes, so one character may give several escapes: U+00E9 is C3 A9 and becomes
    // "%C3%A9". A '%' passes unchanged, which leaves existing escapes as they are.
    for (unsigned char c : utf16ToUtf8(url)) {
        if (c <= 0x20 || c >= 0x7F) {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0xF];
        } else {
            encoded += static_cast<char>(c);
        }
    }
    return encoded;
}

std::unique_ptr<Transfer> Transfer::open(std::u16string_view url, const TransferOptions& options) try {
    std::string encoded = encodeUrl(url);
    if (encoded.empty() || (options.httpOnly && !startsWithHttp(url))) return nullptr;
    initialiseCurl();
    auto state = std::make_unique<Curl>();
    if (state->multi == nullptr || state->easy == nullptr) return nullptr;
    CURL* curl = state->easy;
    curl_easy_setopt(curl, CURLOPT_URL, encoded.c_str());
    const char* protocols = options.httpOnly ? kHttpProtocols : kProtocols;
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS,
                     options.maxRedirects >= 0 ? options.maxRedirects : kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, g_stallSeconds.load());
    const long connectMs = g_connectSeconds.load() * 1000;
    const long totalMs = g_totalSeconds.load() * 1000;
    const long limitMs = static_cast<long>(options.timeLimit.count());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limitMs > 0 ? std::min(connectMs, limitMs) : connectMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limitMs > 0 ? std::min(totalMs, limitMs) : totalMs);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, options.agent.c_str());
    switch (options.proxy) {
        case TransferOptions::Proxy::Environment:
            break;
        case TransferOptions::Proxy::None:
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
            break;
        case TransferOptions::Proxy::Given:
            curl_easy_setopt(curl, CURLOPT_PROXY, options.proxyName.c_str());
            if (!options.proxyBypass.empty())
                curl_easy_setopt(curl, CURLOPT_NOPROXY, options.proxyBypass.c_str());
            break;
    }
    for (const std::string& line : options.headers) {
        curl_slist* grown = curl_slist_append(state->headers, line.c_str());
        if (grown == nullptr) return nullptr;
        state->headers = grown;
    }
    if (state->headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, state->headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, state.get());
    if (curl_multi_add_handle(state->multi, curl) != CURLM_OK) return nullptr;
    state->added = true;
    qdCounterAdd(QD_COUNT_INTERNET_OPEN_URL, 1);
    while (!state->holding() && !state->finished) state->advance();
    if (!state->holding() && state->result != CURLE_OK) return nullptr;
    return std::unique_ptr<Transfer>(new Transfer(std::move(state)));
} catch (const std::bad_alloc&) {
    return nullptr;
}

Transfer::Transfer(std::unique_ptr<Curl> curl) : curl_(std::move(curl)) {}

// Removing the handle before the body's end closes its connection rather than keeping it.
Transfer::~Transfer() = default;

Transfer::Read Transfer::read(char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    Curl& curl = *curl_;
    while (got < size) {
        if (curl.holding()) {
            const std::size_t n = std::min(size - got, curl.piece.size() - curl.position);
            std::memcpy(buffer + got, curl.piece.data() + curl.position, n);
            curl.position += n;
            got += n;
        } else if (curl.finished) {
            break;
        } else {
            curl.advance();
        }
    }
    if (got > 0 || size == 0) return Read::Bytes;
    return curl.result == CURLE_OK ? Read::End : Read::BrokeOff;
}

}  // namespace qd

// A zero restores that limit's default of 30, 30 or 300 seconds. Passed on to libcurl, it would
// mean something else, such as no total limit.
QD_API void qdInternetSetTimeouts(DWORD connectSeconds, DWORD stallSeconds, DWORD totalSeconds) {
    g_connectSeconds.store(connectSeconds == 0 ? 30 : static_cast<long>(connectSeconds));
    g_stallSeconds.store(stallSeconds == 0 ? 30 : static_cast<long>(stallSeconds));
    g_totalSeconds.store(totalSeconds == 0 ? 300 : static_cast<long>(totalSeconds));
}
