/*
 * Tests class registration, lookup by ProgID, creation and the object base class, using a small
 * Widget class. The fixture initialises COM and registers Widget::create; CoCreateInstance is then
 * expected to find that function by CLSID, and the object it makes answers for its interfaces
 * through QueryInterface. Widget counts its living objects in g_alive, which must be zero again
 * after each test, so a reference left over in a test or in the code under test shows up in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <thread>

#include "../../platform/src/com/com_object.h"
#include "qdplatform/comdef.h"
#include "qdplatform/qdextras.h"

namespace {

struct IBase : IDispatch {
    virtual int STDMETHODCALLTYPE base() = 0;
};
struct IDerived : IBase {
    virtual int STDMETHODCALLTYPE derived() = 0;
};
struct IOther : IUnknown {};
// The identifiers differ only in their last byte, so a comparison that stopped early would confuse
// them.
const IID IID_IBase = {0x7a3c11e0, 0x2f4d, 0x4b6a, {0x9e, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x01}};
const IID IID_IDerived = {0x7a3c11e0, 0x2f4d, 0x4b6a, {0x9e, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x02}};
const IID IID_IOther = {0x7a3c11e0, 0x2f4d, 0x4b6a, {0x9e, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x03}};
const CLSID CLSID_Widget = {0x7a3c11e0, 0x2f4d, 0x4b6a, {0x9e, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x10}};
const CLSID CLSID_Unknown = {0x7a3c11e0, 0x2f4d, 0x4b6a, {0x9e, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x11}};
}  // namespace
QD_INTERFACE_ID(IBase, IID_IBase)
QD_INTERFACE_ID(IDerived, IID_IDerived)
QD_INTERFACE_ID(IOther, IID_IOther)
namespace {
QD_SMARTPTR_TYPEDEF(IBase);
QD_SMARTPTR_TYPEDEF(IDerived);
QD_SMARTPTR_TYPEDEF(IOther);

int g_alive = 0;

// IDerived already inherits IBase; naming IBase as well lets the object answer a query for it, as
// the identity test below expects.
class Widget final : public qd::ComObject<IDerived, IBase> {
  public:
    Widget() { ++g_alive; }
    ~Widget() override { --g_alive; }
    int STDMETHODCALLTYPE base() override { return 10; }
    int STDMETHODCALLTYPE derived() override { return 20; }

    // The new object starts with one reference, owned by this function. A successful query adds
    // the caller's, and Release then gives up the first. If the query fails, that same Release
    // destroys the object, so nothing leaks on E_NOINTERFACE.
    static HRESULT create(REFIID riid, void** ppv) {
        Widget* w = new Widget;
        HRESULT hr = w->QueryInterface(riid, ppv);
        w->Release();
        return hr;
    }
};

struct ComClasses : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(qdRegisterClass(u"Test.Widget", CLSID_Widget, &Widget::create), S_OK);
    }
    // Pending injected failures are cleared first, so they cannot reach the next test. The
    // unregister result is ignored because a test may have replaced the registration already.
    void TearDown() override {
        qdFailReset();
        qdUnregisterClass(CLSID_Widget);
        CoUninitialize();
        EXPECT_EQ(g_alive, 0);
    }
};

TEST_F(ComClasses, ProgIdLookupIgnoresAsciiCase) {
    struct Case {
        const char16_t* progId;
        HRESULT hr;
    } cases[] = {{u"Test.Widget", S_OK},
                 {u"TEST.widget", S_OK},
                 {u"Test.Widget2", CO_E_CLASSSTRING},
                 {u"", CO_E_CLASSSTRING},
                 {u"Test.Widge", CO_E_CLASSSTRING}};
    for (const Case& c : cases) {
        SCOPED_TRACE(reinterpret_cast<const char*>(c.progId));
        // Starts with a value that is neither expected result, so the check also proves that a
        // failed lookup writes the null identifier.
        CLSID clsid = CLSID_Unknown;
        EXPECT_EQ(CLSIDFromProgID(c.progId, &clsid), c.hr);
        EXPECT_TRUE(clsid == (c.hr == S_OK ? CLSID_Widget : IID_NULL));
    }
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromProgID(u"Test.Widget", nullptr), E_INVALIDARG);
}

TEST_F(ComClasses, CreateInstanceResults) {
    // Only the address matters: aggregation must be refused without a call through this pointer,
    // since no object with a vtable is behind it.
    int outerStandIn = 0;
    IUnknown* outer = reinterpret_cast<IUnknown*>(&outerStandIn);
    struct Case {
        const char* name;
        const CLSID* clsid;
        IUnknown* outer;
        DWORD context;
        const IID* iid;
        HRESULT hr;
    } cases[] = {
        {"all contexts", &CLSID_Widget, nullptr, CLSCTX_ALL, &IID_IUnknown, S_OK},
        {"in-process server", &CLSID_Widget, nullptr, CLSCTX_INPROC_SERVER, &IID_IDerived, S_OK},
        {"unknown class", &CLSID_Unknown, nullptr, CLSCTX_ALL, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"local server only", &CLSID_Widget, nullptr, CLSCTX_LOCAL_SERVER, &IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"no context", &CLSID_Widget, nullptr, 0, &IID_IUnknown, E_INVALIDARG},
        {"aggregation", &CLSID_Widget, outer, CLSCTX_ALL, &IID_IUnknown, CLASS_E_NOAGGREGATION},
        {"missing interface", &CLSID_Widget, nullptr, CLSCTX_ALL, &IID_IOther, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts non-null to show that each failure clears the output.
        void* object = &outerStandIn;
        EXPECT_EQ(CoCreateInstance(*c.clsid, c.outer, c.context, *c.iid, &object), c.hr);
        if (c.hr == S_OK) {
            ASSERT_NE(object, nullptr);
            // Both interfaces asked for in the successful cases begin with the methods of
            // IUnknown, so the pointer can be released as one.
            static_cast<IUnknown*>(object)->Release();
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
    EXPECT_EQ(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ComClasses, CreateNeedsAnApartmentOnTheCallingThread) {
    IUnknownPtr made;
    ASSERT_EQ(made.CreateInstance(u"Test.Widget"), S_OK);
    // The apartment set up by the fixture belongs to the test's own thread; this one has none. The
    // join comes before made goes out of scope, which the capture by reference needs.
    std::thread([&] {
        void* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);
        IDerivedPtr derived(made);  // existing objects keep working
        EXPECT_EQ(derived->derived(), 20);
    }).join();
}

TEST_F(ComClasses, InjectedFailures) {
    CLSID clsid;
    // The count 1 makes the next call fail, and only that one: the call after it succeeds without
    // a reset.
    qdFailAfter(QD_FAIL_CLSID_FROM_PROGID, 1);
    EXPECT_EQ(CLSIDFromProgID(u"Test.Widget", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"Test.Widget", &clsid), S_OK);
    qdFailAfter(QD_FAIL_CO_CREATE_INSTANCE, 1);
    void* object = nullptr;
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_ALL, IID_IUnknown, &object)));
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_ALL, IID_IUnknown, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();
}

TEST_F(ComClasses, RegistrationReplacesAndUnregisters) {
    const CLSID other = CLSID_Unknown;
    // The name differs only in case from the fixture's, so it replaces that entry instead of
    // adding a second. Lookup then gives the new CLSID, and once that is removed the name is
    // unknown; the earlier registration does not come back.
    EXPECT_EQ(qdRegisterClass(u"test.WIDGET", other, &Widget::create), S_OK);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(u"Test.Widget", &clsid), S_OK);
    EXPECT_TRUE(clsid == other);
    EXPECT_EQ(qdUnregisterClass(other), S_OK);
    EXPECT_EQ(qdUnregisterClass(other), S_FALSE);
    EXPECT_EQ(CLSIDFromProgID(u"Test.Widget", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(qdRegisterClass(nullptr, other, &Widget::create), E_INVALIDARG);
    EXPECT_EQ(qdRegisterClass(u"X", other, nullptr), E_INVALIDARG);
}

TEST_F(ComClasses, OleRun) {
    IUnknownPtr made;
    ASSERT_EQ(made.CreateInstance(u"Test.Widget"), S_OK);
    EXPECT_EQ(OleRun(made), S_OK);
    EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
}

TEST_F(ComClasses, ObjectBaseAnswersItsInterfacesWithOneIdentity) {
    IDerivedPtr derived;
    ASSERT_EQ(derived.CreateInstance(CLSID_Widget, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    EXPECT_EQ(g_alive, 1);
    // Each of these constructors queries the object for its own interface and holds a reference if
    // it gets one. For IOther, which Widget lacks, the pointer stays null.
    IBasePtr base(derived);
    IDispatchPtr dispatch(derived);
    IUnknownPtr unknown(derived);
    IOtherPtr other(derived);
    ASSERT_TRUE(base);
    ASSERT_TRUE(dispatch);
    EXPECT_FALSE(other);
    EXPECT_EQ(base->base(), 10);
    // COM requires that a query for IUnknown give the same pointer whichever interface is asked,
    // since that pointer is the object's identity.
    EXPECT_EQ(static_cast<void*>(unknown.GetInterfacePtr()), static_cast<void*>(derived.GetInterfacePtr()));
    EXPECT_TRUE(dispatch == derived);
    // The 7 shows that the count is set to 0 even though the method answers E_NOTIMPL.
    UINT count = 7;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(derived->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // After these three releases only unknown holds the object, so it must still be alive, and
    // must go with the last one.
    derived = nullptr;
    base = nullptr;
    dispatch = nullptr;
    EXPECT_EQ(g_alive, 1);
    unknown = nullptr;
    EXPECT_EQ(g_alive, 0);
}

}  // namespace
