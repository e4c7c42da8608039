// A module's own operator new and delete, with the module's own new-handler (_set_new_handler).
// Include it in exactly one source file of the module, and link the module with a version script
// that exports only its named entries (local: *): the module's calls then bind to these operators,
// while the rest of the process keeps the standard ones and std::bad_alloc. The handler slot is the
// module's alone, unlike std::set_new_handler, which is process-wide here.
//
// An allocation that cannot be satisfied (or that the test point QD_FAIL_MODULE_ALLOC fails) calls
// the handler: it may throw, return nonzero to try again, or return zero to fail with
// std::bad_alloc (nullptr for the nothrow forms).
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

#include "qdplatform/qdextras.h"
#include "qdplatform/runtime.h"

namespace {

std::atomic<_PNH> qdModuleNewHandler{nullptr};

void* qdModuleAllocate(std::size_t size, std::size_t alignment, BOOL array) {
    if (size == 0) size = 1;
    for (;;) {
        void* p = qdShouldFail(QD_FAIL_MODULE_ALLOC) ? nullptr : qdProcessNew(size, alignment, array);
        if (p != nullptr) return p;
        _PNH handler = qdModuleNewHandler.load();
        if (handler == nullptr || handler(size) == 0) throw std::bad_alloc();
    }
}

void* qdModuleAllocateOrNull(std::size_t size, std::size_t alignment, BOOL array) noexcept {
    try {
        return qdModuleAllocate(size, alignment, array);
    } catch (...) {
        return nullptr;
    }
}

std::size_t qdAlignment(std::align_val_t alignment) {
    return static_cast<std::size_t>(alignment);
}

}  // namespace

extern "C" _PNH _set_new_handler(_PNH handler) {
    return qdModuleNewHandler.exchange(handler);
}

void* operator new(std::size_t size) {
    return qdModuleAllocate(size, 0, FALSE);
}
void* operator new[](std::size_t size) {
    return qdModuleAllocate(size, 0, TRUE);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return qdModuleAllocateOrNull(size, 0, FALSE);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return qdModuleAllocateOrNull(size, 0, TRUE);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return qdModuleAllocate(size, qdAlignment(alignment), FALSE);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return qdModuleAllocate(size, qdAlignment(alignment), TRUE);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return qdModuleAllocateOrNull(size, qdAlignment(alignment), FALSE);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return qdModuleAllocateOrNull(size, qdAlignment(alignment), TRUE);
}

void operator delete(void* p) noexcept {
    qdProcessDelete(p, 0, FALSE);
}
void operator delete[](void* p) noexcept {
    qdProcessDelete(p, 0, TRUE);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    qdProcessDelete(p, 0, FALSE);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    qdProcessDelete(p, 0, TRUE);
}
void operator delete(void* p, std::size_t) noexcept {
    qdProcessDelete(p, 0, FALSE);
}
void operator delete[](void* p, std::size_t) noexcept {
    qdProcessDelete(p, 0, TRUE);
}
void operator delete(void* p, std::align_val_t alignment) noexcept {
    qdProcessDelete(p, qdAlignment(alignment), FALSE);
}
void operator delete[](void* p, std::align_val_t alignment) noexcept {
    qdProcessDelete(p, qdAlignment(alignment), TRUE);
}
void operator delete(void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    qdProcessDelete(p, qdAlignment(alignment), FALSE);
}
void operator delete[](void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    qdProcessDelete(p, qdAlignment(alignment), TRUE);
}
void operator delete(void* p, std::size_t, std::align_val_t alignment) noexcept {
    qdProcessDelete(p, qdAlignment(alignment), FALSE);
}
void operator delete[](void* p, std::size_t, std::align_val_t alignment) noexcept {
    qdProcessDelete(p, qdAlignment(alignment), TRUE);
}
