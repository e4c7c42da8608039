// The compiler's COM support: _com_error, the raise helper, the smart interface pointer
// _com_ptr_t, and the owning wrappers _bstr_t and _variant_t. Failures raise _com_error; the
// only failure that does not raise is a query answered with E_NOINTERFACE, which gives a null
// pointer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "qdplatform/com.h"

// Not a std::exception: code that catches std::exception must not swallow COM failures. The
// type's identity lives in the platform library, so every module catches the same type.
class __attribute__((visibility("default"))) _com_error {
  public:
    explicit _com_error(HRESULT hr) noexcept : hr_(hr) {}
    _com_error(const _com_error&) noexcept = default;
    _com_error& operator=(const _com_error&) noexcept = default;
    virtual ~_com_error();

    HRESULT Error() const noexcept { return hr_; }

  private:
    HRESULT hr_;
};

// Raises _com_error(hr).
QD_API __attribute__((noreturn)) void _com_issue_error(HRESULT hr);

class _variant_t;

// Owns one BSTR. Never hands out a null string pointer: an empty value reads as u"".
class _bstr_t {
  public:
    _bstr_t() noexcept = default;
    _bstr_t(std::nullptr_t) noexcept {}
    _bstr_t(const OLECHAR* s) : s_(allocate(s, s == nullptr ? 0 : std::char_traits<char16_t>::length(s))) {}
    _bstr_t(std::u16string_view s) : s_(allocate(s.data(), s.size())) {}
    _bstr_t(const std::u16string& s) : s_(allocate(s.data(), s.size())) {}
    // Takes s over (copy false) or copies it (copy true).
    _bstr_t(BSTR s, bool copy) : s_(copy ? allocate(s, SysStringLen(s)) : s) {}
    _bstr_t(const _bstr_t& other) : s_(allocate(other.s_, other.length())) {}
    _bstr_t(_bstr_t&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
    // The variant's value as text (VariantChangeType to VT_BSTR); raises on failure.
    _bstr_t(const _variant_t& v);
    ~_bstr_t() { SysFreeString(s_); }

    _bstr_t& operator=(_bstr_t other) noexcept {
        std::swap(s_, other.s_);
        return *this;
    }
    _bstr_t& operator=(const OLECHAR* s) { return *this = _bstr_t(s); }

    // Units, embedded NULs included.
    unsigned int length() const noexcept { return SysStringLen(s_); }
    operator const OLECHAR*() const noexcept { return s_ == nullptr ? u"" : s_; }
    std::u16string_view view() const noexcept { return {static_cast<const OLECHAR*>(*this), length()}; }
    bool operator!() const noexcept { return length() == 0; }
    explicit operator bool() const noexcept { return length() != 0; }

    // The BSTR itself (null when empty), for calls that take one.
    BSTR GetBSTR() const noexcept { return s_; }
    // Frees the value and gives the slot to a call that writes a BSTR.
    BSTR* GetAddress() noexcept {
        SysFreeString(s_);
        s_ = nullptr;
        return &s_;
    }
    void Attach(BSTR s) noexcept {
        SysFreeString(s_);
        s_ = s;
    }
    BSTR Detach() noexcept { return std::exchange(s_, nullptr); }
    // A new BSTR for the caller to own.
    BSTR copy() const { return allocate(s_, length()); }

    _bstr_t& operator+=(const _bstr_t& other) {
        std::u16string joined(view());
        joined += other.view();
        return *this = _bstr_t(joined);
    }
    friend _bstr_t operator+(const _bstr_t& a, const _bstr_t& b) {
        _bstr_t sum(a);
        sum += b;
        return sum;
    }
    friend bool operator==(const _bstr_t& a, const _bstr_t& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const _bstr_t& a, const OLECHAR* b) noexcept {
        return a.view() == std::u16string_view(b == nullptr ? u"" : b);
    }
    friend bool operator<(const _bstr_t& a, const _bstr_t& b) noexcept { return a.view() < b.view(); }

  private:
    // A null source of zero length stays the null (empty) BSTR.
    static BSTR allocate(const OLECHAR* s, std::size_t units) {
        if (s == nullptr && units == 0) return nullptr;
        BSTR result = SysAllocStringLen(s, static_cast<UINT>(units));
        if (result == nullptr) _com_issue_error(E_OUTOFMEMORY);
        return result;
    }

    BSTR s_ = nullptr;
};

// Owns one VARIANT: releases it, copies it deeply, and converts it on demand (raising on failure).
class _variant_t : public tagVARIANT {
  public:
    _variant_t() noexcept { VariantInit(this); }
    _variant_t(const VARIANT& v) {
        VariantInit(this);
        check(VariantCopy(this, &v));
    }
    // Takes v over (copy false, v is left VT_EMPTY) or copies it.
    _variant_t(VARIANT* v, bool copy) {
        VariantInit(this);
        if (v == nullptr) _com_issue_error(E_POINTER);
        if (copy) {
            check(VariantCopy(this, v));
        } else {
            *static_cast<VARIANT*>(this) = *v;
            VariantInit(v);
        }
    }
    _variant_t(const _variant_t& other) : _variant_t(static_cast<const VARIANT&>(other)) {}
    _variant_t(_variant_t&& other) noexcept {
        *static_cast<VARIANT*>(this) = other;
        VariantInit(&other);
    }
    // A SHORT is VT_I2, or VT_BOOL when asked for.
    _variant_t(SHORT v, VARTYPE vt = VT_I2) {
        init(vt == VT_BOOL ? VT_BOOL : VT_I2);
        if (vt == VT_BOOL)
            boolVal = v != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        else
            iVal = v;
    }
    // A LONG is VT_I4, or VT_ERROR when asked for.
    _variant_t(LONG v, VARTYPE vt = VT_I4) {
        init(vt == VT_ERROR ? VT_ERROR : VT_I4);
        lVal = v;
    }
    _variant_t(FLOAT v) {
        init(VT_R4);
        fltVal = v;
    }
    _variant_t(DOUBLE v) {
        init(VT_R8);
        dblVal = v;
    }
    _variant_t(bool v) {
        init(VT_BOOL);
        boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    }
    _variant_t(BYTE v) {
        init(VT_UI1);
        bVal = v;
    }
    _variant_t(CHAR v) {
        init(VT_I1);
        cVal = v;
    }
    _variant_t(USHORT v) {
        init(VT_UI2);
        uiVal = v;
    }
    _variant_t(ULONG v) {
        init(VT_UI4);
        ulVal = v;
    }
    _variant_t(LONGLONG v) {
        init(VT_I8);
        llVal = v;
    }
    _variant_t(ULONGLONG v) {
        init(VT_UI8);
        ullVal = v;
    }
    _variant_t(const _bstr_t& s) {
        init(VT_BSTR);
        bstrVal = s.copy();
    }
    _variant_t(const OLECHAR* s) : _variant_t(_bstr_t(s)) {}
    _variant_t(IDispatch* p, bool addRef = true) noexcept {
        init(VT_DISPATCH);
        pdispVal = p;
        if (p != nullptr && addRef) p->AddRef();
    }
    _variant_t(IUnknown* p, bool addRef = true) noexcept {
        init(VT_UNKNOWN);
        punkVal = p;
        if (p != nullptr && addRef) p->AddRef();
    }
    ~_variant_t() { VariantClear(this); }

    _variant_t& operator=(_variant_t other) noexcept {
        std::swap(*static_cast<VARIANT*>(this), static_cast<VARIANT&>(other));
        return *this;
    }

    // Conversions: the value changed to the type asked for, or _com_error.
    operator SHORT() const { return as(VT_I2).iVal; }
    operator LONG() const { return as(VT_I4).lVal; }
    operator FLOAT() const { return as(VT_R4).fltVal; }
    operator DOUBLE() const { return as(VT_R8).dblVal; }
    operator bool() const { return as(VT_BOOL).boolVal != VARIANT_FALSE; }
    operator BYTE() const { return as(VT_UI1).bVal; }
    operator USHORT() const { return as(VT_UI2).uiVal; }
    operator ULONG() const { return as(VT_UI4).ulVal; }
    operator _bstr_t() const { return _bstr_t(*this); }
    // Changes the type of this variant, or of a copy of src into this one.
    void ChangeType(VARTYPE vt, const _variant_t* src = nullptr) {
        const VARIANT* from = src == nullptr ? static_cast<const VARIANT*>(this) : src;
        check(VariantChangeType(this, from, 0, vt));
    }
    void Clear() { check(VariantClear(this)); }
    void Attach(VARIANT& v) {
        Clear();
        *static_cast<VARIANT*>(this) = v;
        VariantInit(&v);
    }
    VARIANT Detach() noexcept {
        VARIANT v = *this;
        VariantInit(this);
        return v;
    }
    VARIANT& GetVARIANT() noexcept { return *this; }
    // Clears the value and gives the variant to a call that writes one.
    VARIANT* GetAddress() {
        Clear();
        return this;
    }

  private:
    static void check(HRESULT hr) {
        if (FAILED(hr)) _com_issue_error(hr);
    }
    void init(VARTYPE vt) noexcept {
        VariantInit(this);
        this->vt = vt;
    }
    _variant_t as(VARTYPE vt) const {
        if (this->vt == vt) return *this;
        _variant_t result;
        check(VariantChangeType(&result, this, 0, vt));
        return result;
    }
};
static_assert(sizeof(_variant_t) == sizeof(VARIANT));

inline _bstr_t::_bstr_t(const _variant_t& v) {
    if (v.vt == VT_BSTR) {
        s_ = allocate(v.bstrVal, SysStringLen(v.bstrVal));
        return;
    }
    VARIANT text;
    VariantInit(&text);
    HRESULT hr = VariantChangeType(&text, &v, 0, VT_BSTR);
    if (FAILED(hr)) _com_issue_error(hr);
    s_ = text.bstrVal;
}

// A reference-counted interface pointer. Taking a pointer of another interface type queries for
// T: E_NOINTERFACE gives null, any other failure raises. Using a null pointer raises E_POINTER.
template <class T>
class _com_ptr_t {
  public:
    using Interface = T;

    static const IID& GetIID() { return qd_uuidof<T>(); }

    _com_ptr_t() noexcept = default;
    _com_ptr_t(std::nullptr_t) noexcept {}
    _com_ptr_t(T* p) noexcept : p_(p) {
        if (p_ != nullptr) p_->AddRef();
    }
    // Takes p over without AddRef (addRef false), or shares it.
    _com_ptr_t(T* p, bool addRef) noexcept : p_(p) {
        if (p_ != nullptr && addRef) p_->AddRef();
    }
    _com_ptr_t(const _com_ptr_t& other) noexcept : _com_ptr_t(other.p_) {}
    _com_ptr_t(_com_ptr_t&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class Q>
    _com_ptr_t(Q* p) {
        queryFrom(p);
    }
    template <class Q>
    _com_ptr_t(const _com_ptr_t<Q>& other) {
        queryFrom(other.GetInterfacePtr());
    }
    // The object a VT_UNKNOWN or VT_DISPATCH variant holds, queried for T.
    _com_ptr_t(const _variant_t& v) {
        if (v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) {
            queryFrom(v.punkVal);
        } else {
            _variant_t unknown;
            HRESULT hr = VariantChangeType(&unknown, &v, 0, VT_UNKNOWN);
            if (FAILED(hr)) _com_issue_error(hr);
            queryFrom(unknown.punkVal);
        }
    }
    ~_com_ptr_t() { reset(); }

    _com_ptr_t& operator=(_com_ptr_t other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    _com_ptr_t& operator=(T* p) noexcept { return *this = _com_ptr_t(p); }
    template <class Q>
    _com_ptr_t& operator=(Q* p) {
        return *this = _com_ptr_t(p);
    }
    template <class Q>
    _com_ptr_t& operator=(const _com_ptr_t<Q>& other) {
        return *this = _com_ptr_t(other);
    }
    _com_ptr_t& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    T* operator->() const {
        if (p_ == nullptr) _com_issue_error(E_POINTER);
        return p_;
    }
    T& operator*() const {
        if (p_ == nullptr) _com_issue_error(E_POINTER);
        return *p_;
    }
    operator T*() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool operator!() const noexcept { return p_ == nullptr; }
    // Releases the pointer and gives the slot to a call that writes one.
    T** operator&() noexcept {
        reset();
        return &p_;
    }

    T* GetInterfacePtr() const noexcept { return p_; }
    T*& GetInterfacePtr() noexcept { return p_; }
    void Attach(T* p) noexcept {
        reset();
        p_ = p;
    }
    void Attach(T* p, bool addRef) noexcept {
        reset();
        p_ = p;
        if (p_ != nullptr && addRef) p_->AddRef();
    }
    T* Detach() noexcept { return std::exchange(p_, nullptr); }
    void AddRef() {
        if (p_ == nullptr) _com_issue_error(E_POINTER);
        p_->AddRef();
    }
    void Release() {
        if (p_ == nullptr) _com_issue_error(E_POINTER);
        std::exchange(p_, nullptr)->Release();
    }

    template <class Q>
    HRESULT QueryInterface(const IID& iid, Q*& out) const {
        out = nullptr;
        if (p_ == nullptr) return E_POINTER;
        return p_->QueryInterface(iid, reinterpret_cast<void**>(&out));
    }

    // Creates an instance of a class and holds its T (failures are returned, not raised).
    HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
        reset();
        return CoCreateInstance(clsid, outer, context, GetIID(), reinterpret_cast<void**>(&p_));
    }
    HRESULT CreateInstance(LPCOLESTR progId, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
        if (progId == nullptr) return E_INVALIDARG;
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(progId, &clsid);
        if (FAILED(hr)) return hr;
        return CreateInstance(clsid, outer, context);
    }

    // Two pointers are equal when they reach the same object (the same IUnknown).
    template <class Q>
    bool operator==(Q* other) const {
        IUnknown* mine = p_;
        IUnknown* theirs = other;
        if (mine == theirs) return true;
        if (mine == nullptr || theirs == nullptr) return false;
        return identity(mine) == identity(theirs);
    }
    template <class Q>
    bool operator==(const _com_ptr_t<Q>& other) const {
        return *this == other.GetInterfacePtr();
    }
    bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }

  private:
    void reset() noexcept {
        if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
    }
    template <class Q>
    void queryFrom(Q* p) {
        if (p == nullptr) return;
        HRESULT hr = p->QueryInterface(GetIID(), reinterpret_cast<void**>(&p_));
        if (FAILED(hr)) {
            p_ = nullptr;
            if (hr != E_NOINTERFACE) _com_issue_error(hr);
        }
    }
    // The object's IUnknown, compared by address only (the reference is given back at once).
    static IUnknown* identity(IUnknown* p) {
        IUnknown* unknown = nullptr;
        if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) return p;
        unknown->Release();
        return unknown;
    }

    T* p_ = nullptr;
};

// QD_SMARTPTR_TYPEDEF(IXMLDOMNode) declares IXMLDOMNodePtr.
#define QD_SMARTPTR_TYPEDEF(Interface) using Interface##Ptr = _com_ptr_t<Interface>

QD_SMARTPTR_TYPEDEF(IUnknown);
QD_SMARTPTR_TYPEDEF(IDispatch);
QD_SMARTPTR_TYPEDEF(IClassFactory);
