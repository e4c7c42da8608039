// Stylesheet text through the companion module's entry, in process, and its block of style records
// converted into the rules of the import. Any text parses (broken parts give fewer records) and any
// block the entry returns converts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "companion/parse_style_sheet.h"
#include "import/css/convert_style_records.h"
#include "model/fmt_object.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Names whose rules the import looks up most; each found rule is asked for its paragraph format.
const char16_t* const kNames[] = {u"p", u"h1", u"a", u"li", u"table", u"tr", u"td", u"*", u"body", u"span"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The entry reads the text up to its NUL; the length it is told counts that NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    DWORD length = static_cast<DWORD>(text.size() + 1);
    HGLOBAL block = nullptr;
    const WORD status =
        ParseStyleSheet(0, -1, text.c_str(), &block, nullptr, (size & 1) != 0 ? &length : nullptr);
    if (status != kStyleSheetOk) {
        if (block != nullptr) std::abort();
        return 0;
    }
    if (block == nullptr || length != text.size() + 1) std::abort();

    FmtObject owner(kFmtVersion);
    CssRuleMap rules;
    const FilterResult converted = convertStyleRecords(&owner, block, rules);
    GlobalFree(block);
    if (converted != ResultOk) std::abort();
    for (const char16_t* name : kNames)
        if (CCSSStyleDef* rule = rules.find(name)) (void)rule->getParaDef();
    return 0;
}
