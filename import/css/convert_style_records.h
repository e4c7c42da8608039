// Turns the companion module's block of style records into the rules of a CssRuleMap.
#pragma once

#include "frame/filter_result.h"
#include "import/css/css_rule_map.h"
#include "qdplatform/windows.h"

class FmtObject;

// One rule per record, owned by `owner`, filed under its selector unless the selector has a rule
// already. ResultOk; ResultFailed for a NULL or -1 handle, ResultNoMemory when the block cannot be
// locked. The block stays the caller's.
FilterResult convertStyleRecords(FmtObject* owner, HGLOBAL block, CssRuleMap& rules);
