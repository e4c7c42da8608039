#include "internet/fetch.h"

#include "internet/transfer.h"
#include "kernel/utf.h"
#include "qdplatform/qdextras.h"

namespace qd {

std::optional<std::string> fetchUrl(std::u16string_view url, std::u16string_view agent) {
    TransferOptions options;
    options.agent = utf16ToUtf8(agent);
    Transfer transfer = transferUrl(url, options);
    if (transfer.outcome != Transfer::Outcome::Complete) return std::nullopt;
    // Reading the received body stands in for the reads of InternetReadFile.
    if (qdShouldFail(QD_FAIL_INTERNET_READ)) return std::nullopt;
    return std::move(transfer.body);
}

std::optional<std::string> fetchUrlWithin(std::u16string_view url, std::size_t maxBytes, long maxRedirects,
                                          std::chrono::milliseconds timeLimit) {
    TransferOptions options;
    options.agent = "QD_XML";
    options.httpOnly = true;
    options.maxRedirects = maxRedirects;
    options.maxBytes = maxBytes;
    options.timeLimit = timeLimit;
    Transfer transfer = transferUrl(url, options);
    if (transfer.outcome != Transfer::Outcome::Complete) return std::nullopt;
    if (qdShouldFail(QD_FAIL_INTERNET_READ)) return std::nullopt;
    return std::move(transfer.body);
}

}  // namespace qd
