// BSTR: a 32-bit byte count, then the units, then one NUL unit. The pointer handed out points at
// the units; a null BSTR reads as the empty string everywhere.
#include <cstdlib>
#include <cstring>

#include "qdplatform/com.h"

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);
// The byte count must fit the 32-bit prefix together with the terminator.
constexpr std::size_t kMaxBytes = 0x7FFFFFF0u;

std::uint32_t* prefixOf(BSTR s) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(s) - kPrefix);
}

// Room for the bytes plus a whole NUL unit (and a NUL byte for odd byte counts).
BSTR allocate(const void* source, std::size_t bytes) {
    if (bytes > kMaxBytes) return nullptr;
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + 2 * sizeof(OLECHAR)));
    if (block == nullptr) return nullptr;
    std::uint32_t count = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &count, kPrefix);
    char* units = block + kPrefix;
    if (source != nullptr) {
        std::memcpy(units, source, bytes);
    } else {
        std::memset(units, 0, bytes);
    }
    std::memset(units + bytes, 0, 2 * sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(units);
}

}  // namespace

QD_API BSTR SysAllocString(const OLECHAR* s) {
    if (s == nullptr) return nullptr;
    std::size_t units = 0;
    while (s[units] != 0) ++units;
    return allocate(s, units * sizeof(OLECHAR));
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
