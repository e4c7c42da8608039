// One stylesheet through the companion CSS module: its text to rules of a CssRuleMap.
#pragma once

#include <string>
#include <string_view>

#include "frame/filter_result.h"
#include "import/css/css_rule_map.h"
#include "qdplatform/windows.h"

class FmtObject;

// Loads the companion module from this library's folder (or, when it cannot be loaded there, from
// cssModuleFolder, a prefix ending in a separator, or none), parses the text up to its first NUL
// and converts the block into rules owned by `owner`. ResultOk, ResultNoMemory, ResultFailed or the
// module's own non-zero status; the module is freed again before returning. The module is only ever
// loaded from an absolute path, so a folder that is empty or relative counts as none.
FilterResult loadCssRules(FmtObject* owner, std::string_view cssText, CssRuleMap& rules,
                          const WCHAR* cssModuleFolder);

// The same with the library's folder given (ending in its backslash).
FilterResult loadCssRules(const std::u16string& libraryFolder, FmtObject* owner, std::string_view cssText,
                          CssRuleMap& rules, const WCHAR* cssModuleFolder);
