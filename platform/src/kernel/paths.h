// The path policy of the platform: Windows-form paths inside, the Linux file system outside.
// The only drive is Z:, the root /; '\' and '/' both separate; a path beginning with one separator
// means Z: plus that path; \\server\share\rest is found through the share table only; relative
// paths resolve against the current directory. Names are compared with their case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qd {

// The Linux absolute path (UTF-8) a Windows path names, "." and ".." folded; nullopt when it names
// nothing reachable (another drive, an unknown share, an empty path, an embedded NUL).
std::optional<std::string> toLinuxPath(std::u16string_view windowsPath);

// "/tmp/x" -> "Z:\tmp\x", "/" -> "Z:\" (UTF-8). A relative path is taken from the current directory.
std::string toWindowsPath(std::string_view linuxAbsolutePath);

// The bytes of a regular file, read through the file layer (CreateFileW, ReadFile); nullopt for a
// missing file, a directory, a FIFO, a socket or a device (none of which is opened), a read error,
// or a file of more than maxBytes bytes when maxBytes is not 0 (no more than that is read).
std::optional<std::string> readWholeFile(std::u16string_view windowsPath, std::size_t maxBytes = 0);

// The current directory as a Linux path; nullopt when it cannot be read.
std::optional<std::string> currentLinuxDirectory();

}  // namespace qd
