// What the last load reported, and the object that hands it out.
#pragma once

#include <optional>
#include <string>

#include "qdplatform/msxml.h"

namespace qd::dom {

struct ParseErrorInfo {
    LONG errorCode = 0;
    std::string reason;
    LONG line = 0;
    LONG linepos = 0;
    LONG filepos = 0;
    std::optional<std::string> url;
};

// A snapshot: later loads do not change an object already handed out.
HRESULT newParseError(const ParseErrorInfo& info, IXMLDOMParseError** out);

}  // namespace qd::dom
