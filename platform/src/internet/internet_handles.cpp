// Internet handles: sessions keep the agent and proxy choice; requests keep a transfer in progress
// and pull its body as it is read. Handles are looked up in a table, so a stale or foreign value is
// refused rather than followed.
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "internet/transfer.h"
#include "kernel/handle_space.h"
#include "kernel/utf.h"
#include "qdplatform/qdextras.h"
#include "qdplatform/wininet.h"

namespace {

struct Session {
    qd::TransferOptions options;
};

// Reads wait for the network under the request's own lock, not the table's, so a slow download holds
// up no other handle. Closing drops the table's share: the transfer stops when the last read on it
// returns, at once when none is running.
struct Request {
    std::mutex lock;
    std::unique_ptr<qd::Transfer> transfer;
};

using InternetObject = std::variant<Session, std::shared_ptr<Request>>;

// lock guards the map and also the objects in it, so references to them are used only while it is
// held.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<HINTERNET, InternetObject> objects;
};

HandleTable& handles() {
    static HandleTable table;
    return table;
}

// The handle value is acquired before the table is locked; when there is none, the object is
// dropped and the caller gets null.
HINTERNET insert(InternetObject object) {
    HINTERNET handle = qd::handleAcquire();
    if (handle == nullptr) return nullptr;
    HandleTable& table = handles();
    std::lock_guard guard(table.lock);
    table.objects.emplace(handle, std::move(object));
    return handle;
}

std::u16string_view textOf(LPCWSTR s) {
    return s == nullptr ? std::u16string_view() : std::u16string_view(s);
}

// Header lines separated by CR LF (or a lone LF); empty lines are dropped.
std::vector<std::string> headerLines(LPCWSTR headers, DWORD length) {
    std::vector<std::string> lines;
    if (headers == nullptr) return lines;
    // A length of 0xFFFFFFFF means the text ends at its NUL; any other length counts UTF-16 units.
    std::u16string_view all =
        length == 0xFFFFFFFFu ? std::u16string_view(headers) : std::u16string_view(headers, length);
    while (!all.empty()) {
        std::size_t end = all.find(u'\n');
        // Without a further line feed, end is npos and substr takes the rest. "A: 1\r\nB: 2" gives
        // "A: 1", then "B: 2", and the loop stops there.
        std::u16string_view line = all.substr(0, end);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        if (!line.empty()) lines.push_back(qd::utf16ToUtf8(line));
        if (end == std::u16string_view::npos) break;
        all.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

QD_API HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                               DWORD flags) {
    if (flags & INTERNET_FLAG_ASYNC) return nullptr;
    Session session;
    session.options.agent = qd::utf16ToUtf8(textOf(agent));
    switch (accessType) {
        // Keeps the default of TransferOptions, Proxy::Environment.
        case INTERNET_OPEN_TYPE_PRECONFIG:
            break;
        case INTERNET_OPEN_TYPE_DIRECT:
            session.options.proxy = qd::TransferOptions::Proxy::None;
            break;
        case INTERNET_OPEN_TYPE_PROXY:
            // A named proxy needs a name: null or empty is refused rather than treated as a direct
            // connection.
            if (proxy == nullptr || proxy[0] == 0) return nullptr;
            session.options.proxy = qd::TransferOptions::Proxy::Given;
            session.options.proxyName = qd::utf16ToUtf8(proxy);
            session.options.proxyBypass = qd::utf16ToUtf8(textOf(proxyBypass));
            break;
        default:
            return nullptr;
    }
    return insert(std::move(session));
}

QD_API HINTERNET InternetOpenUrlW(HINTERNET internet, LPCWSTR url, LPCWSTR headers, DWORD headersLength,
                                  DWORD, DWORD_PTR) try {
    if (url == nullptr) return nullptr;
    qd::TransferOptions options;
    {
        HandleTable& table = handles();
        std::lock_guard guard(table.lock);
        auto found = table.objects.find(internet);
        if (found == table.objects.end() || !std::holds_alternative<Session>(found->second)) return nullptr;
        options = std::get<Session>(found->second).options;
    }
    options.headers = headerLines(headers, headersLength);
    auto request = std::make_shared<Request>();
    request->transfer = qd::Transfer::open(url, options);
    if (!request->transfer) return nullptr;
    return insert(std::move(request));
} catch (const std::bad_alloc&) {
    return nullptr;
}

QD_API BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
    if (bytesRead == nullptr) return FALSE;
    *bytesRead = 0;
    if (buffer == nullptr && bytesToRead != 0) return FALSE;
    std::shared_ptr<Request> request;
    {
        HandleTable& table = handles();
        std::lock_guard guard(table.lock);
        auto found = table.objects.find(file);
        if (found == table.objects.end() || !std::holds_alternative<std::shared_ptr<Request>>(found->second))
            return FALSE;
        request = std::get<std::shared_ptr<Request>>(found->second);
    }
    if (qdShouldFail(QD_FAIL_INTERNET_READ)) return FALSE;
    std::lock_guard guard(request->lock);
    std::size_t count = 0;
    const qd::Transfer::Read read = request->transfer->read(static_cast<char*>(buffer), bytesToRead, count);
    *bytesRead = static_cast<DWORD>(count);
    return read == qd::Transfer::Read::BrokeOff ? FALSE : TRUE;
}

QD_API BOOL InternetCloseHandle(HINTERNET handle) {
    HandleTable& table = handles();
    InternetObject closed;
    {
        std::lock_guard guard(table.lock);
        auto found = table.objects.find(handle);
        if (found == table.objects.end()) return FALSE;
        closed = std::move(found->second);
        table.objects.erase(found);
    }
    qd::handleRelease(handle);
    return TRUE;
}
