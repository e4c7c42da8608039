/*
 * Checks how VariantChangeType, VariantClear and VariantCopy treat values, type tags and
 * ownership. The make functions build tagged sources, which the table tests convert row by row,
 * and integerOf widens the integer results so that one table can cover several target types. A
 * VARIANT owns the string or array it holds, so the tests clear those that do, while Counted shows
 * through its reference count what was taken and given back. Several failures are also checked for
 * leaving the destination as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qdplatform/com.h"

namespace {

// A dispatch object that counts its references and never deletes itself.
struct Counted final : IDispatch {
    // Starts at 1 for the test's own hold on the object, so a reference handed out shows as 2 and
    // its return as 1 again.
    ULONG refs = 1;
    bool answersDispatch = true;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        // Both interfaces get the same pointer, because IDispatch derives from IUnknown. By COM's
        // rule a successful query gives the caller a reference to release, hence the increment; a
        // refusal sets the output to null and leaves the count alone.
        if (riid == IID_IUnknown || (answersDispatch && riid == IID_IDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
            ++refs;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    // The type information and late-binding methods all refuse, so no value can be read from the
    // object through Invoke. Conversions to a number or to text are still expected to report a
    // type mismatch, not E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
};

VARIANT makeI1(CHAR v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I1;
    x.cVal = v;
    return x;
}
VARIANT makeUI1(BYTE v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_UI1;
    x.bVal = v;
    return x;
}
VARIANT makeI2(SHORT v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I2;
    x.iVal = v;
    return x;
}
VARIANT makeUI2(USHORT v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_UI2;
    x.uiVal = v;
    return x;
}
VARIANT makeI4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
VARIANT makeUI4(ULONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_UI4;
    x.ulVal = v;
    return x;
}
VARIANT makeR4(FLOAT v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_R4;
    x.fltVal = v;
    return x;
}
VARIANT makeR8(DOUBLE v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_R8;
    x.dblVal = v;
    return x;
}
// VARIANT_TRUE is -1, not 1, which is why a true BOOL gives -1 as I4 and overflows UI1 in the
// table below.
VARIANT makeBool(bool v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BOOL;
    x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return x;
}
VARIANT makeEmpty() {
    VARIANT x;
    VariantInit(&x);
    return x;
}
VARIANT makeNull() {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_NULL;
    return x;
}
// The returned VARIANT owns a newly allocated BSTR. Returning it by value copies only the pointer,
// so the text must be cleared once, through one holder.
VARIANT makeStr(const char16_t* s) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = SysAllocString(s);
    return x;
}

// Reads an integer result of any integer VARTYPE.
long long integerOf(const VARIANT& v) {
    // Widening from the member's own type keeps signs and large unsigned values: I1 -1 gives -1,
    // and UI4 0xFFFFFFFF gives 4294967295.
    switch (v.vt) {
        case VT_I1:
            return v.cVal;
        case VT_UI1:
            return v.bVal;
        case VT_I2:
            return v.iVal;
        case VT_UI2:
            return v.uiVal;
        case VT_I4:
            return v.lVal;
        case VT_UI4:
            return v.ulVal;
        case VT_BOOL:
            return v.boolVal;
        default:
            // No row expects this number, so a result with an unlisted tag fails the comparison
            // instead of passing as 0.
            return -999999;
    }
}

// value is compared only when hr is S_OK; rows that expect a failure carry 0 there as filler.
struct IntCase {
    const char* name;
    VARIANT src;
    VARTYPE to;
    HRESULT hr;
    long long value;
};

TEST(VariantChangeType, NumbersToIntegers) {
    // Reals round to the nearest integer, ties to the even one, and the range is checked after
    // rounding. So 2147483647.5 becomes 2147483648 and overflows I4, while -2147483648.5 becomes
    // -2147483648 and fits. For UI1, -0.5 becomes 0 and passes, but -0.6 becomes -1 and fails.
    // Text that is a number but too large, such as 1e400, overflows, while 12px is a type
    // mismatch.
    IntCase cases[] = {
        {"2.5 to I4 ties to even", makeR8(2.5), VT_I4, S_OK, 2},
        {"3.5 to I4 ties to even", makeR8(3.5), VT_I4, S_OK, 4},
        {"-2.5 to I4 ties to even", makeR8(-2.5), VT_I4, S_OK, -2},
        {"-3.5 to I4", makeR8(-3.5), VT_I4, S_OK, -4},
        {"2.4999 to I4", makeR8(2.4999), VT_I4, S_OK, 2},
        {"R4 0.5 to I4", makeR4(0.5f), VT_I4, S_OK, 0},
        {"R4 1.5 to UI1", makeR4(1.5f), VT_UI1, S_OK, 2},
        {"R8 2147483647.4 to I4", makeR8(2147483647.4), VT_I4, S_OK, 2147483647},
        {"R8 2147483647.5 to I4", makeR8(2147483647.5), VT_I4, DISP_E_OVERFLOW, 0},
        {"R8 -2147483648.5 to I4 (even)", makeR8(-2147483648.5), VT_I4, S_OK, -2147483648LL},
        {"R8 NaN to I4", makeR8(std::nan("")), VT_I4, DISP_E_OVERFLOW, 0},
        {"R8 inf to I4", makeR8(INFINITY), VT_I4, DISP_E_OVERFLOW, 0},
        {"UI4 0x7FFFFFFF to I4", makeUI4(0x7FFFFFFF), VT_I4, S_OK, 0x7FFFFFFF},
        {"UI4 0x80000000 to I4", makeUI4(0x80000000u), VT_I4, DISP_E_OVERFLOW, 0},
        {"I4 -1 to UI4", makeI4(-1), VT_UI4, DISP_E_OVERFLOW, 0},
        {"I1 -1 to I4 keeps sign", makeI1(-1), VT_I4, S_OK, -1},
        {"I2 -300 to I4", makeI2(-300), VT_I4, S_OK, -300},
        {"UI2 65535 to I4", makeUI2(65535), VT_I4, S_OK, 65535},
        {"I4 255 to UI1", makeI4(255), VT_UI1, S_OK, 255},
        {"I4 256 to UI1", makeI4(256), VT_UI1, DISP_E_OVERFLOW, 0},
        {"I4 -1 to UI1", makeI4(-1), VT_UI1, DISP_E_OVERFLOW, 0},
        {"I1 -1 to UI1", makeI1(-1), VT_UI1, DISP_E_OVERFLOW, 0},
        {"R8 255.5 to UI1 rounds to 256", makeR8(255.5), VT_UI1, DISP_E_OVERFLOW, 0},
        {"R8 -0.5 to UI1 rounds to 0", makeR8(-0.5), VT_UI1, S_OK, 0},
        {"R8 -0.6 to UI1", makeR8(-0.6), VT_UI1, DISP_E_OVERFLOW, 0},
        {"UI1 200 to I1", makeUI1(200), VT_I1, DISP_E_OVERFLOW, 0},
        {"I4 40000 to I2", makeI4(40000), VT_I2, DISP_E_OVERFLOW, 0},
        {"I4 -1 to UI2", makeI4(-1), VT_UI2, DISP_E_OVERFLOW, 0},
        {"BOOL true to I4", makeBool(true), VT_I4, S_OK, -1},
        {"BOOL true to UI1", makeBool(true), VT_UI1, DISP_E_OVERFLOW, 0},
        {"EMPTY to I4", makeEmpty(), VT_I4, S_OK, 0},
        {"I4 7 to BOOL", makeI4(7), VT_BOOL, S_OK, VARIANT_TRUE},
        {"R8 0 to BOOL", makeR8(0), VT_BOOL, S_OK, VARIANT_FALSE},
        {"text 42 to I4", makeStr(u"42"), VT_I4, S_OK, 42},
        {"text padded -17 to I4", makeStr(u"  -17 "), VT_I4, S_OK, -17},
        {"text +3 to UI1", makeStr(u"+3"), VT_UI1, S_OK, 3},
        {"text 2.5 to I4", makeStr(u"2.5"), VT_I4, S_OK, 2},
        {"text 1e3 to I4", makeStr(u"1e3"), VT_I4, S_OK, 1000},
        {"text 4294967296 to I4", makeStr(u"4294967296"), VT_I4, DISP_E_OVERFLOW, 0},
        {"text 1e400 to I4", makeStr(u"1e400"), VT_I4, DISP_E_OVERFLOW, 0},
        {"text 300 to UI1", makeStr(u"300"), VT_UI1, DISP_E_OVERFLOW, 0},
        {"text abc to I4", makeStr(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"text 12px to I4", makeStr(u"12px"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"empty text to I4", makeStr(u""), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"text inf to I4", makeStr(u"inf"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"text 1e-400 to I4 underflows to 0", makeStr(u"1e-400"), VT_I4, S_OK, 0},
        {"text 0.00e999 to I4", makeStr(u"0.00e999"), VT_I4, S_OK, 0},
        {"text 1e to I4", makeStr(u"1e"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"text True to BOOL", makeStr(u"True"), VT_BOOL, S_OK, VARIANT_TRUE},
        {"text false to BOOL", makeStr(u"false"), VT_BOOL, S_OK, VARIANT_FALSE},
        {"text 0 to BOOL", makeStr(u"0"), VT_BOOL, S_OK, VARIANT_FALSE},
        {"NULL to I4", makeNull(), VT_I4, DISP_E_TYPEMISMATCH, 0},
    };
    for (IntCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A known starting value reveals a failed conversion that still wrote to the destination.
        // Neither it nor the integer results own memory, so dst needs no clearing.
        VARIANT dst = makeI4(12345);
        EXPECT_EQ(VariantChangeType(&dst, &c.src, 0, c.to), c.hr);
        if (c.hr == S_OK) {
            EXPECT_EQ(dst.vt, c.to);
            EXPECT_EQ(integerOf(dst), c.value);
        } else {
            EXPECT_EQ(dst.vt, VT_I4) << "destination must stay unchanged";
            EXPECT_EQ(dst.lVal, 12345);
        }
        // Frees the BSTR of the text rows and writes to the row, which is why the loop takes it by
        // non-const reference.
        VariantClear(&c.src);
    }
}

TEST(VariantChangeType, ToReals) {
    VARIANT src = makeI4(-7), dst = makeEmpty();
    ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_R8), S_OK);
    EXPECT_EQ(dst.vt, VT_R8);
    EXPECT_EQ(dst.dblVal, -7.0);
    // 1e300 is far beyond the FLOAT range of about 3.4e38, so it must be refused, not turned into
    // infinity, and dst keeps the R8 from the step before.
    src = makeR8(1e300);
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_R4), DISP_E_OVERFLOW);
    EXPECT_EQ(dst.vt, VT_R8);
    VARIANT text = makeStr(u"0.25");
    ASSERT_EQ(VariantChangeType(&dst, &text, 0, VT_R4), S_OK);
    EXPECT_EQ(dst.vt, VT_R4);
    EXPECT_EQ(dst.fltVal, 0.25f);
    VariantClear(&text);
}

struct TextCase {
    const char* name;
    VARIANT src;
    USHORT flags;
    const char16_t* text;
};

TEST(VariantChangeType, ToText) {
    // R8 is written with up to 15 significant digits and R4 with up to 7, so 0.1f reads 0.1 and
    // not the longer decimal of its binary value. Exponents carry a sign and at least two digits,
    // as in 1E-07, and negative zero loses its sign.
    TextCase cases[] = {
        {"I4", makeI4(-123), 0, u"-123"},
        {"UI4 max", makeUI4(0xFFFFFFFFu), 0, u"4294967295"},
        {"I1", makeI1(-5), 0, u"-5"},
        {"R8 fraction", makeR8(2.5), 0, u"2.5"},
        {"R8 0.1", makeR8(0.1), 0, u"0.1"},
        {"R8 negative zero", makeR8(-0.0), 0, u"0"},
        {"R8 large", makeR8(1e20), 0, u"1E+20"},
        {"R8 small", makeR8(1e-7), 0, u"1E-07"},
        {"R8 15 digits", makeR8(1.0 / 3.0), 0, u"0.333333333333333"},
        {"R4 7 digits", makeR4(0.1f), 0, u"0.1"},
        {"BOOL numeric", makeBool(true), 0, u"-1"},
        {"BOOL alpha", makeBool(true), VARIANT_ALPHABOOL, u"True"},
        {"BOOL alpha false", makeBool(false), VARIANT_ALPHABOOL, u"False"},
        {"EMPTY", makeEmpty(), 0, u""},
    };
    for (TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT dst = makeEmpty();
        ASSERT_EQ(VariantChangeType(&dst, &c.src, c.flags, VT_BSTR), S_OK);
        ASSERT_EQ(dst.vt, VT_BSTR);
        // SysStringLen gives 0 for a null BSTR too, so only this check shows that the EMPTY row
        // produced a real string of length zero.
        ASSERT_NE(dst.bstrVal, nullptr);
        EXPECT_EQ(std::u16string(dst.bstrVal, SysStringLen(dst.bstrVal)), c.text);
        VariantClear(&dst);
    }
}

// Separates two failures: a type code that is unknown, or VT_VARIANT as the target, is a bad type,
// while a known type that the source cannot become is a mismatch. An empty source can become
// VT_NULL although an I4 cannot.
TEST(VariantChangeType, BadTypesAndMismatches) {
    VARIANT src = makeI4(1), dst = makeEmpty();
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, static_cast<VARTYPE>(0x7FF)), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_VARIANT), DISP_E_BADVARTYPE);
    VARIANT bad = makeEmpty();
    bad.vt = 0x7FF;
    EXPECT_EQ(VariantChangeType(&dst, &bad, 0, VT_I4), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_UNKNOWN), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_NULL), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(nullptr, &src, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(dst.vt, VT_EMPTY);
    VARIANT empty = makeEmpty();
    EXPECT_EQ(VariantChangeType(&dst, &empty, 0, VT_NULL), S_OK);
    EXPECT_EQ(dst.vt, VT_NULL);
}

// With one VARIANT as source and destination, the old value may be released only once the result
// is ready, or the text would be freed before it is read. The refused UI1 step, where 300 exceeds
// 255, must leave the I4 intact for the steps after it.
TEST(VariantChangeType, InPlaceReplacesTheSource) {
    VARIANT v = makeStr(u"300");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 300);
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_UI1), DISP_E_OVERFLOW);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 300);
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(std::u16string(v.bstrVal), u"300");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(std::u16string(v.bstrVal), u"300");
    VariantClear(&v);
}

TEST(VariantChangeType, ByReferenceSourceIsRead) {
    LONG value = 41;
    VARIANT ref = makeEmpty();
    ref.vt = VT_BYREF | VT_I4;
    // The VARIANT only borrows this address, so value must outlive the conversion and ref needs no
    // clearing.
    ref.byref = &value;
    VARIANT dst = makeEmpty();
    ASSERT_EQ(VariantChangeType(&dst, &ref, 0, VT_R8), S_OK);
    EXPECT_EQ(dst.dblVal, 41.0);
}

TEST(VariantChangeType, InterfacesConvertByQuery) {
    Counted object;
    VARIANT src = makeEmpty();
    src.vt = VT_UNKNOWN;
    // src borrows the object's starting reference without counting one of its own, so it is never
    // cleared here; doing so would take the count to 0.
    src.punkVal = &object;
    VARIANT dst = makeEmpty();
    ASSERT_EQ(VariantChangeType(&dst, &src, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(dst.vt, VT_DISPATCH);
    EXPECT_EQ(dst.pdispVal, static_cast<IDispatch*>(&object));
    EXPECT_EQ(object.refs, 2u);
    VariantClear(&dst);
    EXPECT_EQ(object.refs, 1u);

    object.answersDispatch = false;
    dst = makeI4(9);
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_DISPATCH), E_NOINTERFACE);
    EXPECT_EQ(dst.vt, VT_I4);
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(object.refs, 1u);
}

TEST(Variant, ClearReleasesWhatItOwns) {
    Counted object;
    // Storing a raw pointer in pdispVal counts nothing, so the reference that v will own is added
    // by hand. The count goes to 2 here and back to 1 when v is cleared.
    object.AddRef();
    VARIANT v = makeEmpty();
    v.vt = VT_DISPATCH;
    v.pdispVal = &object;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(object.refs, 1u);

    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, 0, 4);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);

    v.vt = 0x7FF;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, ClearOfLockedArrayFails) {
    VARIANT v = makeEmpty();
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, 0, 4);
    // While an array is locked, someone may hold a pointer to its elements, so clearing must fail
    // and keep both tag and array. The unlock has to come before the second clear, which then
    // frees it.
    SafeArrayLock(v.parray);
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
    SafeArrayUnlock(v.parray);
    EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(Variant, CopyIsDeep) {
    VARIANT text = makeStr(u"hello");
    VARIANT copy = makeI4(5);
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(std::u16string(copy.bstrVal), u"hello");
    // Clearing the source first proves that the copy does not share its memory.
    VariantClear(&text);
    EXPECT_EQ(std::u16string(copy.bstrVal), u"hello");
    VariantClear(&copy);

    Counted object;
    VARIANT unk = makeEmpty();
    unk.vt = VT_UNKNOWN;
    unk.punkVal = &object;
    // An interface is shared, not duplicated: the copy holds one more reference to the same
    // object, and only that one is given back.
    ASSERT_EQ(VariantCopy(&copy, &unk), S_OK);
    EXPECT_EQ(object.refs, 2u);
    VariantClear(&copy);
    EXPECT_EQ(object.refs, 1u);

    VARIANT bytes = makeEmpty();
    bytes.vt = VT_ARRAY | VT_UI1;
    bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
    ASSERT_EQ(VariantCopy(&copy, &bytes), S_OK);
    EXPECT_NE(copy.parray, bytes.parray);
    EXPECT_EQ(copy.parray->rgsabound[0].cElements, 3u);
    VariantClear(&bytes);
    VariantClear(&copy);
}

}  // namespace
