// Stylesheets written into a folder of this process's own, named by the URLs a document gives them;
// where they sit is not part of any stream. The folder goes with the object.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/support/stylesheet_url.h"

namespace testhost {

class StylesheetFolder {
  public:
    explicit StylesheetFolder(const std::string& prefix)
        : dir_(std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir_);
    }
    ~StylesheetFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    StylesheetFolder(const StylesheetFolder&) = delete;
    StylesheetFolder& operator=(const StylesheetFolder&) = delete;

    std::string write(const char* name, const std::string& text) const {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return stylesheetUrl(path.string());
    }

  private:
    std::filesystem::path dir_;
};

}  // namespace testhost
