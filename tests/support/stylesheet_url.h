// The URL a document names a stylesheet file by: the file's host path written as a file URL with
// forward slashes, as the import resolves it.
#pragma once

#include <string>

#include "host/sources.h"

namespace testhost {

inline std::string stylesheetUrl(const std::string& path) {
    std::string url = "file:///";
    for (const char16_t c : windowsPath(path)) url += c == u'\\' ? '/' : static_cast<char>(c);
    return url;
}

}  // namespace testhost
