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

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new LoadedFilter);

// A host object whose QueryInterface faults the way the test says.
class FaultingHostObject : public IUnknown {
  public:
    enum class Fault { NullRead, IntegerDivision };
    explicit FaultingHostObject(Fault fault) : fault_(fault) {}
    virtual ~FaultingHostObject() = default;

    __attribute__((no_sanitize("undefined"))) HRESULT STDMETHODCALLTYPE QueryInterface(REFIID,
                                                                                       void** ppv) override {
        *ppv = nullptr;
        if (fault_ == Fault::NullRead) {
            volatile int* nowhere = nullptr;
            return *nowhere;
        }
        volatile int zero = 0;
        return 1 / zero;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

  private:
    Fault fault_;
};

WORD importFromHostObject(IUnknown* object, HGLOBAL* result, DWORD* used) {
    FilterParams params = FilterParamsBuilder().hostDocument(object).build();
    return qdImport(nullptr, INVALID_HANDLE_VALUE, nullptr, result, &params, used);
}

TEST(ExportFaults, RealFaultInsideACallGivesFailedOnAnyThread) {
    for (auto fault : {FaultingHostObject::Fault::NullRead, FaultingHostObject::Fault::IntegerDivision}) {
        FaultingHostObject object(fault);
        auto check = [&object] {
            for (int repeat = 0; repeat < 3; ++repeat) {
                HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
                DWORD used = 0xDEAD;
                EXPECT_EQ(importFromHostObject(&object, &result, &used), 9);
                EXPECT_EQ(result, nullptr);
                EXPECT_EQ(used, 0xDEADu);
            }
        };
        check();
        std::thread other(check);
        other.join();
    }
}

// A node of the host's own DOM, handed over as the second-pass node: an element or a text. An element
// can be made to fault, in either way, when the walk asks for its children.
class HostNode final : public IXMLDOMElement, public IXMLDOMText {
  public:
    HostNode(DOMNodeType type, std::u16string name) : type_(type), name_(std::move(name)) {}

    void add(HostNode* child) {
        child->parent_ = this;
        children_.push_back(child);
    }
    void faultOnChildren(FaultingHostObject::Fault fault) {
        faults_ = true;
        fault_ = fault;
    }
    void setData(std::u16string data) { data_ = std::move(data); }
    int childListsAsked = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IXMLDOMNode || riid == IID_IDispatch ||
            (riid == IID_IXMLDOMElement && type_ == NODE_ELEMENT)) {
            *ppv = static_cast<IXMLDOMElement*>(this);
        } else if ((riid == IID_IXMLDOMText || riid == IID_IXMLDOMCharacterData) && type_ == NODE_TEXT) {
            *ppv = static_cast<IXMLDOMText*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) override {
        *name = SysAllocString(name_.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) override {
        *type = type_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** parent) override {
        *parent = parent_ ? static_cast<IXMLDOMElement*>(parent_) : nullptr;
        if (parent_ == nullptr) return S_FALSE;
        parent_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** children) override;
    HRESULT STDMETHODCALLTYPE hasChildNodes(VARIANT_BOOL* has) override {
        *has = (faults_ || !children_.empty()) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ownerDocument(IXMLDOMDocument** document) override {
        *document = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE put_text(BSTR text) override {
        data_ = text ? text : u"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_data(BSTR* data) override {
        *data = SysAllocString(data_.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE getAttribute(BSTR, VARIANT* value) override {
        VariantInit(value);
        value->vt = VT_NULL;
        return S_FALSE;
    }

#define QD_NOT_USED(signature)                     \
    HRESULT STDMETHODCALLTYPE signature override { \
        return E_NOTIMPL;                          \
    }
    QD_NOT_USED(GetTypeInfoCount(UINT*))
    QD_NOT_USED(GetTypeInfo(UINT, LCID, ITypeInfo**))
    QD_NOT_USED(GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*))
    QD_NOT_USED(Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*))
    QD_NOT_USED(get_nodeValue(VARIANT*))
    QD_NOT_USED(put_nodeValue(VARIANT))
    QD_NOT_USED(get_firstChild(IXMLDOMNode**))
    QD_NOT_USED(get_lastChild(IXMLDOMNode**))
    QD_NOT_USED(get_previousSibling(IXMLDOMNode**))
    QD_NOT_USED(get_nextSibling(IXMLDOMNode**))
    QD_NOT_USED(get_attributes(IXMLDOMNamedNodeMap**))
    QD_NOT_USED(insertBefore(IXMLDOMNode*, VARIANT, IXMLDOMNode**))
    QD_NOT_USED(replaceChild(IXMLDOMNode*, IXMLDOMNode*, IXMLDOMNode**))
    QD_NOT_USED(removeChild(IXMLDOMNode*, IXMLDOMNode**))
    QD_NOT_USED(appendChild(IXMLDOMNode*, IXMLDOMNode**))
    QD_NOT_USED(cloneNode(VARIANT_BOOL, IXMLDOMNode**))
    QD_NOT_USED(get_text(BSTR*))
    QD_NOT_USED(get_xml(BSTR*))
    QD_NOT_USED(get_namespaceURI(BSTR*))
    QD_NOT_USED(get_prefix(BSTR*))
    QD_NOT_USED(get_baseName(BSTR*))
    QD_NOT_USED(get_tagName(BSTR*))
    QD_NOT_USED(setAttribute(BSTR, VARIANT))
    QD_NOT_USED(removeAttribute(BSTR))
    QD_NOT_USED(getAttributeNode(BSTR, IXMLDOMAttribute**))
    QD_NOT_USED(put_data(BSTR))
    QD_NOT_USED(get_length(LONG*))
    QD_NOT_USED(substringData(LONG, LONG, BSTR*))
    QD_NOT_USED(appendData(BSTR))
    QD_NOT_USED(insertData(LONG, BSTR))
    QD_NOT_USED(deleteData(LONG, LONG))
    QD_NOT_USED(replaceData(LONG, LONG, BSTR))
    QD_NOT_USED(splitText(LONG, IXMLDOMText**))

  private:
    friend class HostNodeList;
    DOMNodeType type_;
    std::u16string name_;
    std::u16string data_;
    HostNode* parent_ = nullptr;
    std::vector<HostNode*> children_;
    bool faults_ = false;
    FaultingHostObject::Fault fault_ = FaultingHostObject::Fault::NullRead;
    ULONG refs_ = 1;
};

class HostNodeList final : public IXMLDOMNodeList {
  public:
    explicit HostNodeList(HostNode& owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IXMLDOMNodeList) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** node) override {
        *node = nullptr;
        if (index < 0 || static_cast<std::size_t>(index) >= owner_.children_.size()) return S_FALSE;
        *node = static_cast<IXMLDOMElement*>(owner_.children_[index]);
        (*node)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_length(LONG* length) override {
        *length = static_cast<LONG>(owner_.children_.size());
        return S_OK;
    }
    QD_NOT_USED(GetTypeInfoCount(UINT*))
    QD_NOT_USED(GetTypeInfo(UINT, LCID, ITypeInfo**))
    QD_NOT_USED(GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*))
    QD_NOT_USED(Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*))
    QD_NOT_USED(nextNode(IXMLDOMNode**))
    QD_NOT_USED(reset())
#undef QD_NOT_USED

  private:
    ~HostNodeList() = default;
    HostNode& owner_;
    ULONG refs_ = 1;
};

__attribute__((no_sanitize("undefined"))) HRESULT HostNode::get_childNodes(IXMLDOMNodeList** children) {
    *children = nullptr;
    ++childListsAsked;
    if (faults_) {
        if (fault_ == FaultingHostObject::Fault::NullRead) {
            volatile int* nowhere = nullptr;
            return *nowhere;
        }
        volatile int zero = 0;
        return 1 / zero;
    }
    *children = new HostNodeList(*this);
    return S_OK;
}

TEST(ExportFaults, RealFaultInsideOneNodeLosesOnlyThatNode) {
    for (auto fault : {FaultingHostObject::Fault::IntegerDivision, FaultingHostObject::Fault::NullRead}) {
        // The host's document gives the styles; its second-pass node is a DOM of its own in which the
        // middle paragraph faults when its children are asked for.
        _com_ptr_t<IXMLDOMDocument> host = makeHostDocument(u"<doc><p>x</p></doc>");
        HostNode root(NODE_ELEMENT, u"doc");
        HostNode first(NODE_ELEMENT, u"p"), middle(NODE_ELEMENT, u"p"), last(NODE_ELEMENT, u"p");
        HostNode before(NODE_TEXT, u"#text"), after(NODE_TEXT, u"#text");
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
        EXPECT_EQ(used, 0u);
        const qdhost::DecodeResult decoded = qdhost::decodeGlobalStream(result);
        GlobalFree(result);
        EXPECT_EQ(middle.childListsAsked, 1) << "the fault was raised";
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        std::u16string text;
        for (const auto& block : decoded.document().textBlocks) text += block.text;
        EXPECT_NE(text.find(u"before"), std::u16string::npos);
        EXPECT_NE(text.find(u"after"), std::u16string::npos);
    }
}

bool stillLocked(HGLOBAL block) {
    // One lock of our own: unlocking it reports whether another lock remains.
    if (!GlobalLock(block)) return false;
    return GlobalUnlock(block) != FALSE;
}

TEST(ExportFaults, UnwritableUsedCountGivesFailedAndLeavesTheGlobalSourceTheCallers) {
    ProtectedPage readOnly(PROT_READ, 0x33);
    DWORD* used = readOnly.as<DWORD>();
    const std::string xml = "<?xml version=\"1.0\"?><doc/>";
    GlobalBlock source = makeGlobalSource(xml);
    HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
    EXPECT_EQ(qdImport(source.get(), INVALID_HANDLE_VALUE, nullptr, &result, nullptr, used), ResultFailed);
    EXPECT_EQ(result, nullptr);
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
    qdFailReset();
    const WORD normal = qdImport(block.get(), INVALID_HANDLE_VALUE, nullptr, &result, nullptr, &used);
    ASSERT_EQ(normal, ResultOk);
    GlobalFree(result);
    // Fail each allocation of the call in turn: outside the node walk the call gives 3, inside it the
    // node is lost and the import goes on; never anything else, and never a block with a failure.
    WORD code = ResultNoMemory;
    for (int failing = 1; failing <= 2000; ++failing) {
        qdFailReset();
        qdFailAfter(QD_FAIL_MODULE_ALLOC, failing);
        result = reinterpret_cast<HGLOBAL>(0x1);
        code = qdImport(block.get(), INVALID_HANDLE_VALUE, nullptr, &result, nullptr, &used);
        if (failing == 1) {
            EXPECT_EQ(code, ResultNoMemory);
        }
        ASSERT_TRUE(code == ResultNoMemory || code == ResultOk) << "allocation " << failing << ": " << code;
        EXPECT_EQ(result != nullptr, code == ResultOk) << "allocation " << failing;
        if (result) GlobalFree(result);
    }
    qdFailReset();
    EXPECT_EQ(code, normal) << "once no allocation fails the call ends as usual";
}

TEST(ExportFaults, HostAllocationsKeepTheStandardFailure) {
    qdFailReset();
    qdFailAfter(QD_FAIL_MODULE_ALLOC, 1);
    auto hostObject = std::make_unique<int>(7);  // the host's own operator new: not the module's
    EXPECT_EQ(*hostObject, 7);
    GlobalBlock block = makeGlobalSource("<doc/>");
    HGLOBAL result = nullptr;
    DWORD used = 0;
    EXPECT_EQ(qdImport(block.get(), INVALID_HANDLE_VALUE, nullptr, &result, nullptr, &used), ResultNoMemory)
        << "the pending failure is still the module's";
    qdFailReset();
    EXPECT_THROW((void)::operator new (std::size_t{1} << 62), std::bad_alloc);
}

}  // namespace
