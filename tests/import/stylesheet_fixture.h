// A folder of stylesheets and a document imported from a file beside them, by the reader in-process,
// with the built companion module found through cssModuleFolder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/sources.h"
#include "tests/import/reader_harness.h"

namespace stylesheets {

namespace fs = std::filesystem;

// The folder of the built filter and companion module, in the Windows form with its backslash.
inline std::u16string moduleFolder() {
    return windowsPath(std::string(QD_BINARY_DIR) + "/lib/");
}

inline std::u16string variantFolder(const char* variant) {
    return windowsPath(std::string(QD_BINARY_DIR) + "/lib/companion-variants/" + variant + "/");
}

// The UTF-16 units of a global-memory block up to its first NUL, and its size.
struct Block {
    std::u16string text;
    SIZE_T size = 0;
};

inline Block blockOf(HGLOBAL handle) {
    Block block;
    if (handle == nullptr) return block;
    block.size = GlobalSize(handle);
    const auto* units = static_cast<const char16_t*>(GlobalLock(handle));
    if (units == nullptr) return block;
    for (SIZE_T i = 0; 2 * (i + 1) <= block.size && units[i] != u'\0'; ++i) block.text.push_back(units[i]);
    GlobalUnlock(handle);
    return block;
}

class Folder : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("qd-stylesheets-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        params_ = harness::emptyParams();
        cssFolder_ = moduleFolder();
        params_.cssModuleFolder = cssFolder_.c_str();
    }
    void TearDown() override {
        if (params_.stylesheetLocation != nullptr) GlobalFree(params_.stylesheetLocation);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    void write(const std::string& name, const std::string& bytes) {
        fs::create_directories((folder_ / name).parent_path());
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    std::u16string localPath(const std::string& name) const { return windowsPath((folder_ / name).string()); }
    std::u16string fileUrl(const std::string& name) const {
        std::u16string url = u"file:///" + localPath(name);
        for (char16_t& c : url)
            if (c == u'\\') c = u'/';
        return url;
    }

    // Writes the document as doc.xml in the folder and imports it from there.
    std::shared_ptr<FmtObject> importDocument(const std::string& xml) {
        write("doc.xml", xml);
        documentPath_ = localPath("doc.xml");
        params_.sourcePath = documentPath_.c_str();
        reader_ = std::make_unique<QdCssFormatter>(&params_);
        DWORD count = 0;
        return reader_->generate(nullptr, &count, false);
    }

    const CCSSStyleDef* rule(const std::u16string& selector) const {
        return reader_->cssRules.find(selector);
    }

    fs::path folder_;
    FilterParams params_{};
    std::u16string cssFolder_;
    std::u16string documentPath_;
    std::unique_ptr<QdCssFormatter> reader_;
    harness::ComApartment com_;
};

}  // namespace stylesheets
