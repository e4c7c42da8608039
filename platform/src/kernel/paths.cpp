// Windows paths mapped onto the Linux file system, and the share table for network paths.
#include "kernel/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "kernel/utf.h"
#include "qdplatform/kernel.h"
#include "qdplatform/qdextras.h"

namespace qd {
namespace {

bool isSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// Keys are spelled with backslashes whichever separators the caller used, so "//srv/data" and
// "\\srv\data" meet in one entry; server and share names compare with their case. networkPath and
// qdShareAdd build the key separately and must keep the same form. The mutex guards every access
// to folders.
struct ShareTable {
    std::mutex mutex;
    std::map<std::u16string, std::string> folders;  // "\\server\share" -> Linux folder
};

ShareTable& shares() {
    static ShareTable* table = new ShareTable;  // never destroyed: usable from any static destructor
    return *table;
}

// Runs of separators count as one, and leading or trailing ones yield no empty part: "\a\\b\"
// gives "a" and "b". The parts are views into path, so its characters must outlive them.
std::vector<std::u16string_view> splitComponents(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && isSeparator(path[i])) ++i;
        std::size_t start = i;
        while (i < path.size() && !isSeparator(path[i])) ++i;
        if (i > start) parts.push_back(path.substr(start, i - start));
    }
    return parts;
}

// Appends the components of a relative path to an absolute Linux base, folding "." and ".." the way
// Windows does, lexically, never climbing above the base's floor (the root, or a share's folder).
std::string joinFolded(std::string base, std::size_t floor, std::u16string_view rest) {
    for (std::u16string_view part : splitComponents(rest)) {
        if (part == u".") continue;
        if (part == u"..") {
            // With base "/srv/data" and floor 9, "a\..\..\b" grows to "/srv/data/a", is cut back
            // to "/srv/data", ignores the second "..", and ends as "/srv/data/b".
            if (base.size() > floor) {
                std::size_t cut = base.rfind('/');
                base.resize(cut < floor ? floor : (cut == 0 ? 1 : cut));
            }
            continue;
        }
        // The root already ends in a slash; adding another would give "//name".
        if (base.empty() || base.back() != '/') base += '/';
        base += utf16ToUtf8(part);
    }
    return base;
}

// Stops at one character so that "/" stays the root instead of becoming empty.
std::string withoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::optional<std::string> networkPath(std::u16string_view path) {
    // path starts with two separators: \\server\share[\rest]
    std::size_t i = 0;
    while (i < path.size() && isSeparator(path[i])) ++i;
    // Three or more leading separators name no share.
    if (i != 2) return std::nullopt;
    std::size_t serverEnd = i;
    while (serverEnd < path.size() && !isSeparator(path[serverEnd])) ++serverEnd;
    // A server alone, as in "\\srv", is not enough: a separator and a non-empty share name must
    // follow.
    if (serverEnd == i || serverEnd >= path.size()) return std::nullopt;
    std::size_t shareStart = serverEnd + 1;
    std::size_t shareEnd = shareStart;
    while (shareEnd < path.size() && !isSeparator(path[shareEnd])) ++shareEnd;
    if (shareEnd == shareStart) return std::nullopt;
    std::u16string key = u"\\\\";
    key += path.substr(i, serverEnd - i);
    key += u'\\';
    key += path.substr(shareStart, shareEnd - shareStart);
    std::string folder;
    {
        // The folder is copied out under the lock, so a later qdShareAdd or qdShareClear cannot
        // change it while the path is joined.
        ShareTable& table = shares();
        std::lock_guard lock(table.mutex);
        auto found = table.folders.find(key);
        if (found == table.folders.end()) return std::nullopt;
        folder = found->second;
    }
    // The floor is the whole folder, so ".." cannot leave the share.
    return joinFolded(folder, folder.size(), path.substr(shareEnd));
}

}  // namespace

// Doubles the buffer only while getcwd reports it too small (ERANGE); any other error ends the
// search at once. The last size tried is 2 MiB.
std::optional<std::string> currentLinuxDirectory() {
    std::vector<char> buffer(256);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

// Needs a non-empty path, which toLinuxPath ensures. The test for two separators must come before
// the test for one, or a network path would be taken as a path from the root.
std::optional<std::string> foldedLinuxPath(std::u16string_view path) {
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return networkPath(path);
    if (isSeparator(path[0])) return joinFolded("/", 1, path);
    if (path.size() >= 2 && path[1] == u':') {
        if (path[0] != u'Z' && path[0] != u'z') return std::nullopt;
        std::u16string_view rest = path.substr(2);
        if (!rest.empty() && isSeparator(rest[0])) return joinFolded("/", 1, rest);
        // "Z:name" is relative to the current directory of drive Z:, which is the current directory.
        path = rest;
    }
    std::optional<std::string> cwd = currentLinuxDirectory();
    if (!cwd) return std::nullopt;
    // The floor here is the root, not the current directory: from "/home/u", "..\..\x" gives "/x".
    return joinFolded(*cwd, 1, path);
}

}  // namespace

std::optional<std::string> toLinuxPath(std::u16string_view path) {
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    std::optional<std::string> linuxPath = foldedLinuxPath(path);
    // A final separator says "a folder": kept, so that a file named that way does not open.
    if (linuxPath && isSeparator(path.back()) && linuxPath->back() != '/') *linuxPath += '/';
    return linuxPath;
}

// Only separators are swapped and the drive added; "." and ".." stay as they are. An empty path
// gives the current directory, and "/" stands in when that cannot be read. Swapping byte by byte
// is sound because no byte of a multi-byte UTF-8 character equals '/'.
std::string toWindowsPath(std::string_view linuxPath) {
    std::string absolute;
    if (linuxPath.empty() || linuxPath[0] != '/') {
        absolute = currentLinuxDirectory().value_or("/");
        if (!linuxPath.empty()) {
            if (absolute.back() != '/') absolute += '/';
            absolute += linuxPath;
        }
    } else {
        absolute = linuxPath;
    }
    std::string out = "Z:";
    for (char c : absolute) out += (c == '/') ? '\\' : c;
    return out;
}

std::optional<std::string> readWholeFile(std::u16string_view windowsPath, std::size_t maxBytes) {
    // CreateFileW needs a terminated string, which a view does not promise.
    const std::u16string name(windowsPath);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> result;
    std::string bytes;
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) break;
        if (got == 0) {
            // The result is set only at end of file, so a read error or an exceeded limit returns
            // nullopt, not the part read so far.
            result = std::move(bytes);
            break;
        }
        // bytes never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 10, a file
        // of 10 bytes passes and one of 11 fails.
        if (maxBytes != 0 && got > maxBytes - bytes.size()) break;
        bytes.append(chunk, got);
    }
    CloseHandle(file);
    return result;
}

}  // namespace qd

QD_API BOOL qdShareAdd(LPCWSTR serverShare, const char* linuxFolder) {
    if (serverShare == nullptr || linuxFolder == nullptr || linuxFolder[0] == '\0') return FALSE;
    std::u16string_view given(serverShare);
    std::vector<std::u16string_view> parts;
    std::size_t lead = 0;
    while (lead < given.size() && qd::isSeparator(given[lead])) ++lead;
    if (lead != 2) return FALSE;
    parts = qd::splitComponents(given);
    // Exactly a server and a share: "\\srv\data\" passes, "\\srv\data\sub" does not.
    if (parts.size() != 2) return FALSE;
    std::u16string key = u"\\\\";
    key += parts[0];
    key += u'\\';
    key += parts[1];
    std::string folder = linuxFolder;
    // A relative folder is fixed against the current directory now, so a later change of directory
    // does not move the share.
    if (folder[0] != '/') {
        std::optional<std::string> cwd = qd::currentLinuxDirectory();
        if (!cwd) return FALSE;
        folder = *cwd + "/" + folder;
    }
    qd::ShareTable& table = qd::shares();
    std::lock_guard lock(table.mutex);
    // Adding a share again replaces its folder. Whether the folder exists is not checked here.
    table.folders[key] = qd::withoutTrailingSlash(folder);
    return TRUE;
}

// Network paths resolve to nullopt from here on until shares are added again; paths already
// resolved keep their value.
QD_API void qdShareClear() {
    qd::ShareTable& table = qd::shares();
    std::lock_guard lock(table.mutex);
    table.folders.clear();
}
