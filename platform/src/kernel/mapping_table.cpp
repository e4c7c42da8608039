#include "kernel/mapping_table.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace qd {

namespace {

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
    RangeCheck(std::uintptr_t begin, std::uintptr_t end, MappingAccess access)
        : covered_(begin), end_(end), access_(access) {}

    Verdict line(std::string_view text) {
        std::uintptr_t start = 0;
        std::uintptr_t stop = 0;
        if (!takeHex(text, start) || text.empty() || text[0] != '-') return Verdict::Bad;
        text.remove_prefix(1);
        if (!takeHex(text, stop) || text.size() < 3 || text[0] != ' ') return Verdict::Bad;
        bool allowed = access_ == MappingAccess::Read ? text[1] == 'r' : text[2] == 'w';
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
    MappingAccess access_;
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
    int query(unsigned long request, void* argument) const {
        for (;;) {
            int result = ::ioctl(fd_, request, argument);
            if (result == 0 || errno != EINTR) return result;
        }
    }
    ssize_t read(char* into, std::size_t room) const {
        for (;;) {
            ssize_t got = ::read(fd_, into, room);
            if (got >= 0 || errno != EINTR) return got;
        }
    }

  private:
    int fd_;
};

// The text table lists the mappings by rising address, so reading stops as soon as the range is
// decided, and it is read a piece at a time into a buffer on the stack.
std::optional<bool> fromTable(std::uintptr_t begin, std::uintptr_t end, MappingAccess access) {
    MapsFile maps;
    if (!maps.opened()) return std::nullopt;
    RangeCheck check(begin, end, access);
    // Longer than any line's addresses and permissions; a longer line (a long path) is judged by
    // the part that fits and the rest of it is skipped.
    char buffer[4096];
    std::size_t held = 0;
    bool skipping = false;
    for (;;) {
        ssize_t got = maps.read(buffer + held, sizeof buffer - held);
        if (got < 0) return std::nullopt;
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

// The kernel's query for the mapping at an address (Linux 6.11 on), as its interface defines it.
struct MappingQuery {
    std::uint64_t size;
    std::uint64_t queryFlags;
    std::uint64_t queryAddress;
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t flags;
    std::uint64_t pageSize;
    std::uint64_t offset;
    std::uint64_t inode;
    std::uint32_t deviceMajor;
    std::uint32_t deviceMinor;
    std::uint32_t nameSize;
    std::uint32_t buildIdSize;
    std::uint64_t nameAddress;
    std::uint64_t buildIdAddress;
};
static_assert(sizeof(MappingQuery) == 104);
constexpr unsigned long kMappingQueryRequest = _IOWR('f', 17, MappingQuery);
constexpr std::uint64_t kMappingReadable = 0x01;
constexpr std::uint64_t kMappingWritable = 0x02;

// One query per mapping the range crosses, each found by address instead of by reading every line
// before it.
std::optional<bool> fromQuery(std::uintptr_t begin, std::uintptr_t end, MappingAccess access) {
    MapsFile maps;
    if (!maps.opened()) return std::nullopt;
    const std::uint64_t wanted = access == MappingAccess::Read ? kMappingReadable : kMappingWritable;
    std::uintptr_t covered = begin;
    while (covered < end) {
        MappingQuery query{};
        query.size = sizeof query;
        query.queryAddress = covered;
        if (maps.query(kMappingQueryRequest, &query) != 0) {
            if (errno == ENOENT) return false;  // nothing is mapped there
            return std::nullopt;                // no such query here
        }
        if (query.start > covered || query.end <= covered) return std::nullopt;
        if ((query.flags & wanted) == 0) return false;
        covered = query.end;
    }
    return true;
}

}  // namespace

std::optional<bool> rangeMapped(std::uintptr_t begin, std::uintptr_t end, MappingAccess access,
                                MappingLookup lookup) {
    return lookup == MappingLookup::Query ? fromQuery(begin, end, access) : fromTable(begin, end, access);
}

}  // namespace qd
