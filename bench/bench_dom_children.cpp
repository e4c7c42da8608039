// Reading every child of a wide element by index, as the import's walk does: the cost per child
// should stay flat as the element widens.
#include <benchmark/benchmark.h>

#include <string>

#include "qdplatform/comdef.h"
#include "qdplatform/msxml.h"
#include "qdplatform/qdextras.h"

namespace {

QD_SMARTPTR_TYPEDEF(IXMLDOMDocument);
QD_SMARTPTR_TYPEDEF(IXMLDOMElement);
QD_SMARTPTR_TYPEDEF(IXMLDOMNode);
QD_SMARTPTR_TYPEDEF(IXMLDOMNodeList);

// No white space separates the elements, so the root's list holds exactly the c elements, with no
// text nodes between them.
IXMLDOMDocumentPtr wideDocument(long children) {
    std::u16string xml = u"<wide>";
    for (long i = 0; i < children; ++i) xml += u"<c>t</c>";
    xml += u"</wide>";
    IXMLDOMDocument* raw = nullptr;
    qdCreateDomDocument(IID_IXMLDOMDocument, reinterpret_cast<void**>(&raw));
    // The false makes the pointer take over the reference already held in raw; adding another
    // would leak the document.
    IXMLDOMDocumentPtr doc(raw, false);
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->loadXML(_bstr_t(xml).GetBSTR(), &ok);
    return doc;
}

void ReadAllChildren(benchmark::State& state) {
    IXMLDOMDocumentPtr doc = wideDocument(state.range(0));
    IXMLDOMElementPtr root;
    doc->get_documentElement(&root);
    for (auto _ : state) {
        // The list is fetched anew in each pass, so the time covers getting it and its length as
        // well as the indexed reads.
        IXMLDOMNodeListPtr list;
        root->get_childNodes(&list);
        LONG length = 0;
        list->get_length(&length);
        for (LONG i = 0; i < length; ++i) {
            IXMLDOMNodePtr child;
            list->get_item(i, &child);
            benchmark::DoNotOptimize(child.GetInterfacePtr());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReadAllChildren)->Range(1 << 10, 1 << 17);

// An append between two readings, as the placeholder append of an empty element does.
void ReadAfterAppend(benchmark::State& state) {
    IXMLDOMDocumentPtr doc = wideDocument(state.range(0));
    IXMLDOMElementPtr root;
    doc->get_documentElement(&root);
    IXMLDOMNodeListPtr list;
    root->get_childNodes(&list);
    for (auto _ : state) {
        // Each pass leaves its element in the tree, so the root grows steadily wider than
        // state.range(0).
        IXMLDOMElement* extra = nullptr;
        doc->createElement(_bstr_t(u"extra").GetBSTR(), &extra);
        IXMLDOMNodePtr appended;
        root->appendChild(extra, &appended);
        // The tree keeps its own reference after the append, so the one from createElement is
        // given up here.
        extra->Release();
        LONG length = 0;
        // The list was taken before the loop but is live: the length counts the new child, whose
        // index is length - 1.
        list->get_length(&length);
        IXMLDOMNodePtr last;
        list->get_item(length - 1, &last);
        benchmark::DoNotOptimize(last.GetInterfacePtr());
    }
}
BENCHMARK(ReadAfterAppend)->Range(1 << 10, 1 << 17);

}  // namespace

BENCHMARK_MAIN();
