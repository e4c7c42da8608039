// Creating documents: directly, and through the platform's class table.
#include "qdplatform/qdextras.h"
#include "dom/dom_document.h"

QD_API HRESULT qdCreateDomDocument(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    qd::dom::Document* document = qd::dom::Document::create();
    if (!document) return E_OUTOFMEMORY;
    HRESULT hr = document->QueryInterface(riid, ppv);
    document->Release();
    return hr;
}

namespace {

// The class table is made on first use, so registering from a static initialiser is safe.
const bool registered =
    SUCCEEDED(qdRegisterClass(u"Msxml2.DOMDocument", CLSID_DOMDocument, qdCreateDomDocument));

}  // namespace
