// A base for the platform's COM objects: a thread-safe reference count, QueryInterface over a
// fixed list of interfaces, and the IDispatch members (late binding is not offered: E_NOTIMPL).
//
//   class Element final : public qd::ComObject<IXMLDOMElement, IXMLDOMNode> { ... };
//
// answers IXMLDOMElement, IXMLDOMNode, IDispatch and IUnknown with the one IXMLDOMElement pointer,
// so every interface of the object shares one IUnknown. Objects start with one reference, held by
// whoever made them; the last Release calls finalRelease, which deletes the object unless a
// derived class decides otherwise. Objects of a structure that one thread at a time uses (a DOM
// tree's node lists, made by the thousand) count plainly: qd::SingleThreadComObject.
#pragma once

#include <atomic>
#include <type_traits>

#include "qdplatform/com.h"

namespace qd {

template <class I, bool = std::is_base_of_v<IDispatch, I>>
class DispatchStubs : public I {};

template <class I>
class DispatchStubs<I, true> : public I {
  public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count != nullptr) *count = 0;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
};

// How an object counts its references.
class AtomicCount {
  public:
    ULONG up() noexcept { return n_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG down() noexcept { return n_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    ULONG get() const noexcept { return n_.load(); }

  private:
    std::atomic<ULONG> n_{1};
};

class PlainCount {
  public:
    ULONG up() noexcept { return ++n_; }
    ULONG down() noexcept { return --n_; }
    ULONG get() const noexcept { return n_; }

  private:
    ULONG n_ = 1;
};

// I: the most derived interface, the one the object's vtable implements. Also: the interfaces I
// derives from that the object answers besides I, IUnknown and (when I is one) IDispatch.
template <class Count, class I, class... Also>
class CountedComObject : public DispatchStubs<I> {
    static_assert((std::is_base_of_v<Also, I> && ...), "every interface answered must be a base of I");

  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (answers(riid)) {
            *ppv = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return queryOther(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.up(); }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = refs_.down();
        if (left == 0) finalRelease();
        return left;
    }

    I* asInterface() noexcept { return this; }
    ULONG references() const noexcept { return refs_.get(); }

  protected:
    CountedComObject() = default;
    CountedComObject(const CountedComObject&) = delete;
    CountedComObject& operator=(const CountedComObject&) = delete;
    virtual ~CountedComObject() = default;

    // Interfaces the object answers from another pointer (a tear-off, an inner object). Must set
    // *ppv and AddRef on success; the default answers E_NOINTERFACE with *ppv null.
    virtual HRESULT queryOther(REFIID, void** ppv) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    virtual void finalRelease() { delete this; }

  private:
    static bool answers(REFIID riid) {
        if (riid == IID_IUnknown || riid == qd_uuidof<I>()) return true;
        if constexpr (std::is_base_of_v<IDispatch, I>) {
            if (riid == IID_IDispatch) return true;
        }
        return ((riid == qd_uuidof<Also>()) || ...);
    }

    Count refs_;
};

template <class I, class... Also>
using ComObject = CountedComObject<AtomicCount, I, Also...>;
template <class I, class... Also>
using SingleThreadComObject = CountedComObject<PlainCount, I, Also...>;

}  // namespace qd
