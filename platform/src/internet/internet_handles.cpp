// Internet handles: sessions keep the agent and proxy choice; requests keep the transferred body
// and serve it in pieces. Handles are looked up in a table, so a stale or foreign value is
// refused rather than followed.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>

#include "internet/transfer.h"
#include "kernel/handle_space.h"
#include "kernel/utf.h"
#include "qdplatform/qdextras.h"
#include "qdplatform/wininet.h"

namespace {

struct Session {
    qd::TransferOptions options;
};

// position never exceeds body.size(), which keeps the subtraction in InternetReadFile from
// wrapping.
struct Request {
    std::string body;
    std::size_t position = 0;
    bool brokeOff = false;  // the transfer ended early: once the body is served, reads fail
};

using InternetObject = std::variant<Session, Request>;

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

// The whole transfer runs inside this call, and the handle returned only serves bytes already in
// memory.
QD_API HINTERNET InternetOpenUrlW(HINTERNET internet, LPCWSTR url, LPCWSTR headers, DWORD headersLength,
                                  DWORD, DWORD_PTR) {
    if (url == nullptr) return nullptr;
    qd::TransferOptions options;
    {
        HandleTable& table = handles();
        std::lock_guard guard(table.lock);
        auto found = table.objects.find(internet);
        if (found == table.objects.end() || !std::holds_alternative<Session>(found->second)) return nullptr;
        // The options are copied so that the lock can go before the transfer starts. Other handles
        // stay usable meanwhile, and closing the session does not disturb a transfer under way.
        options = std::get<Session>(found->second).options;
    }
    options.headers = headerLines(headers, headersLength);
    qd::Transfer transfer = qd::transferUrl(url, options);
    // A partial body still gets a handle, so the caller can read what arrived before reads begin
    // to fail.
    if (transfer.outcome != qd::Transfer::Outcome::Complete &&
        transfer.outcome != qd::Transfer::Outcome::Partial)
        return nullptr;
    Request request;
    request.body = std::move(transfer.body);
    request.brokeOff = transfer.outcome == qd::Transfer::Outcome::Partial;
    return insert(std::move(request));
}

QD_API BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
    if (bytesRead == nullptr) return FALSE;
    *bytesRead = 0;
    if (buffer == nullptr && bytesToRead != 0) return FALSE;
    HandleTable& table = handles();
    // Held through the copy, so that InternetCloseHandle on another thread cannot destroy the body
    // while it is read.
    std::lock_guard guard(table.lock);
    auto found = table.objects.find(file);
    if (found == table.objects.end() || !std::holds_alternative<Request>(found->second)) return FALSE;
    // Asked after the handle check, so calls with a bad handle do not use up an armed countdown.
    if (qdShouldFail(QD_FAIL_INTERNET_READ)) return FALSE;
    Request& request = std::get<Request>(found->second);
    // With 10 bytes in the body, position 8 and 5 wanted, this gives 2. The count never exceeds
    // bytesToRead, so it fits a DWORD.
    std::size_t count = std::min<std::size_t>(bytesToRead, request.body.size() - request.position);
    // Success with no bytes tells the caller that the body has ended; a body that broke off ends
    // in a failure instead.
    if (count == 0) return request.brokeOff ? FALSE : TRUE;
    std::memcpy(buffer, request.body.data() + request.position, count);
    request.position += count;
    *bytesRead = static_cast<DWORD>(count);
    return TRUE;
}

QD_API BOOL InternetCloseHandle(HINTERNET handle) {
    HandleTable& table = handles();
    {
        std::lock_guard guard(table.lock);
        // The entry goes before the value is released, so a value handed out again cannot meet its
        // old entry, which emplace would leave in place. A second close finds nothing and returns
        // FALSE.
        if (table.objects.erase(handle) == 0) return FALSE;
    }
    qd::handleRelease(handle);
    return TRUE;
}
