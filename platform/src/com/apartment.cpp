// Apartments: each thread counts its initialisations and keeps the kind the first one chose.
#include "com/apartment.h"

#include "qdplatform/qdextras.h"

namespace {

struct Apartment {
    LONG count = 0;
    QdApartment kind = QD_APARTMENT_NONE;
};

// Returned by reference so that callers change the thread's own record; no lock is needed, since
// each thread gets its own.
Apartment& current() {
    thread_local Apartment apartment;
    return apartment;
}

}  // namespace

namespace qd {

bool hasApartment() {
    return current().count > 0;
}

}  // namespace qd

QD_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
    if (reserved != nullptr) return E_INVALIDARG;
    constexpr DWORD kKnown = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;
    if (coInit & ~kKnown) return E_INVALIDARG;
    // Without the apartment-threaded bit, as with flags of 0, the kind is MTA.
    QdApartment kind = (coInit & COINIT_APARTMENTTHREADED) ? QD_APARTMENT_STA : QD_APARTMENT_MTA;
    Apartment& apartment = current();
    if (apartment.count == 0) {
        apartment.count = 1;
        apartment.kind = kind;
        return S_OK;
    }
    // The count stays unchanged, so a refused call must not be paired with CoUninitialize.
    if (apartment.kind != kind) return RPC_E_CHANGED_MODE;
    ++apartment.count;
    // Still a success: this call needs its own CoUninitialize.
    return S_FALSE;
}

QD_API HRESULT CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

QD_API void CoUninitialize() {
    Apartment& apartment = current();
    if (apartment.count == 0) return;
    // The last balancing call clears the kind, so the thread may then choose the other one.
    if (--apartment.count == 0) apartment.kind = QD_APARTMENT_NONE;
}

QD_API LONG qdComInitCount() {
    return current().count;
}

QD_API QdApartment qdComApartment() {
    return current().kind;
}
