// Transfers over libcurl. The whole body is collected in memory; the caller serves it.
#include "internet/transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#include "kernel/utf.h"
#include "qdplatform/qdextras.h"

namespace {

constexpr const char* kProtocols = "http,https,ftp";
constexpr const char* kHttpProtocols = "http,https";
constexpr long kMaxRedirects = 20;

std::atomic<long> g_connectSeconds{30};
std::atomic<long> g_stallSeconds{30};
std::atomic<long> g_totalSeconds{300};

void initialiseCurl() {
    static std::once_flag once;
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
    return url.substr(colon + 1, 2) == u"//";
}

struct Collected {
    std::string* body;
    std::size_t maxBytes;
};

size_t collect(char* data, size_t size, size_t count, void* target) {
    auto* collected = static_cast<Collected*>(target);
    std::string& body = *collected->body;
    const size_t n = size * count;
    // Returning less than was given ends the transfer as a write error: what arrived so far is kept.
    if (collected->maxBytes != 0 && n > collected->maxBytes - body.size()) return 0;
    try {
        body.append(data, n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return n;
}

struct EasyHandle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle() {
        curl_slist_free_all(headers);
        if (curl != nullptr) curl_easy_cleanup(curl);
    }
};

}  // namespace

namespace qd {

std::string encodeUrl(std::u16string_view url) {
    if (!hasAllowedScheme(url)) return {};
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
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

Transfer transferUrl(std::u16string_view url, const TransferOptions& options) {
    Transfer result;
    std::string encoded = encodeUrl(url);
    if (encoded.empty() || (options.httpOnly && !startsWithHttp(url))) return result;
    initialiseCurl();
    result.outcome = Transfer::Outcome::Failed;
    EasyHandle easy;
    if (easy.curl == nullptr) return result;
    CURL* curl = easy.curl;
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
        curl_slist* grown = curl_slist_append(easy.headers, line.c_str());
        if (grown == nullptr) return result;
        easy.headers = grown;
    }
    if (easy.headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);
    Collected collected{&result.body, options.maxBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collected);
    qdCounterAdd(QD_COUNT_INTERNET_OPEN_URL, 1);
    CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK)
        result.outcome = Transfer::Outcome::Complete;
    else if (!result.body.empty())
        result.outcome = Transfer::Outcome::Partial;
    return result;
}

}  // namespace qd

QD_API void qdInternetSetTimeouts(DWORD connectSeconds, DWORD stallSeconds, DWORD totalSeconds) {
    g_connectSeconds.store(connectSeconds == 0 ? 30 : static_cast<long>(connectSeconds));
    g_stallSeconds.store(stallSeconds == 0 ? 30 : static_cast<long>(stallSeconds));
    g_totalSeconds.store(totalSeconds == 0 ? 300 : static_cast<long>(totalSeconds));
}
