// COM and OLE Automation: apartments, class lookup, IUnknown, BSTR, VARIANT, SAFEARRAY.
#pragma once

#include "qdplatform/types.h"

using BSTR = OLECHAR*;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DISPID = LONG;
using SCODE = LONG;
#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

// VariantChangeType flags. VARIANT_ALPHABOOL turns booleans into "True"/"False" rather than "-1"/"0".
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

// Class contexts and apartment kinds.
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL 0x17
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~IUnknown() = default;
};

struct ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;

// Late binding is not offered: the four IDispatch members answer E_NOTIMPL.
struct IDispatch : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                                    DISPID* ids) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                             struct tagVARIANT* result, EXCEPINFO* excep, UINT* argErr) = 0;

protected:
    ~IDispatch() = default;
};

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
static_assert(sizeof(SAFEARRAYBOUND) == 8);

// SAFEARRAY features: what the elements are, so that destroying the array releases them.
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

// The bounds are stored last dimension first: rgsabound[0] is the rightmost dimension given at
// creation, the one SafeArrayRedim changes. Elements lie with the first index running fastest.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
};
static_assert(sizeof(SAFEARRAY) == 32);
static_assert(offsetof(SAFEARRAY, pvData) == 16);

typedef struct tagVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        BYTE bVal;
        CHAR cVal;
        SHORT iVal;
        USHORT uiVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        void* byref;
    };
} VARIANT;
static_assert(sizeof(VARIANT) == 16);
static_assert(offsetof(VARIANT, lVal) == 8);
using VARIANTARG = VARIANT;

// Interface identifiers.
extern "C" const IID IID_NULL;
extern "C" const IID IID_IUnknown;
extern "C" const IID IID_IDispatch;
extern "C" const IID IID_IClassFactory;

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Apartments and objects. Apartments are per thread; CoCreateInstance needs one on the calling
// thread. Classes are in-process only and never aggregate; the class table is filled with
// qdRegisterClass (qdextras.h).
QD_API HRESULT CoInitialize(LPVOID reserved);
QD_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
QD_API void CoUninitialize();
QD_API HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
QD_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, LPVOID* ppv);
QD_API HRESULT OleRun(IUnknown* unknown);

// BSTR: a 32-bit byte length before the units, a NUL unit after them. A null BSTR is the empty string.
QD_API BSTR SysAllocString(const OLECHAR* s);
QD_API BSTR SysAllocStringLen(const OLECHAR* s, UINT units);
QD_API BSTR SysAllocStringByteLen(LPCSTR s, UINT bytes);
QD_API void SysFreeString(BSTR s);
QD_API UINT SysStringLen(BSTR s);
QD_API UINT SysStringByteLen(BSTR s);

// VARIANT
QD_API void VariantInit(VARIANTARG* v);
QD_API HRESULT VariantClear(VARIANTARG* v);
QD_API HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src);
QD_API HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, USHORT flags, VARTYPE vt);

// SAFEARRAY (one-dimensional arrays of bytes are what the system uses).
QD_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
QD_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
QD_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
QD_API HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
QD_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
QD_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
QD_API HRESULT SafeArrayLock(SAFEARRAY* array);
QD_API HRESULT SafeArrayUnlock(SAFEARRAY* array);
QD_API HRESULT SafeArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* bound);
QD_API UINT SafeArrayGetDim(SAFEARRAY* array);
QD_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lower);
QD_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* upper);
QD_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
QD_API UINT SafeArrayGetElemsize(SAFEARRAY* array);

// The interface identifier of an interface type, as the compiler's COM support gives it: every
// interface header adds QD_INTERFACE_ID(Interface, IID_Interface) after declaring both.
template <class T>
struct QdInterfaceId;
#define QD_INTERFACE_ID(T, iid)                       \
    template <>                                       \
    struct QdInterfaceId<T> {                         \
        static const IID& get() { return iid; }       \
    };
template <class T>
inline const IID& qd_uuidof() {
    return QdInterfaceId<T>::get();
}
QD_INTERFACE_ID(IUnknown, IID_IUnknown)
QD_INTERFACE_ID(IDispatch, IID_IDispatch)
QD_INTERFACE_ID(IClassFactory, IID_IClassFactory)
