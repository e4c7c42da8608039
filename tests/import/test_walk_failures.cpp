// A node whose handling fails ends alone: the state it changed is put back, and very deep DOMs are
// cut off instead of exhausting the stack.
#include <pthread.h>

#include <map>

#include "import/dom/dom_calls.h"
#include "import/reader/depth_limit.h"
#include "tests/import/reader_harness.h"

namespace {

using harness::Para;

// A host's own DOM node: an element or a text whose child list can be made to fail.
class FakeNode final : public IXMLDOMElement, public IXMLDOMText {
  public:
    FakeNode(DOMNodeType type, std::u16string name) : type_(type), name_(std::move(name)) {}

    void add(FakeNode* child) {
        child->parent_ = this;
        children_.push_back(child);
    }
    void failChildren() { failChildren_ = true; }
    // A text node that answers for its text interface but not for the character-data one.
    void answerTextInterfaceOnly() { textInterfaceOnly_ = true; }
    // A place in the child list that answers with no node.
    void addHole() { children_.push_back(nullptr); }
    void setAttribute(const std::u16string& name, const std::u16string& value) { attributes_[name] = value; }
    const std::u16string& data() const { return data_; }
    void setData(std::u16string data) { data_ = std::move(data); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IXMLDOMNode || riid == IID_IDispatch ||
            (riid == IID_IXMLDOMElement && type_ == NODE_ELEMENT)) {
            *ppv = static_cast<IXMLDOMElement*>(this);
        } else if ((riid == IID_IXMLDOMText || (riid == IID_IXMLDOMCharacterData && !textInterfaceOnly_)) &&
                   type_ == NODE_TEXT) {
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
        *has = (failChildren_ || !children_.empty()) ? VARIANT_TRUE : VARIANT_FALSE;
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
    HRESULT STDMETHODCALLTYPE getAttribute(BSTR name, VARIANT* value) override {
        VariantInit(value);
        auto it = attributes_.find(name);
        if (it == attributes_.end()) {
            value->vt = VT_NULL;
            return S_FALSE;
        }
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocString(it->second.c_str());
        return S_OK;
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
    friend class FakeList;
    DOMNodeType type_;
    std::u16string name_;
    std::u16string data_;
    FakeNode* parent_ = nullptr;
    std::vector<FakeNode*> children_;
    std::map<std::u16string, std::u16string> attributes_;
    bool failChildren_ = false;
    bool textInterfaceOnly_ = false;
    ULONG refs_ = 1;
};

class FakeList final : public IXMLDOMNodeList {
  public:
    explicit FakeList(FakeNode& owner) : owner_(owner) {}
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
        if (owner_.children_[index] == nullptr) return S_FALSE;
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
    ~FakeList() = default;
    FakeNode& owner_;
    ULONG refs_ = 1;
};

HRESULT FakeNode::get_childNodes(IXMLDOMNodeList** children) {
    *children = nullptr;
    if (failChildren_) return E_FAIL;
    *children = new FakeList(*this);
    return S_OK;
}

IXMLDOMDocumentPtr loadHost(const char16_t* xml) {
    IXMLDOMDocumentPtr doc = dom::createDocument();
    VARIANT_BOOL ok = VARIANT_FALSE;
    BSTR text = SysAllocString(xml);
    EXPECT_EQ(doc->loadXML(text, &ok), S_OK);
    SysFreeString(text);
    return doc;
}

class WalkFailures : public ::testing::Test {
  protected:
    harness::ComApartment com;
};

TEST_F(WalkFailures, FailingElementPutsBackStylesSuppressionAndLink) {
    // The host's document gives the styles; its second-pass node is a DOM of its own in which an
    // inline element with a link and a suppressing element both fail half-way.
    IXMLDOMDocumentPtr host = loadHost(u"<doc><p>x</p><i href=\"h\">y</i></doc>");
    FakeNode p(NODE_ELEMENT, u"p");
    FakeNode before(NODE_TEXT, u"#text");
    before.setData(u"before");
    FakeNode link(NODE_ELEMENT, u"i");
    link.setAttribute(u"href", u"target");
    link.failChildren();
    FakeNode hide(NODE_ELEMENT, u"h");
    hide.failChildren();
    FakeNode after(NODE_TEXT, u"#text");
    after.setData(u" after ");
    p.add(&before);
    p.add(&link);
    p.add(&hide);
    p.add(&after);

    FilterParams params = harness::emptyParams();
    params.hostDocument = host;
    params.secondPassNode = static_cast<IXMLDOMElement*>(&p);
    params.importFlags = 0x400;
    QdCssFormatter reader(&params);
    harness::addRule(reader, {u"i", 6});
    harness::addRule(reader, {u"h", 21});
    DWORD count = 0;
    auto doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);

    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"before after", "p"}}));
    for (const auto& run : harness::runs(*doc)) {
        EXPECT_EQ(run.link, 0u) << run;
        EXPECT_EQ(run.style, "p") << run;
    }
    EXPECT_EQ(after.data(), u"after");
}

TEST_F(WalkFailures, MissingChildEndsItsParentOnly) {
    IXMLDOMDocumentPtr host = loadHost(u"<doc><p>x</p><q>y</q></doc>");
    FakeNode root(NODE_ELEMENT, u"doc");
    FakeNode p(NODE_ELEMENT, u"p");
    FakeNode before(NODE_TEXT, u"#text");
    before.setData(u"before");
    FakeNode after(NODE_TEXT, u"#text");
    after.setData(u"after");
    FakeNode q(NODE_ELEMENT, u"q");
    FakeNode next(NODE_TEXT, u"#text");
    next.setData(u"next");
    p.add(&before);
    p.addHole();
    p.add(&after);
    q.add(&next);
    root.add(&p);
    root.add(&q);

    FilterParams params = harness::emptyParams();
    params.hostDocument = host;
    params.secondPassNode = static_cast<IXMLDOMElement*>(&root);
    QdCssFormatter reader(&params);
    DWORD count = 0;
    auto doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);

    // The list's hole ends the handling of p; its parent goes on with q.
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"before", "p"}, {"next", "q"}}));
    EXPECT_EQ(after.data(), u"after");
}

TEST_F(WalkFailures, HostTextIsReadThroughTheTextInterface) {
    IXMLDOMDocumentPtr host = loadHost(u"<doc><p>x</p></doc>");
    FakeNode p(NODE_ELEMENT, u"p");
    FakeNode text(NODE_TEXT, u"#text");
    text.setData(u" host  text ");
    text.answerTextInterfaceOnly();
    p.add(&text);
    FilterParams params = harness::emptyParams();
    params.hostDocument = host;
    params.secondPassNode = static_cast<IXMLDOMElement*>(&p);
    QdCssFormatter reader(&params);
    DWORD count = 0;
    auto doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"host text", "p"}}));
    EXPECT_EQ(text.data(), u"host text");
}

// A table, row or cell whose handling fails after it opened a table closes that table: the rest of
// the document is not read into it.
struct TableFailureCase {
    const char* what;
    std::vector<std::string> rows;
};

class TableFailures : public WalkFailures {
  protected:
    std::shared_ptr<FmtObject> importFake(FakeNode& root) {
        host_ = loadHost(u"<doc><t/></doc>");
        params_.hostDocument = host_;
        params_.secondPassNode = static_cast<IXMLDOMElement*>(&root);
        reader_ = std::make_unique<QdCssFormatter>(&params_);
        harness::addRule(*reader_, {u"t", 11});
        harness::addRule(*reader_, {u"r", 16});
        harness::addRule(*reader_, {u"c", 19});
        DWORD count = 0;
        return reader_->generate(reinterpret_cast<const BYTE*>(""), &count, false);
    }
    // Each row's cells as their text (line feeds as "|") and width.
    static std::vector<std::string> rows(const FmtObject& doc) {
        std::vector<std::string> out;
        const TextBlock& block = *doc.textBlocks()[0];
        for (const auto& row : block.rows()) {
            std::string line = row->level > 1 ? "L" + std::to_string(row->level) + " " : "";
            for (const auto& cell : row->cells) {
                std::string text = "-";
                if (cell->first != 0xFFFF) {
                    text =
                        harness::narrow(block.blockText().substr(cell->first - 1u, cell->last - cell->first));
                    for (char& ch : text) ch = ch == '\n' ? '|' : ch;
                }
                line += text + "+" + std::to_string(cell->width) + " ";
            }
            out.push_back(line);
        }
        return out;
    }
    bool outsideTables() const { return reader_->tableContext == nullptr && reader_->tableStack.empty(); }

    IXMLDOMDocumentPtr host_;
    FilterParams params_ = harness::emptyParams();
    std::unique_ptr<QdCssFormatter> reader_;
};

FakeNode* textNode(std::vector<std::unique_ptr<FakeNode>>& nodes, const char16_t* data) {
    nodes.push_back(std::make_unique<FakeNode>(NODE_TEXT, u"#text"));
    nodes.back()->setData(data);
    return nodes.back().get();
}

FakeNode* element(std::vector<std::unique_ptr<FakeNode>>& nodes, const char16_t* name) {
    nodes.push_back(std::make_unique<FakeNode>(NODE_ELEMENT, name));
    return nodes.back().get();
}

TEST_F(TableFailures, AFailingTableIsFinishedAndLeft) {
    std::vector<std::unique_ptr<FakeNode>> nodes;
    FakeNode* root = element(nodes, u"doc");
    FakeNode* t = element(nodes, u"t");
    FakeNode* r = element(nodes, u"r");
    FakeNode* c = element(nodes, u"c");
    FakeNode* p = element(nodes, u"p");
    c->add(textNode(nodes, u"in"));
    r->add(c);
    t->add(r);
    t->addHole();
    p->add(textNode(nodes, u"after"));
    root->add(t);
    root->add(p);
    auto doc = importFake(*root);
    EXPECT_TRUE(outsideTables());
    EXPECT_EQ(rows(*doc), (std::vector<std::string>{"in+20 "}));
    EXPECT_EQ(harness::paragraphs(*doc), (std::vector<Para>{{"in", "c"}, {"after", "p"}}));
}

TEST_F(TableFailures, AFailingLoneCellEndsItsTable) {
    std::vector<std::unique_ptr<FakeNode>> nodes;
    FakeNode* root = element(nodes, u"doc");
    FakeNode* c = element(nodes, u"c");
    FakeNode* p = element(nodes, u"p");
    c->failChildren();
    p->add(textNode(nodes, u"after"));
    root->add(c);
    root->add(p);
    auto doc = importFake(*root);
    EXPECT_TRUE(outsideTables());
    EXPECT_EQ(rows(*doc), (std::vector<std::string>{"-+20 "}));
}

TEST_F(TableFailures, AFailingNestedRowGivesTheOuterTableBack) {
    std::vector<std::unique_ptr<FakeNode>> nodes;
    FakeNode* root = element(nodes, u"t");
    FakeNode* c = element(nodes, u"c");
    FakeNode* r = element(nodes, u"r");
    FakeNode* inner = element(nodes, u"c");
    inner->add(textNode(nodes, u"in"));
    r->add(inner);
    r->addHole();
    c->add(textNode(nodes, u"x"));
    c->add(r);
    c->add(textNode(nodes, u"tail"));
    root->add(c);
    auto doc = importFake(*root);
    EXPECT_TRUE(outsideTables());
    EXPECT_EQ(rows(*doc), (std::vector<std::string>{"x|in|tail+20 ", "L2 in+20 "}));
}

// A chain of depth elements named e below the document element, the innermost holding "deep".
IXMLDOMDocumentPtr deepDocument(int depth) {
    IXMLDOMDocumentPtr doc = loadHost(u"<doc><p>top</p></doc>");
    IXMLDOMNodePtr node = dom::documentElement(doc);
    for (int i = 0; i < depth; ++i) {
        IXMLDOMNodePtr child = dom::createElement(doc, u"e");
        dom::appendChild(node, child);
        node = child;
    }
    dom::appendChild(node, dom::createTextNode(doc, u"deep"));
    return doc;
}

struct DeepImport {
    IXMLDOMDocument* host;
    std::vector<Para> paragraphs;
    bool ok = false;
};

// Imports on a thread with a 1 MB stack.
void* importOnSmallStack(void* arg) {
    auto* job = static_cast<DeepImport*>(arg);
    CoInitialize(nullptr);
    {
        FilterParams params = harness::emptyParams();
        params.hostDocument = job->host;
        QdCssFormatter reader(&params);
        // Transparent elements make every text look up its paragraph style through all ancestors.
        harness::addRule(reader, {u"doc", 13});
        harness::addRule(reader, {u"e", 13});
        DWORD count = 0;
        auto doc = reader.generate(reinterpret_cast<const BYTE*>(""), &count, false);
        job->paragraphs = harness::paragraphs(*doc);
        job->ok = true;
    }
    CoUninitialize();
    return nullptr;
}

std::vector<Para> importDeep(IXMLDOMDocument* host) {
    DeepImport job{host, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attr, importOnSmallStack, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(job.ok);
    return job.paragraphs;
}

// Looks up the style of the innermost element of a deep chain on a thread with a 1 MB stack.
void* styleOfDeepestElement(void* arg) {
    auto* job = static_cast<DeepImport*>(arg);
    CoInitialize(nullptr);
    {
        FilterParams params = harness::emptyParams();
        QdCssFormatter reader(&params);
        IXMLDOMNodePtr node = dom::documentElement(job->host);
        while (true) {
            IXMLDOMNodePtr child =
                dom::listItem(dom::childNodes(node), dom::listLength(dom::childNodes(node)) - 1);
            if (!child || dom::nodeType(child) != NODE_ELEMENT) break;
            node = child;
        }
        try {
            reader.getParaStyle(node, true, nullptr);
        } catch (const DepthLimitExceeded&) {
            job->ok = true;
        }
    }
    CoUninitialize();
    return nullptr;
}

TEST_F(WalkFailures, StyleLookupOverTooManyAncestorsStops) {
    IXMLDOMDocumentPtr host = deepDocument(20000);
    DeepImport job{host, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, styleOfDeepestElement, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(job.ok);
}

TEST_F(WalkFailures, SubtreesBelowTheDepthLimitAreDropped) {
    IXMLDOMDocumentPtr host = deepDocument(20000);
    EXPECT_EQ(importDeep(host), (std::vector<Para>{{"top", "p"}}));
}

TEST_F(WalkFailures, DocumentsWithinTheDepthLimitAreWalkedWhole) {
    IXMLDOMDocumentPtr host = deepDocument(kMaxDomDepth - 8);
    EXPECT_EQ(importDeep(host), (std::vector<Para>{{"top", "p"}, {"deep", "e"}}));
}

}  // namespace
