// The class table: ProgID and CLSID to a factory function. CLSIDFromProgID and CoCreateInstance
// look classes up here; every class is an in-process server.
#include <mutex>
#include <string>
#include <vector>

#include "com/apartment.h"
#include "qdplatform/qdextras.h"

namespace {

using Factory = HRESULT (*)(REFIID riid, void** ppv);

// qdRegisterClass keeps both progId (compared without ASCII case) and clsid unique in the table,
// so a lookup by either key finds at most one entry.
struct ClassEntry {
    std::u16string progId;
    CLSID clsid;
    Factory create;
};

// lock guards entries and is held for the whole of a scan or change.
struct ClassTable {
    std::mutex lock;
    std::vector<ClassEntry> entries;
};

// Made on first use, so that static initialisers of any module may register classes.
ClassTable& table() {
    static ClassTable instance;
    return instance;
}

// Adding 32 turns 'A' (65) into 'a' (97). Units outside A to Z pass unchanged, so non-ASCII
// letters must match exactly.
char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool sameProgId(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

}  // namespace

QD_API HRESULT qdRegisterClass(LPCOLESTR progId, REFCLSID clsid, HRESULT (*create)(REFIID, void**)) {
    if (progId == nullptr || progId[0] == 0 || create == nullptr) return E_INVALIDARG;
    ClassTable& classes = table();
    std::lock_guard guard(classes.lock);
    // Erasing matches on either key before the push makes a repeated registration replace the old
    // one. One call can drop two entries: one sharing the CLSID and another sharing the ProgID.
    std::erase_if(classes.entries,
                  [&](const ClassEntry& e) { return e.clsid == clsid || sameProgId(e.progId, progId); });
    classes.entries.push_back({progId, clsid, create});
    return S_OK;
}

QD_API HRESULT qdUnregisterClass(REFCLSID clsid) {
    ClassTable& classes = table();
    std::lock_guard guard(classes.lock);
    // S_FALSE still passes SUCCEEDED, so removing an unknown class is not an error.
    return std::erase_if(classes.entries, [&](const ClassEntry& e) { return e.clsid == clsid; }) != 0
               ? S_OK
               : S_FALSE;
}

QD_API HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
    *clsid = IID_NULL;
    if (qdShouldFail(QD_FAIL_CLSID_FROM_PROGID)) return CO_E_CLASSSTRING;
    ClassTable& classes = table();
    std::lock_guard guard(classes.lock);
    for (const ClassEntry& e : classes.entries) {
        if (sameProgId(e.progId, progId)) {
            *clsid = e.clsid;
            return S_OK;
        }
    }
    return CO_E_CLASSSTRING;
}

QD_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!qd::hasApartment()) return CO_E_NOTINITIALIZED;
    if ((clsContext & CLSCTX_ALL) == 0) return E_INVALIDARG;
    if (qdShouldFail(QD_FAIL_CO_CREATE_INSTANCE)) return E_OUTOFMEMORY;
    // The factory pointer is copied out under the lock and called after the inner scope ends, so a
    // factory may itself create or register classes without deadlocking on the non-recursive
    // mutex.
    Factory create = nullptr;
    {
        ClassTable& classes = table();
        std::lock_guard guard(classes.lock);
        for (const ClassEntry& e : classes.entries) {
            if (e.clsid == clsid) create = e.create;
        }
    }
    // Only in-process servers exist here: a context without them finds no class.
    if (create == nullptr || (clsContext & CLSCTX_INPROC) == 0) return REGDB_E_CLASSNOTREG;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    HRESULT hr = create(riid, ppv);
    // A failed factory may have left something in *ppv; the caller gets null with any failure
    // code.
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

// Objects here are always running.
QD_API HRESULT OleRun(IUnknown* unknown) {
    return unknown == nullptr ? E_INVALIDARG : S_OK;
}
