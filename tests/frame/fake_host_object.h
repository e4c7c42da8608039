// A host object that is not a DOM document: its QueryInterface answers as the test says.
#pragma once

#include "qdplatform/windows.h"

class FakeHostObject : public IUnknown {
  public:
    explicit FakeHostObject(HRESULT answer, bool giveNull = false) : answer_(answer), giveNull_(giveNull) {}
    virtual ~FakeHostObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        ++queries;
        *ppv = SUCCEEDED(answer_) && !giveNull_ ? static_cast<IUnknown*>(this) : nullptr;
        if (*ppv) AddRef();
        return answer_;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }

    int queries = 0;
    long references = 1;

  private:
    HRESULT answer_;
    bool giveNull_;
};
