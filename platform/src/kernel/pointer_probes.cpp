// IsBadReadPtr / IsBadWritePtr from the process's mapping table. The table is read afresh for each
// probe: a remembered answer could call memory readable that has been unmapped since.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qdplatform/kernel.h"

namespace {

enum class Access { Read, Write };

bool readMaps(std::string& out) {
    int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[8192];
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        out.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ok;
}

// True when [begin, end) lies in mappings, one after another without a gap, that all allow the access.
bool accessible(std::uintptr_t begin, std::uintptr_t end, Access access) {
    std::string maps;
    if (!readMaps(maps)) return false;
    std::uintptr_t covered = begin;  // everything below this is known good
    const char* p = maps.c_str();
    while (*p != '\0' && covered < end) {
        char* next = nullptr;
        std::uintptr_t start = std::strtoull(p, &next, 16);
        if (*next != '-') return false;
        std::uintptr_t stop = std::strtoull(next + 1, &next, 16);
        if (*next != ' ') return false;
        const char* perms = next + 1;
        bool allowed = access == Access::Read ? perms[0] == 'r' : perms[1] == 'w';
        if (stop > covered) {
            if (start > covered || !allowed) return false;  // a gap, or a mapping that forbids it
            covered = stop;
        }
        while (*p != '\0' && *p != '\n') ++p;
        if (*p == '\n') ++p;
    }
    return covered >= end;
}

BOOL probe(const void* p, UINT_PTR bytes, Access access) {
    if (bytes == 0) return FALSE;
    if (p == nullptr) return TRUE;
    auto begin = reinterpret_cast<std::uintptr_t>(p);
    if (bytes > UINTPTR_MAX - begin) return TRUE;  // the range runs past the top of the address space
    return accessible(begin, begin + bytes, access) ? FALSE : TRUE;
}

}  // namespace

QD_API BOOL IsBadReadPtr(const void* p, UINT_PTR bytes) {
    return probe(p, bytes, Access::Read);
}

QD_API BOOL IsBadWritePtr(LPVOID p, UINT_PTR bytes) {
    return probe(p, bytes, Access::Write);
}
