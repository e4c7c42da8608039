// BSTR: a 32-bit byte count, then the units, then one NUL unit. The pointer handed out points at
// the units; a null BSTR reads as the empty string everywhere.
#include <cstdlib>
#include <cstring>
#include <string>

#include "com/bstr_room.h"
#include "qdplatform/com.h"

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);
// The byte count must fit the 32-bit prefix together with the terminator.
constexpr std::size_t kMaxBytes = 0x7FFFFFF0u;

std::uint32_t* prefixOf(BSTR s) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(s) - kPrefix);
}

// Sets the byte count and the terminator (a whole NUL unit, and a NUL byte for odd byte counts).
void setByteCount(char* units, std::size_t bytes) {
    std::uint32_t count = static_cast<std::uint32_t>(bytes);
    std::memcpy(units - kPrefix, &count, kPrefix);
    std::memset(units + bytes, 0, 2 * sizeof(OLECHAR));
}

// Room for the bytes plus the terminator; the bytes themselves are left to the caller.
char* allocateRoom(std::size_t bytes) {
    if (bytes > kMaxBytes) return nullptr;
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + 2 * sizeof(OLECHAR)));
    if (block == nullptr) return nullptr;
    char* units = block + kPrefix;
    setByteCount(units, bytes);
    return units;
}

BSTR allocate(const void* source, std::size_t bytes) {
    char* units = allocateRoom(bytes);
    if (units == nullptr) return nullptr;
    if (source != nullptr) {
        std::memcpy(units, source, bytes);
    } else {
        std::memset(units, 0, bytes);
    }
    return reinterpret_cast<BSTR>(units);
}

}  // namespace

namespace qd {

BSTR allocBstrRoom(std::size_t units) {
    if (units > kMaxBytes / sizeof(OLECHAR)) return nullptr;
    return reinterpret_cast<BSTR>(allocateRoom(units * sizeof(OLECHAR)));
}

BSTR setBstrLength(BSTR text, std::size_t units, std::size_t room) {
    constexpr std::size_t kKeptSlack = 4096;
    const std::size_t bytes = units * sizeof(OLECHAR);
    setByteCount(reinterpret_cast<char*>(text), bytes);
    if (room - units <= kKeptSlack || units >= room / 2) return text;
    // A failed shrink leaves the string where it was, still whole.
    void* block = std::realloc(prefixOf(text), kPrefix + bytes + 2 * sizeof(OLECHAR));
    return block ? reinterpret_cast<BSTR>(static_cast<char*>(block) + kPrefix) : text;
}

}  // namespace qd

QD_API BSTR SysAllocString(const OLECHAR* s) {
    if (s == nullptr) return nullptr;
    return allocate(s, std::char_traits<OLECHAR>::length(s) * sizeof(OLECHAR));
}

QD_API BSTR SysAllocStringLen(const OLECHAR* s, UINT units) {
    return allocate(s, static_cast<std::size_t>(units) * sizeof(OLECHAR));
}

QD_API BSTR SysAllocStringByteLen(LPCSTR s, UINT bytes) {
    return allocate(s, bytes);
}

QD_API void SysFreeString(BSTR s) {
    if (s != nullptr) std::free(prefixOf(s));
}

QD_API UINT SysStringLen(BSTR s) {
    return s == nullptr ? 0 : *prefixOf(s) / sizeof(OLECHAR);
}

QD_API UINT SysStringByteLen(BSTR s) {
    return s == nullptr ? 0 : *prefixOf(s);
}
