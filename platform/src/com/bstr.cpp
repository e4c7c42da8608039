// BSTR: a 32-bit byte count, then the units, then one NUL unit. The pointer handed out points at
// the units; a null BSTR reads as the empty string everywhere.
#include <sanitizer/asan_interface.h>

#include <pthread.h>
#include <bit>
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

// Short strings come in a few block sizes, and freed ones are kept by the thread for the next
// string of their size, as the platform's own string cache does: an import makes and frees a
// string for nearly every name and text it reads. The cache is small and bounded; its blocks are
// out of bounds for the address sanitizer while kept, so use after free is still caught.
constexpr std::size_t kSmallestClass = 32;
constexpr std::size_t kClasses = 8;  // 32, 64, 128, 256, 512 bytes and up to 4 KB
constexpr std::size_t kKeptPerClass = 16;
// Blocks of 1 KB and more are kept fewer: a paragraph's text of a thousand units or so is mostly the
// only one of its size alive at a time. All kept blocks together are 44 KB at most.
constexpr std::size_t kFirstLargeClass = 5;
constexpr std::size_t kKeptPerLargeClass = 4;
constexpr std::size_t keptPerClass(std::size_t cls) {
    return cls < kFirstLargeClass ? kKeptPerClass : kKeptPerLargeClass;
}

// The size class of a string of `bytes` bytes (kClasses when its block has a size of its own),
// and the size of its block: every block is exactly its class's size, or its own.
std::size_t classOf(std::size_t bytes) {
    const std::size_t total = kPrefix + bytes + 2 * sizeof(OLECHAR);
    if (total <= kSmallestClass) return 0;
    const auto cls = static_cast<std::size_t>(std::bit_width((total - 1) / kSmallestClass));
    return cls < kClasses ? cls : kClasses;
}

std::size_t blockBytes(std::size_t bytes) {
    const std::size_t cls = classOf(bytes);
    return cls < kClasses ? kSmallestClass << cls : kPrefix + bytes + 2 * sizeof(OLECHAR);
}

// Plain data, so that reaching it costs the thread-local lookup alone; the blocks go back when the
// thread ends, through a thread-specific key registered when the thread makes its first block.
struct FreedBlocks {
    char* blocks[kClasses][kKeptPerClass];
    std::size_t kept[kClasses];
    bool keeping;  // registered, and the thread is not ending
    bool gone;     // the thread is ending: strings freed from now on are simply freed
};
thread_local FreedBlocks freedBlocks;

void threadEnds(void* cache) {
    auto* freed = static_cast<FreedBlocks*>(cache);
    freed->keeping = false;
    freed->gone = true;
    for (std::size_t cls = 0; cls < kClasses; ++cls)
        for (std::size_t i = 0; i < freed->kept[cls]; ++i) {
            ASAN_UNPOISON_MEMORY_REGION(freed->blocks[cls][i], kSmallestClass << cls);
            std::free(freed->blocks[cls][i]);
        }
    std::memset(freed->kept, 0, sizeof freed->kept);
}

void registerThread(FreedBlocks& freed) {
    static pthread_key_t key;
    static const bool made = pthread_key_create(&key, &threadEnds) == 0;
    freed.keeping = made && pthread_setspecific(key, &freed) == 0;
}

// A block of no kept string: of its class's size, or of its own.
[[gnu::noinline]] char* freshBlock(std::size_t bytes, std::size_t cls) {
    if (cls < kClasses) {
        // A thread keeps blocks once it has made one: freeing needs no registering of its own.
        FreedBlocks& freed = freedBlocks;
        if (!freed.keeping && !freed.gone) registerThread(freed);
        return static_cast<char*>(std::malloc(kSmallestClass << cls));
    }
    return static_cast<char*>(std::malloc(kPrefix + bytes + 2 * sizeof(OLECHAR)));
}

// Inline up to the kept block, which nearly every short string gets.
[[gnu::always_inline]] inline char* newBlock(std::size_t bytes) {
    const std::size_t cls = classOf(bytes);
    if (cls < kClasses) {
        FreedBlocks& freed = freedBlocks;
        if (freed.kept[cls] != 0) {
            char* block = freed.blocks[cls][--freed.kept[cls]];
            ASAN_UNPOISON_MEMORY_REGION(block, kSmallestClass << cls);
            return block;
        }
    }
    return freshBlock(bytes, cls);
}

void freeBlock(char* block, std::size_t bytes) {
    const std::size_t cls = classOf(bytes);
    if (cls < kClasses) {
        FreedBlocks& freed = freedBlocks;
        if (freed.keeping && freed.kept[cls] < keptPerClass(cls)) {
            ASAN_POISON_MEMORY_REGION(block, kSmallestClass << cls);
            freed.blocks[cls][freed.kept[cls]++] = block;
            return;
        }
    }
    std::free(block);
}

// Room for the bytes plus the terminator; the bytes themselves are left to the caller. Inline in
// each function that makes a string: made for nearly every name and text an import reads.
[[gnu::always_inline]] inline char* allocateRoom(std::size_t bytes) {
    if (bytes > kMaxBytes) return nullptr;
    char* block = newBlock(bytes);
    if (block == nullptr) return nullptr;
    char* units = block + kPrefix;
    setByteCount(units, bytes);
    return units;
}

// Copies a string of at most 32 bytes with two fixed-size copies that may overlap: most names are
// that short, and a call to copy a variable count costs more than the copy itself.
[[gnu::always_inline]] inline void copyShort(char* to, const char* from, std::size_t bytes) {
    auto copyEnds = [&]<std::size_t N>() {
        char head[N], tail[N];
        std::memcpy(head, from, N);
        std::memcpy(tail, from + bytes - N, N);
        std::memcpy(to, head, N);
        std::memcpy(to + bytes - N, tail, N);
    };
    if (bytes >= 16) {
        copyEnds.operator()<16>();
    } else if (bytes >= 8) {
        copyEnds.operator()<8>();
    } else if (bytes >= 4) {
        copyEnds.operator()<4>();
    } else if (bytes >= 2) {
        copyEnds.operator()<2>();
    } else if (bytes == 1) {
        *to = *from;
    }
}

[[gnu::always_inline]] inline BSTR allocate(const void* source, std::size_t bytes) {
    char* units = allocateRoom(bytes);
    if (units == nullptr) return nullptr;
    if (source != nullptr && bytes <= 32) {
        copyShort(units, static_cast<const char*>(source), bytes);
    } else if (source != nullptr) {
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
    // A failed shrink leaves the string where it was, still whole. The room given up was larger
    // than any size class: the block is made its new size's, class or not.
    void* block = std::realloc(prefixOf(text), blockBytes(bytes));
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
    if (s != nullptr) freeBlock(reinterpret_cast<char*>(prefixOf(s)), *prefixOf(s));
}

QD_API UINT SysStringLen(BSTR s) {
    return s == nullptr ? 0 : *prefixOf(s) / sizeof(OLECHAR);
}

QD_API UINT SysStringByteLen(BSTR s) {
    return s == nullptr ? 0 : *prefixOf(s);
}
