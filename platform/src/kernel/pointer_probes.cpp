// IsBadReadPtr / IsBadWritePtr from the process's mapping table. The table is read afresh for each
// probe: a remembered answer could call memory readable that has been unmapped since. It lists the
// mappings by rising address, so reading stops as soon as the range is decided, and it is read a
// chunk at a time into a buffer on the stack: a probe allocates nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "qdplatform/kernel.h"

namespace {

enum class Access { Read, Write };
enum class Verdict { Undecided, Good, Bad };

// A hexadecimal number at the front of text, which is consumed; false when there is none.
bool takeHex(std::string_view& text, std::uintptr_t& value) {
    std::size_t used = 0;
    value = 0;
    for (; used < text.size(); ++used) {
        char c = text[used];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        value = value << 4 | digit;
    }
    text.remove_prefix(used);
    return used > 0;
}

// Follows [covered, end) through the mappings, one line ("start-stop perms ...") at a time.
class RangeCheck {
  public:
    RangeCheck(std::uintptr_t begin, std::uintptr_t end, Access access)
        : covered_(begin), end_(end), access_(access) {}

    Verdict line(std::string_view text) {
        std::uintptr_t start = 0;
        std::uintptr_t stop = 0;
        if (!takeHex(text, start) || text.empty() || text[0] != '-') return Verdict::Bad;
        text.remove_prefix(1);
        if (!takeHex(text, stop) || text.size() < 3 || text[0] != ' ') return Verdict::Bad;
        bool allowed = access_ == Access::Read ? text[1] == 'r' : text[2] == 'w';
        if (stop > covered_) {
            if (start > covered_ || !allowed) return Verdict::Bad;  // a gap, or a mapping that forbids it
            covered_ = stop;
        }
        return covered_ >= end_ ? Verdict::Good : Verdict::Undecided;
    }
    Verdict atEnd() const { return covered_ >= end_ ? Verdict::Good : Verdict::Bad; }

  private:
    std::uintptr_t covered_;  // everything below this is known good
    std::uintptr_t end_;
    Access access_;
};

class MapsFile {
  public:
    MapsFile() : fd_(::open("/proc/self/maps", O_RDONLY | O_CLOEXEC)) {}
    MapsFile(const MapsFile&) = delete;
    MapsFile& operator=(const MapsFile&) = delete;
    ~MapsFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool opened() const { return fd_ >= 0; }
    ssize_t read(char* into, std::size_t room) const {
        for (;;) {
            ssize_t got = ::read(fd_, into, room);
            if (got >= 0 || errno != EINTR) return got;
        }
    }

  private:
    int fd_;
};

bool accessible(std::uintptr_t begin, std::uintptr_t end, Access access) {
    MapsFile maps;
    if (!maps.opened()) return false;
    RangeCheck check(begin, end, access);
    // Longer than any line's addresses and permissions; a longer line (a long path) is judged by
    // the part that fits and the rest of it is skipped.
    char buffer[4096];
    std::size_t held = 0;
    bool skipping = false;
    for (;;) {
        ssize_t got = maps.read(buffer + held, sizeof buffer - held);
        if (got < 0) return false;
        const bool ended = got == 0;
        held += static_cast<std::size_t>(got);
        std::size_t at = 0;
        while (const void* found = std::memchr(buffer + at, '\n', held - at)) {
            std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(found) - buffer);
            std::string_view text(buffer + at, stop - at);
            at = stop + 1;
            if (skipping) {
                skipping = false;
                continue;
            }
            Verdict verdict = check.line(text);
            if (verdict != Verdict::Undecided) return verdict == Verdict::Good;
        }
        std::string_view rest(buffer + at, held - at);
        if (ended) {
            if (!rest.empty() && !skipping) {
                Verdict verdict = check.line(rest);
                if (verdict != Verdict::Undecided) return verdict == Verdict::Good;
            }
            return check.atEnd() == Verdict::Good;
        }
        if (at == 0 && held == sizeof buffer) {
            if (!skipping) {
                Verdict verdict = check.line(rest);
                if (verdict != Verdict::Undecided) return verdict == Verdict::Good;
            }
            skipping = true;
            held = 0;
            continue;
        }
        std::memmove(buffer, rest.data(), rest.size());
        held = rest.size();
    }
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
