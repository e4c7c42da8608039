#include "internet/fetch.h"

#include <new>

#include "internet/transfer.h"
#include "kernel/utf.h"
#include "qdplatform/qdextras.h"

namespace {

constexpr std::size_t kPiece = 16384;

// The whole body, or none when the transfer could not begin, broke off or would pass maxBytes
// (0: no bound). Returning early drops the transfer, which stops it.
std::optional<std::string> readWhole(std::u16string_view url, const qd::TransferOptions& options,
                                     std::size_t maxBytes) try {
    std::unique_ptr<qd::Transfer> transfer = qd::Transfer::open(url, options);
    if (!transfer) return std::nullopt;
    std::string body;
    auto piece = std::make_unique<char[]>(kPiece);
    for (;;) {
        std::size_t got = 0;
        switch (transfer->read(piece.get(), kPiece, got)) {
            case qd::Transfer::Read::Bytes:
                if (maxBytes != 0 && got > maxBytes - body.size()) return std::nullopt;
                body.append(piece.get(), got);
                break;
            case qd::Transfer::Read::End:
                // Reading the body stands in for the reads of InternetReadFile.
                if (qdShouldFail(QD_FAIL_INTERNET_READ)) return std::nullopt;
                return body;
            case qd::Transfer::Read::BrokeOff:
                return std::nullopt;
        }
    }
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

}  // namespace

namespace qd {

std::optional<std::string> fetchUrl(std::u16string_view url, std::u16string_view agent) {
    TransferOptions options;
    options.agent = utf16ToUtf8(agent);
    return readWhole(url, options, 0);
}

std::optional<std::string> fetchUrlWithin(std::u16string_view url, std::size_t maxBytes, long maxRedirects,
                                          std::chrono::milliseconds timeLimit) {
    TransferOptions options;
    options.agent = "QD_XML";
    options.httpOnly = true;
    options.maxRedirects = maxRedirects;
    options.timeLimit = timeLimit;
    return readWhole(url, options, maxBytes);
}

}  // namespace qd
