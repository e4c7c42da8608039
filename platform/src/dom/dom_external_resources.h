// The external resources one load of a document reads: its external DTD subset and the external
// entities it names, read by the parser. A document names them, so what they may cost is bounded:
// each location is read at most once per load, and what it gave (or that it gave nothing) is kept
// for the rest of the load; at most kMaxResources locations are read; all reads of one load
// together take at most the load's fetch time (30 s); a resource is at most kMaxResourceBytes
// long, the transfer stopping as soon as more arrives; http and https follow at most
// kMaxRedirects redirects, each to http or https; of files only regular ones are opened. A
// resource refused by any of these is one that could not be read.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace qd::dom {

inline constexpr std::size_t kMaxResources = 64;
inline constexpr std::size_t kMaxResourceBytes = std::size_t{64} << 20;
inline constexpr long kMaxRedirects = 5;
inline constexpr std::chrono::milliseconds kFetchTime{30000};

class ExternalResources {
  public:
    // The bytes at the URL, or null when they cannot be read within the limits; valid for the
    // object's life.
    const std::string* read(const std::string& url);

  private:
    std::map<std::string, std::optional<std::string>> read_;
    std::chrono::steady_clock::duration spent_{0};
};

}  // namespace qd::dom
