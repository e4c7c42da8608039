// Failures that do not begin as exceptions, raised inside exported calls: real access violations and
// divisions by zero, and allocations that cannot be satisfied.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>

#include "frame/filter_result.h"
#include "host/filter_params_builder.h"
#include "host/global_stream_decoder.h"
#include "host/sources.h"
#include "loaded_filter.h"
#include "protected_page.h"
#include "tests/support/fake_host_node.h"

namespace {

// Registered while the program's statics are set up, so the library is loaded before the first
// test runs. GoogleTest owns the environment and deletes it, so nothing here may.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new LoadedFilter);

// A host object whose QueryInterface faults the way the test says.
class FaultingHostObject : public IUnknown {
  public:
    enum class Fault { NullRead, IntegerDivision };
    explicit FaultingHostObject(Fault fault) : fault_(fault) {}
    virtual ~FaultingHostObject() = default;

    // The sanitizer is switched off for this method because it would report the null read or the
    // division itself, and the test needs the real fault to be raised.
    __attribute__((no_sanitize("undefined"))) HRESULT STDMETHODCALLTYPE QueryInterface(REFIID,
                                                                                       void** ppv) override {
        *ppv = nullptr;
        if (fault_ == Fault::NullRead) {
            // Volatile keeps the compiler from working out the result or dropping the access, so
            // the fault happens at run time. The zero below is volatile for the same reason.
            volatile int* nowhere = nullptr;
            return *nowhere;
        }
        volatile int zero = 0;
        return 1 / zero;
    }
    // The object lives on the test's stack, so the references are not counted and Release never
    // deletes.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

  private:
    Fault fault_;
};

// The host object is the only source offered: no block, no file and no bytes. The call therefore
// has to query it and runs into the fault.
WORD importFromHostObject(IUnknown* object, HGLOBAL* result, DWORD* used) {
    FilterParams params = FilterParamsBuilder().hostDocument(object).build();
    return qdImport(nullptr, INVALID_HANDLE_VALUE, nullptr, result, &params, used);
}

TEST(ExportFaults, RealFaultInsideACallGivesFailedOnAnyThread) {
    for (auto fault : {FaultingHostObject::Fault::NullRead, FaultingHostObject::Fault::IntegerDivision}) {
        FaultingHostObject object(fault);
        auto check = [&object] {
            // Repeated because a fault that was caught must leave the thread able to catch the
            // next one.
            for (int repeat = 0; repeat < 3; ++repeat) {
                // Neither start value is a real outcome. A null result shows that the call cleared
                // it, and an untouched count shows that a failed call does not write it.
                HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
                DWORD used = 0xDEAD;
                EXPECT_EQ(importFromHostObject(&object, &result, &used), 9);
                EXPECT_EQ(result, nullptr);
                EXPECT_EQ(used, 0xDEADu);
            }
        };
        check();
        std::thread other(check);
        // The join has to come before the end of the loop body, because the lambda refers to the
        // object declared there.
        other.join();
    }
}

using fakehost::FakeHostNode;

TEST(ExportFaults, RealFaultInsideOneNodeLosesOnlyThatNode) {
    for (auto fault : {FakeHostNode::ChildFault::IntegerDivision, FakeHostNode::ChildFault::NullRead}) {
        // The host's document gives the styles; its second-pass node is a DOM of its own in which the
        // middle paragraph faults when its children are asked for.
        _com_ptr_t<IXMLDOMDocument> host = makeHostDocument(u"<doc><p>x</p></doc>");
        // The nodes are locals linked by address, so they have to stay in scope until the import
        // has returned.
        FakeHostNode root(NODE_ELEMENT, u"doc");
        FakeHostNode first(NODE_ELEMENT, u"p"), middle(NODE_ELEMENT, u"p"), last(NODE_ELEMENT, u"p");
        FakeHostNode before(NODE_TEXT, u"#text"), after(NODE_TEXT, u"#text");
        before.setData(u"before");
        after.setData(u"after");
        first.add(&before);
        middle.faultOnChildren(fault);
        last.add(&after);
        root.add(&first);
        root.add(&middle);
        root.add(&last);

        FilterParams params = FilterParamsBuilder()
                                  .hostDocument(host.GetInterfacePtr())
                                  .secondPassNode(static_cast<IXMLDOMElement*>(&root))
                                  .build();
        HGLOBAL result = nullptr;
        DWORD used = 0xDEAD;
        ASSERT_EQ(qdImport(nullptr, INVALID_HANDLE_VALUE, nullptr, &result, &params, &used), ResultOk);
        ASSERT_NE(result, nullptr);
        // Nothing was read from a byte source, so the count comes back as 0 and not as the start
        // value.
        EXPECT_EQ(used, 0u);
        const qdhost::DecodeResult decoded = qdhost::decodeGlobalStream(result);
        GlobalFree(result);
        EXPECT_EQ(middle.childListsAsked, 1) << "the fault was raised";
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        // All text blocks are joined, so the test does not depend on how the import splits the
        // text among them.
        std::u16string text;
        for (const auto& block : decoded.document().textBlocks) text += block.text;
        EXPECT_NE(text.find(u"before"), std::u16string::npos);
        EXPECT_NE(text.find(u"after"), std::u16string::npos);
    }
}

// With no lock left the count goes 0, 1, 0 and GlobalUnlock returns FALSE. With one left over it
// goes 1, 2, 1 and returns TRUE. A block that cannot be locked also gives false, so the callers
// check its size as well.
bool stillLocked(HGLOBAL block) {
    // One lock of our own: unlocking it reports whether another lock remains.
    if (!GlobalLock(block)) return false;
    return GlobalUnlock(block) != FALSE;
}

TEST(ExportFaults, UnwritableUsedCountGivesFailedAndLeavesTheGlobalSourceTheCallers) {
    // The page can be read but not written, so storing the count faults inside the call. The fill
    // pattern lets the last check find even a partial write.
    ProtectedPage readOnly(PROT_READ, 0x33);
    DWORD* used = readOnly.as<DWORD>();
    const std::string xml = "<?xml version=\"1.0\"?><doc/>";
    GlobalBlock source = makeGlobalSource(xml);
    HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
    EXPECT_EQ(qdImport(source.get(), INVALID_HANDLE_VALUE, nullptr, &result, nullptr, used), ResultFailed);
    EXPECT_EQ(result, nullptr);
    // The import left null here, so the marker is set again; otherwise the export's own clearing
    // would not show.
    result = reinterpret_cast<HGLOBAL>(0x1);
    EXPECT_EQ(qdExport(source.get(), INVALID_HANDLE_VALUE, &result, nullptr, used), ResultFailed);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(GlobalSize(source.get()), xml.size()) << "the export did not reach its buffer: not freed";
    EXPECT_FALSE(stillLocked(source.get()));
    EXPECT_TRUE(readOnly.allBytesAre(0x33));
}

TEST(ExportFaults, AllocationFailureInsideACallGivesNoMemoryOrLosesOnlyANode) {
    GlobalBlock block =
        makeGlobalSource("<?xml version=\"1.0\"?><doc><p>one</p><p>two</p><q>three</q></doc>");
    HGLOBAL result = nullptr;
    DWORD used = 0;
    // A run without failures comes first. It proves that the document imports and gives the code
    // the last round is compared with.
    qdFailReset();
    const WORD normal = qdImport(block.get(), INVALID_HANDLE_VALUE, nullptr, &result, nullptr, &used);
    ASSERT_EQ(normal, ResultOk);
    GlobalFree(result);
    // Fail each allocation of the call in turn: outside the node walk the call gives 3, inside it the
    // node is lost and the import goes on; never anything else, and never a block with a failure.
    WORD code = ResultNoMemory;
    // The limit has to lie beyond the last allocation the import makes, so that the final round
    // runs without a failure. A document that needs more allocations needs a higher limit.
    for (int failing = 1; failing <= 2000; ++failing) {
        // Clears a failure that the previous round may have left pending, so each round counts
        // from its own first allocation.
        qdFailReset();
        qdFailAfter(QD_FAIL_MODULE_ALLOC, failing);
        result = reinterpret_cast<HGLOBAL>(0x1);
        code = qdImport(block.get(), INVALID_HANDLE_VALUE, nullptr, &result, nullptr, &used);
        // The first allocation comes before the node walk, so losing it has to end the whole call.
        if (failing == 1) {
            EXPECT_EQ(code, ResultNoMemory);
        }
        ASSERT_TRUE(code == ResultNoMemory || code == ResultOk) << "allocation " << failing << ": " << code;
        // A block comes back exactly when the code is ResultOk. The marker set above would show up
        // here if a failed call left result alone.
        EXPECT_EQ(result != nullptr, code == ResultOk) << "allocation " << failing;
        if (result) GlobalFree(result);
    }
    qdFailReset();
    EXPECT_EQ(code, normal) << "once no allocation fails the call ends as usual";
}

TEST(ExportFaults, HostAllocationsKeepTheStandardFailure) {
    qdFailReset();
    // The failure is armed before the host's allocation and before the source block is made.
    // Neither may use it up, or the import below would succeed.
    qdFailAfter(QD_FAIL_MODULE_ALLOC, 1);
    auto hostObject = std::make_unique<int>(7);  // the host's own operator new: not the module's
    EXPECT_EQ(*hostObject, 7);
    GlobalBlock block = makeGlobalSource("<doc/>");
    HGLOBAL result = nullptr;
    DWORD used = 0;
    EXPECT_EQ(qdImport(block.get(), INVALID_HANDLE_VALUE, nullptr, &result, nullptr, &used), ResultNoMemory)
        << "the pending failure is still the module's";
    qdFailReset();
    // No address space holds 2^62 bytes, so this fails without any injected failure. It calls the
    // function directly because a compiler may leave out an unused new expression, but not this
    // call.
    EXPECT_THROW((void)::operator new (std::size_t{1} << 62), std::bad_alloc);
}

}  // namespace
