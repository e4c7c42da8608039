// The current directory set for a scope: a document from bytes names it as its folder, which the
// stream holds, so tests that pin streams run from one fixed place.
#pragma once

#include <filesystem>

namespace testhost {

class InDirectory {
  public:
    explicit InDirectory(const std::filesystem::path& dir) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(before_); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

  private:
    std::filesystem::path before_;
};

}  // namespace testhost
