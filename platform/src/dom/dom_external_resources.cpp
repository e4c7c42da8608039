/*
 * Reads what one document load names and keeps each outcome, failures included, so that a repeated
 * request is answered from the map. Time spent reading is summed and taken from a process-wide
 * allowance.
 */
#include "dom/dom_external_resources.h"

#include <atomic>

#include "dom/dom_location.h"
#include "qdplatform/qdextras.h"

namespace qd::dom {

namespace {

std::atomic<long long> g_fetchMilliseconds{kFetchTime.count()};

}  // namespace

const std::string* ExternalResources::read(const std::string& url) {
    auto known = read_.find(url);
    if (known != read_.end()) return known->second ? &*known->second : nullptr;
    const auto left = std::chrono::milliseconds(g_fetchMilliseconds.load()) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(spent_);
    // Past the count or the time nothing more is read, and nothing is kept of what was asked for.
    if (read_.size() >= kMaxResources || left.count() <= 0) return nullptr;
    const auto started = std::chrono::steady_clock::now();
    std::optional<std::string> bytes = readResourceWithin(url, kMaxResourceBytes, kMaxRedirects, left);
    spent_ += std::chrono::steady_clock::now() - started;
    auto& kept = read_.emplace(url, std::move(bytes)).first->second;
    // Map entries do not move when others are added, so the pointer outlives later reads.
    return kept ? &*kept : nullptr;
}

}  // namespace qd::dom

// Zero brings back the default allowance of 30000 ms; it does not switch reading off.
QD_API void qdDomSetFetchTime(DWORD milliseconds) {
    qd::dom::g_fetchMilliseconds.store(milliseconds == 0 ? qd::dom::kFetchTime.count() : milliseconds);
}
