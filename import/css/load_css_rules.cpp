#include "import/css/load_css_rules.h"

#include "common/code_page.h"
#include "frame/module_handle.h"
#include "import/css/convert_style_records.h"
#include "import/css/css_filter.h"
#include "import/css/module_folder.h"

namespace {

// The module's block belongs to the caller once it is handed back; freed on every way out.
class GlobalFreeGuard {
  public:
    explicit GlobalFreeGuard(HGLOBAL block) noexcept : block_(block) {}
    ~GlobalFreeGuard() {
        if (block_ != nullptr && block_ != reinterpret_cast<HGLOBAL>(static_cast<INT_PTR>(-1)))
            GlobalFree(block_);
    }
    GlobalFreeGuard(const GlobalFreeGuard&) = delete;
    GlobalFreeGuard& operator=(const GlobalFreeGuard&) = delete;

  private:
    HGLOBAL block_;
};

std::string modulePath(std::u16string folder) {
    for (const char* c = kCssModuleFileName; *c != '\0'; ++c) folder.push_back(static_cast<char16_t>(*c));
    return toNarrow(folder, CP_ACP);
}

}  // namespace

FilterResult loadCssRules(FmtObject* owner, std::string_view cssText, CssRuleMap& rules,
                          const WCHAR* cssModuleFolder) {
    return loadCssRules(getModuleFolder(moduleHandle), owner, cssText, rules, cssModuleFolder);
}

FilterResult loadCssRules(const std::u16string& libraryFolder, FmtObject* owner, std::string_view cssText,
                          CssRuleMap& rules, const WCHAR* cssModuleFolder) {
    CSSFilter filter;
    if (libraryFolder.empty()) return ResultFailed;
    // The second folder is only for a module that could not be loaded at all; one that loads without
    // the parser entry ends here.
    filter.load(modulePath(libraryFolder).c_str());
    if (filter.module() == nullptr && cssModuleFolder != nullptr) {
        filter.load(modulePath(cssModuleFolder).c_str());
        if (filter.module() == nullptr) return ResultFailed;
    }
    const ParseStyleSheetEntry parse = filter.parseStyleSheet();
    if (parse == nullptr) return ResultFailed;

    const std::string text(cssText.substr(0, cssText.find('\0')));
    HGLOBAL block = nullptr;
    DWORD textBytesPlusOne = static_cast<DWORD>(text.size() + 1);
    const WORD status = parse(0, -1, text.c_str(), &block, nullptr, &textBytesPlusOne);
    if (status != 0) return status;

    const GlobalFreeGuard freeBlock(block);
    return convertStyleRecords(owner, block, rules);
}
