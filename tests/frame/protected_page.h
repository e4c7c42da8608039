// One page of memory with the protection a test needs: unreadable, read-only or writable.
#pragma once

#include <cstring>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

class ProtectedPage {
  public:
    // The page is filled with `fill` before the protection is applied.
    ProtectedPage(int protection, unsigned char fill)
        : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        data_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data_ == MAP_FAILED) throw std::runtime_error("mmap failed");
        std::memset(data_, fill, size_);
        if (mprotect(data_, size_, protection) != 0) throw std::runtime_error("mprotect failed");
    }
    ~ProtectedPage() { munmap(data_, size_); }
    ProtectedPage(const ProtectedPage&) = delete;
    ProtectedPage& operator=(const ProtectedPage&) = delete;

    template <class T>
    T* as() const {
        return static_cast<T*>(data_);
    }
    std::size_t size() const { return size_; }
    // Whether every byte still holds `fill` (for pages that can be read).
    bool allBytesAre(unsigned char fill) const {
        const auto* bytes = static_cast<const unsigned char*>(data_);
        for (std::size_t i = 0; i < size_; ++i)
            if (bytes[i] != fill) return false;
        return true;
    }

  private:
    std::size_t size_;
    void* data_;
};
