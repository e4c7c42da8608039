// The process's allocation operators, reached from modules that define their own: the module's
// operators add the module's new-handler, the memory itself stays with the process's allocator so
// that blocks can pass between a module and the rest of the process (and a checking allocator sees
// new paired with delete).
#include <new>

#include "qdplatform/qdextras.h"

QD_API void* qdProcessNew(SIZE_T size, SIZE_T alignment, BOOL array) {
    if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        std::align_val_t align{alignment};
        return array ? ::operator new[](size, align, std::nothrow)
                     : ::operator new(size, align, std::nothrow);
    }
    return array ? ::operator new[](size, std::nothrow) : ::operator new(size, std::nothrow);
}

QD_API void qdProcessDelete(void* p, SIZE_T alignment, BOOL array) {
    if (p == nullptr) return;
    if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        std::align_val_t align{alignment};
        if (array) {
            ::operator delete[](p, align);
        } else {
            ::operator delete(p, align);
        }
        return;
    }
    if (array) {
        ::operator delete[](p);
    } else {
        ::operator delete(p);
    }
}
