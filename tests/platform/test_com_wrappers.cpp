/*
 * Checks the COM smart pointers, _bstr_t and _variant_t of qdplatform/comdef.h: who owns a
 * reference or string, how values convert, and which HRESULT a failure raises. TwoFaced stands in
 * for a COM object, and its public refs lets a test read ownership directly: one for the test
 * itself plus one for each wrapper holding it. Calls that should fail run inside raised(), which
 * turns a thrown _com_error into its HRESULT. The objects live on the stack, so a wrapper must be
 * declared after the object it holds, to be destroyed before it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "qdplatform/comdef.h"

namespace {

struct ITestA : IUnknown {
    virtual int STDMETHODCALLTYPE a() = 0;
};
struct ITestB : IUnknown {
    virtual int STDMETHODCALLTYPE b() = 0;
};
struct ITestBroken : IUnknown {};
// The three IDs differ only in their last byte, which is enough for the comparisons in
// TwoFaced::QueryInterface.
const IID IID_ITestA = {0x51f0e5a1, 0x1b2c, 0x4d3e, {0x8f, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01}};
const IID IID_ITestB = {0x51f0e5a1, 0x1b2c, 0x4d3e, {0x8f, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02}};
const IID IID_ITestBroken = {0x51f0e5a1, 0x1b2c, 0x4d3e, {0x8f, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x03}};
}  // namespace
QD_INTERFACE_ID(ITestA, IID_ITestA)
QD_INTERFACE_ID(ITestB, IID_ITestB)
QD_INTERFACE_ID(ITestBroken, IID_ITestBroken)
namespace {
QD_SMARTPTR_TYPEDEF(ITestA);
QD_SMARTPTR_TYPEDEF(ITestB);
QD_SMARTPTR_TYPEDEF(ITestBroken);

// Two interfaces on two vtables, so that identity needs the IUnknown; asking for ITestBroken fails
// with E_FAIL. Counts its references and never deletes itself.
struct TwoFaced final : ITestA, ITestB {
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        // The slot is cleared before any ID is compared, so both failure returns below leave it
        // null.
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // IUnknown is answered with the ITestA base whichever vtable was asked, so the address can
        // serve as the object's identity. A direct cast to IUnknown* would be ambiguous, since
        // both bases contain one.
        if (riid == IID_IUnknown || riid == IID_ITestA)
            *ppv = static_cast<ITestA*>(this);
        else if (riid == IID_ITestB)
            *ppv = static_cast<ITestB*>(this);
        else if (riid == IID_ITestBroken)
            return E_FAIL;
        else
            return E_NOINTERFACE;
        ++refs;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    int STDMETHODCALLTYPE a() override { return 1; }
    int STDMETHODCALLTYPE b() override { return 2; }
};

// Gives S_OK when f throws nothing. An exception of another type passes through and fails the
// test.
template <class F>
HRESULT raised(F f) {
    try {
        f();
    } catch (const _com_error& e) {
        return e.Error();
    }
    return S_OK;
}

TEST(ComError, CarriesTheResultAndIsNoStdException) {
    EXPECT_EQ(raised([] { _com_issue_error(E_POINTER); }), E_POINTER);
    _com_error e(E_NOTIMPL);
    _com_error copy = e;
    EXPECT_EQ(copy.Error(), E_NOTIMPL);
    bool caughtAsStd = false;
    // The inner handler would take the error first if it derived from std::exception; the outer
    // one only keeps it from leaving the test.
    try {
        try {
            _com_issue_error(E_FAIL);
        } catch (const std::exception&) {
            caughtAsStd = true;
        }
    } catch (const _com_error&) {
    }
    EXPECT_FALSE(caughtAsStd);
}

TEST(ComPtr, CountsReferences) {
    TwoFaced object;
    {
        // Construction from a raw pointer adds a reference (1 to 2) and so does a copy (3), while
        // a move hands the reference over and empties its source.
        ITestAPtr p(static_cast<ITestA*>(&object));
        EXPECT_EQ(object.refs, 2u);
        ITestAPtr copy = p;
        EXPECT_EQ(object.refs, 3u);
        ITestAPtr moved = std::move(copy);
        EXPECT_EQ(object.refs, 3u);
        EXPECT_FALSE(copy);
        moved = nullptr;
        EXPECT_EQ(object.refs, 2u);
        // Detach gives up the pointer without releasing it and Attach takes it back without
        // AddRef. If Attach added a reference, the count after the block would be 2.
        ITestA* raw = p.Detach();
        EXPECT_EQ(object.refs, 2u);
        p.Attach(raw);
        EXPECT_EQ(p->a(), 1);
    }
    EXPECT_EQ(object.refs, 1u);
}

TEST(ComPtr, QueryingConstructionAndAssignment) {
    TwoFaced object;
    ITestAPtr a(static_cast<ITestA*>(&object));
    ITestBPtr b(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->b(), 2);
    EXPECT_EQ(object.refs, 3u);
    IDispatchPtr none(a);  // E_NOINTERFACE: null, no error
    EXPECT_FALSE(none);
    // Only E_NOINTERFACE is turned into a null pointer; another failure of the query is raised, in
    // construction and in assignment.
    EXPECT_EQ(raised([&] { ITestBrokenPtr broken(a); }), E_FAIL);
    ITestBrokenPtr target;
    EXPECT_EQ(raised([&] { target = a; }), E_FAIL);
    EXPECT_FALSE(target);
    ITestAPtr fromNull(static_cast<ITestB*>(nullptr));
    EXPECT_FALSE(fromNull);
    // The count falls from 3 to 1, which also shows that the failed queries left no reference
    // behind.
    b = nullptr;
    a = nullptr;
    EXPECT_EQ(object.refs, 1u);
}

TEST(ComPtr, NullUseRaisesPointerError) {
    ITestAPtr p;
    EXPECT_EQ(raised([&] { p->a(); }), E_POINTER);
    // The dot calls the wrapper's own Release, which raises on null; the arrow above raises before
    // a() is reached.
    EXPECT_EQ(raised([&] { p.Release(); }), E_POINTER);
    EXPECT_TRUE(!p);
    EXPECT_EQ(p.GetInterfacePtr(), nullptr);
}

TEST(ComPtr, EqualityComparesObjects) {
    TwoFaced one, two;
    ITestAPtr a(static_cast<ITestA*>(&one));
    ITestBPtr b(a);
    ITestAPtr other(static_cast<ITestA*>(&two));
    // The ITestA and ITestB bases lie at different addresses, so comparing raw pointers would call
    // one object two.
    EXPECT_NE(static_cast<void*>(a.GetInterfacePtr()), static_cast<void*>(b.GetInterfacePtr()));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == other);
    EXPECT_FALSE(a == nullptr);
    EXPECT_TRUE(ITestAPtr() == nullptr);
    EXPECT_TRUE(ITestAPtr() == ITestBPtr());
}

TEST(ComPtr, OutParameterSlotReleasesOldValue) {
    TwoFaced object;
    ITestAPtr p(static_cast<ITestA*>(&object));
    // Taking the address releases the held reference (2 to 1) and empties the pointer, ready for a
    // callee to fill.
    ITestA** slot = &p;
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(*slot, nullptr);
    // Acts as a callee that returns an owned reference through the slot; p releases it at the end.
    object.AddRef();
    *slot = static_cast<ITestA*>(&object);
    EXPECT_EQ(p->a(), 1);
}

TEST(ComPtr, FromVariant) {
    TwoFaced object;
    {
        _variant_t v(static_cast<IUnknown*>(static_cast<ITestA*>(&object)));
        ITestBPtr b(v);
        ASSERT_TRUE(b);
        EXPECT_EQ(object.refs, 3u);
        EXPECT_EQ(raised([] { ITestBPtr fromNumber(_variant_t(LONG{3})); }), DISP_E_TYPEMISMATCH);
    }
    EXPECT_EQ(object.refs, 1u);
}

TEST(BstrT, NeverHandsOutNull) {
    _bstr_t empty;
    const OLECHAR* text = empty;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], u'\0');
    EXPECT_EQ(empty.length(), 0u);
    // The stored BSTR stays null; only the conversion to text supplies an empty string.
    EXPECT_EQ(empty.GetBSTR(), nullptr);
    _bstr_t fromNull(static_cast<const OLECHAR*>(nullptr));
    EXPECT_NE(static_cast<const OLECHAR*>(fromNull), nullptr);
    EXPECT_TRUE(!fromNull);
}

TEST(BstrT, OwnsCopiesAndCompares) {
    _bstr_t a(u"abc");
    _bstr_t b(std::u16string(u"abc"));
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == u"abc");
    EXPECT_EQ(a.length(), 3u);
    _bstr_t c = a;
    EXPECT_NE(c.GetBSTR(), a.GetBSTR());
    c += _bstr_t(u"de");
    EXPECT_EQ(c.view(), u"abcde");
    const char16_t units[] = {u'x', u'\0', u'y'};
    _bstr_t nul(std::u16string_view(units, 3));
    EXPECT_EQ(nul.length(), 3u);
    BSTR raw = SysAllocString(u"taken");
    // With false the wrapper takes over raw instead of copying it, hence the same address below.
    _bstr_t taken(raw, false);
    EXPECT_EQ(taken.GetBSTR(), raw);
    BSTR* slot = taken.GetAddress();
    EXPECT_EQ(*slot, nullptr);
    *slot = SysAllocString(u"written");
    EXPECT_EQ(taken.view(), u"written");
}

TEST(VariantT, ToTextConvertsOrRaises) {
    struct Case {
        _variant_t value;
        const char16_t* text;
        HRESULT hr;
    } cases[] = {
        {_variant_t(LONG{-12}), u"-12", S_OK},
        {_variant_t(2.5), u"2.5", S_OK},
        {_variant_t(u"as is"), u"as is", S_OK},
        {_variant_t(), u"", S_OK},
    };
    for (const Case& c : cases) {
        // Starts empty for each case, so a raised conversion cannot leave the text of the case
        // before.
        _bstr_t text;
        EXPECT_EQ(raised([&] { text = _bstr_t(c.value); }), c.hr);
        EXPECT_EQ(text.view(), c.text);
    }
    // VT_NULL raises, while the VT_EMPTY value in the table above becomes an empty text.
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    EXPECT_EQ(raised([&] { _bstr_t t{_variant_t(null)}; }), DISP_E_TYPEMISMATCH);
    TwoFaced object;
    _variant_t unknown(static_cast<IUnknown*>(static_cast<ITestA*>(&object)));
    EXPECT_EQ(raised([&] { _bstr_t t(unknown); }), DISP_E_TYPEMISMATCH);
}

TEST(VariantT, NumericExtractionRaisesOnFailure) {
    _variant_t text(u"300");
    EXPECT_EQ(static_cast<LONG>(text), 300);
    // 300 is a number but exceeds the 255 a BYTE holds, so this is an overflow and not a type
    // mismatch.
    EXPECT_EQ(raised([&] { (void)static_cast<BYTE>(text); }), DISP_E_OVERFLOW);
    _variant_t word(u"wide");
    EXPECT_EQ(raised([&] { (void)static_cast<LONG>(word); }), DISP_E_TYPEMISMATCH);
    _variant_t v(2.5);
    v.ChangeType(VT_I4);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 2);
}

TEST(VariantT, OwnsItsValue) {
    TwoFaced object;
    {
        _variant_t v(static_cast<IUnknown*>(static_cast<ITestA*>(&object)));
        EXPECT_EQ(object.refs, 2u);
        _variant_t copy = v;
        EXPECT_EQ(object.refs, 3u);
        // Detach moves the reference into raw without changing the count, so raw must be cleared
        // by hand to get from 3 to 2.
        VARIANT raw = copy.Detach();
        EXPECT_EQ(copy.vt, VT_EMPTY);
        VariantClear(&raw);
        EXPECT_EQ(object.refs, 2u);
        v = _variant_t(LONG{5});
        EXPECT_EQ(object.refs, 1u);
    }
    _variant_t bytes;
    bytes.vt = VT_ARRAY | VT_UI1;
    bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 4);
    // The copy needs an array of its own, because each variant destroys its array when it goes.
    _variant_t second = bytes;
    EXPECT_NE(second.parray, bytes.parray);
}

}  // namespace
