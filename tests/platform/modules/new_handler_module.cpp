// A module with its own operator new and new-handler. The test chooses the handler and asks the
// module to allocate in each form; the module reports how the allocation ended.
#include "qdplatform/module_new.h"
#include "qdplatform/windows.h"

#include <memory>

namespace {

int g_handlerCalls = 0;

// By the _PNH convention a nonzero return asks operator new to try again and zero lets it fail.
// This handler returns neither: its int exception leaves through operator new and reaches the
// catch in TestAllocate.
int throwResultCode(std::size_t) {
    ++g_handlerCalls;
    throw 3;
}
int giveUp(std::size_t) {
    ++g_handlerCalls;
    return 0;
}
int tryAgain(std::size_t) {
    ++g_handlerCalls;
    return 1;
}

// Keeps the compiler from leaving out allocations whose blocks are not used.
void* volatile g_kept = nullptr;

// Passes the pointer through, so the call fits inside a delete expression while the volatile store
// stays a side effect.
template <class T>
T* kept(T* p) {
    g_kept = p;
    return p;
}

// 64 exceeds the usual default new alignment, so new-expressions for this type choose the
// overloads that take std::align_val_t.
struct alignas(64) Aligned {
    char bytes[64];
};

}  // namespace

// These values index the handlers array in TestSetHandler, so the two orders must agree.
enum : int { kHandlerNone, kHandlerThrows, kHandlerGivesUp, kHandlerRetries };
enum : int { kScalar, kArray, kNothrow, kNothrowArray, kAligned, kAlignedArray, kAlignedNothrow, kHuge };
enum : int { kAllocated = 0, kNull = 1, kBadAlloc = 2, kResultCode3 = 3 };

// The index must be 0 to 3, as it is not checked. Returns the index of the handler replaced, or -1
// for one not in the table: after a call with 1, a call with 2 returns 1. The call count restarts
// at zero.
extern "C" int TestSetHandler(int which) {
    _PNH handlers[] = {nullptr, throwResultCode, giveUp, tryAgain};
    _PNH previous = _set_new_handler(handlers[which]);
    g_handlerCalls = 0;
    for (int i = 0; i < 4; ++i) {
        if (handlers[i] == previous) return i;
    }
    return -1;
}

extern "C" int TestHandlerCalls() {
    return g_handlerCalls;
}

extern "C" int TestAllocate(int form) {
    try {
        switch (form) {
            case kScalar:
                delete kept(new int(1));
                return kAllocated;
            case kArray:
                delete[] kept(new int[4]);
                return kAllocated;
            case kNothrow: {
                int* p = kept(new (std::nothrow) int(1));
                delete p;
                return p != nullptr ? kAllocated : kNull;
            }
            case kNothrowArray: {
                int* p = kept(new (std::nothrow) int[4]);
                delete[] p;
                return p != nullptr ? kAllocated : kNull;
            }
            case kAligned: {
                auto p = std::unique_ptr<Aligned>(kept(new Aligned));
                return reinterpret_cast<ULONG_PTR>(p.get()) % 64 == 0 ? kAllocated : -1;
            }
            case kAlignedArray:
                delete[] kept(new Aligned[3]);
                return kAllocated;
            case kAlignedNothrow: {
                Aligned* p = kept(new (std::nothrow) Aligned);
                delete p;
                return p != nullptr ? kAllocated : kNull;
            }
            case kHuge: {
                // More than any allocator gives, without touching memory.
                volatile std::size_t huge = ~std::size_t{0} / 4;
                // Because the size is read from a volatile, the compiler cannot judge the request
                // beforehand. With a 64-bit size_t it is 2^62 - 1 bytes.
                delete[] kept(new char[huge]);
                return kAllocated;
            }
            default:
                return -1;
        }
    } catch (const std::bad_alloc&) {
        return kBadAlloc;
    } catch (int code) {
        // Only the 3 thrown by throwResultCode counts as the expected result; another int gives
        // -1.
        return code == 3 ? kResultCode3 : -1;
    }
}
