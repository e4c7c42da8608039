// IsBadReadPtr / IsBadWritePtr from the kernel's view of the process's mappings: its query by
// address where the kernel has one, else its text table.
#include "kernel/mapping_table.h"
#include "qdplatform/kernel.h"

namespace {

bool accessible(std::uintptr_t begin, std::uintptr_t end, qd::MappingAccess access) {
    std::optional<bool> answer = qd::rangeMapped(begin, end, access, qd::MappingLookup::Query);
    if (!answer) answer = qd::rangeMapped(begin, end, access, qd::MappingLookup::Table);
    return answer.value_or(false);
}

BOOL probe(const void* p, UINT_PTR bytes, qd::MappingAccess access) {
    if (bytes == 0) return FALSE;
    if (p == nullptr) return TRUE;
    auto begin = reinterpret_cast<std::uintptr_t>(p);
    if (bytes > UINTPTR_MAX - begin) return TRUE;  // the range runs past the top of the address space
    return accessible(begin, begin + bytes, access) ? FALSE : TRUE;
}

}  // namespace

QD_API BOOL IsBadReadPtr(const void* p, UINT_PTR bytes) {
    return probe(p, bytes, qd::MappingAccess::Read);
}

QD_API BOOL IsBadWritePtr(LPVOID p, UINT_PTR bytes) {
    return probe(p, bytes, qd::MappingAccess::Write);
}
