// Loading from locations: the url a document reports, missing resources, the class table.
#include "dom_test_support.h"

using namespace domtest;

namespace {

// The test framework builds a new fixture object for each test, so files written in one test go to
// that test's own TempFolder object.
class DomLocation : public ::testing::Test {
  protected:
    TempFolder folder;
    std::string dirUrl() const { return "file:///Z:" + folder.path() + "/"; }
};

TEST_F(DomLocation, UrlOfEachKindOfLocation) {
    folder.write("doc.xml", "<a/>");
    // The name holds a literal percent sign before 41. If the url left it unescaped, a reader
    // would decode "%41" to "A" and look for another file; with the percent sign written as %25
    // the name survives.
    folder.write("a%41#b?\xC3\xA9 c.xml", "<a/>");
    struct Case {
        std::u16string location;
        std::string url;
    };
    // The first four rows reach one file by Windows path, Unix path, Unix path with dot segments,
    // and Z: url, and must report the same Z: url. The fifth, a file url without a drive, is
    // reported exactly as it was given.
    const Case cases[] = {
        {folder.windowsPath("doc.xml"), dirUrl() + "doc.xml"},
        {qd::utf8ToUtf16(folder.path() + "/doc.xml"), dirUrl() + "doc.xml"},
        {qd::utf8ToUtf16(folder.path() + "/./x/../doc.xml"), dirUrl() + "doc.xml"},
        {qd::utf8ToUtf16(dirUrl() + "doc.xml"), dirUrl() + "doc.xml"},
        {qd::utf8ToUtf16("file://" + folder.path() + "/doc.xml"), "file://" + folder.path() + "/doc.xml"},
        // Only '%', '#' and '?' are escaped; other characters stay as they are.
        {folder.windowsPath("a%41#b?\xC3\xA9 c.xml"), dirUrl() + "a%2541%23b%3F\xC3\xA9 c.xml"},
    };
    for (const auto& c : cases) {
        // A new document for each row keeps a url left by the row before from passing for this
        // one.
        IXMLDOMDocumentPtr doc = newDocument();
        LoadOutcome out = loadLocation(doc, c.location);
        EXPECT_EQ(out.errorCode, 0) << c.url;
        EXPECT_EQ(out.hr, S_OK) << c.url;
        EXPECT_EQ(urlOf(doc), c.url);
    }
}

TEST_F(DomLocation, RelativePathAgainstTheCurrentDirectory) {
    folder.write("sub/rel.xml", "<r/>");
    // The current directory belongs to the whole process, so it is saved here and put back once
    // the load is done.
    std::string before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    IXMLDOMDocumentPtr doc = newDocument();
    // The backslash of the given path has to come out as a slash in the url.
    LoadOutcome out = loadLocation(doc, u"sub\\rel.xml");
    // The directory is restored before the url is read, so the document must have made the
    // location absolute while loading and not when asked.
    std::filesystem::current_path(before);
    EXPECT_EQ(out.errorCode, 0);
    EXPECT_EQ(urlOf(doc), dirUrl() + "sub/rel.xml");
}

// A location that cannot be read is not a failing HRESULT. The call gives S_FALSE with
// VARIANT_FALSE, and the cause is found in the parse error.
TEST_F(DomLocation, UnreadableLocationsFailThroughParseError) {
    folder.write("dir/inner.xml", "<a/>");
    // The rows are a missing file, a folder, a path on another drive, an empty string and a scheme
    // the loader does not read. One error code covers all five.
    const std::u16string cases[] = {
        folder.windowsPath("missing.xml"), folder.windowsPath("dir"), u"C:\\elsewhere\\doc.xml", u"",
        u"gopher://127.0.0.1/doc.xml",
    };
    for (const auto& location : cases) {
        IXMLDOMDocumentPtr doc = newDocument();
        LoadOutcome out = loadLocation(doc, location);
        EXPECT_EQ(out.hr, S_FALSE);
        EXPECT_EQ(out.ok, VARIANT_FALSE);
        EXPECT_EQ(out.errorCode, QD_XML_E_RESOURCE_NOT_FOUND);
        EXPECT_EQ(urlOf(doc), "<none>");
    }
}

TEST_F(DomLocation, BytesHaveNoUrl) {
    IXMLDOMDocumentPtr doc = newDocument();
    folder.write("doc.xml", "<a/>");
    // This load gives the document a url first. Without it the last check would pass on a document
    // that never had one.
    EXPECT_EQ(loadLocation(doc, folder.windowsPath("doc.xml")).errorCode, 0);
    // Loading bytes into the same document must clear the url of the earlier load.
    EXPECT_EQ(loadBytes(doc, "<a/>").errorCode, 0);
    EXPECT_EQ(urlOf(doc), "<none>");
}

// This test creates the object through COM itself and holds raw pointers, so each reference it
// takes is released by hand and can be counted.
TEST(DomClass, CreatedThroughItsProgId) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Msxml2.DOMDocument", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_DOMDocument);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
              S_OK);
    EXPECT_EQ(OleRun(unknown), S_OK);
    // The interface id is written out in numbers, so the query succeeds only if the object answers
    // to exactly this id, whatever a header constant says.
    const IID documentIid = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
    IXMLDOMDocument* doc = nullptr;
    ASSERT_EQ(unknown->QueryInterface(documentIid, reinterpret_cast<void**>(&doc)), S_OK);
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(doc->loadXML(_bstr_t(u"<a/>").GetBSTR(), &ok), S_OK);
    IXMLDOMElement* element = nullptr;
    // A refused query must leave a null pointer and take no reference; an extra reference would
    // show in the final count below.
    EXPECT_EQ(unknown->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element)), E_NOINTERFACE);
    EXPECT_EQ(element, nullptr);
    // Both pointers count on one object, so doc goes first and the release of unknown must then
    // bring the count to zero.
    doc->Release();
    EXPECT_EQ(unknown->Release(), 0u);
    // COM is closed after the last interface pointer is gone, since no object may be used beyond
    // this call.
    CoUninitialize();
}

struct DoctypeCase {
    const char* xml;
    const char* attributes;  // "NAME=value" items in order, space-separated
};

class DomDoctype : public ::testing::TestWithParam<DoctypeCase> {};

TEST_P(DomDoctype, ExternalIdentifiersAsAttributes) {
    IXMLDOMDocumentPtr doc = newDocument();
    // With externals off the loader need not look for the DTD files the rows name, which do not
    // exist; just the identifiers matter here.
    doc->put_resolveExternals(VARIANT_FALSE);
    ASSERT_EQ(loadBytes(doc, GetParam().xml).errorCode, 0);
    IXMLDOMDocumentTypePtr doctype;
    ASSERT_EQ(doc->get_doctype(&doctype), S_OK);
    EXPECT_EQ(nameOf(IXMLDOMNodePtr(doctype)), "root");
    IXMLDOMNamedNodeMapPtr map;
    ASSERT_EQ(doctype->get_attributes(&map), S_OK);
    // The map must exist even for the rows without identifiers, where it is merely empty.
    ASSERT_TRUE(map);
    LONG length = -1;
    map->get_length(&length);
    std::string seen;
    for (LONG i = 0; i < length; ++i) {
        IXMLDOMNodePtr item;
        ASSERT_EQ(map->get_item(i, &item), S_OK);
        _variant_t value;
        item->get_nodeValue(&value);
        EXPECT_EQ(value.vt, VT_BSTR);
        // The separator goes before each item but the first, so an empty map gives "" and two
        // items give "PUBLIC=... SYSTEM=...".
        if (!seen.empty()) seen += ' ';
        seen += nameOf(item) + "=" + utf8(value.bstrVal);
    }
    EXPECT_EQ(seen, GetParam().attributes);
    // An index equal to the length is one past the end. For an empty map that is index 0.
    IXMLDOMNodePtr beyond;
    EXPECT_EQ(map->get_item(length, &beyond), S_FALSE);
}

// PUBLIC comes before SYSTEM when both are present. The bare ampersand in "a&b.dtd" stays as
// written, because references are not recognised in a system identifier, and an internal subset
// adds no attribute.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, DomDoctype,
    ::testing::Values(DoctypeCase{"<!DOCTYPE root PUBLIC '-//Q//DTD x//EN' 'sub/x.dtd'><root/>",
                                  "PUBLIC=-//Q//DTD x//EN SYSTEM=sub/x.dtd"},
                      DoctypeCase{"<!DOCTYPE root SYSTEM \"a&b.dtd\"><root/>", "SYSTEM=a&b.dtd"},
                      DoctypeCase{"<!DOCTYPE root><root/>", ""},
                      DoctypeCase{"<!DOCTYPE root [<!ELEMENT root ANY>]><root/>", ""}));

class DomExternalDtd : public ::testing::Test {
  protected:
    // The files form a chain: doc.xml names sub/d.dtd, which pulls in more.ent through %more;.
    // That last name is relative to the DTD, so it must be found in sub and not beside doc.xml.
    void SetUp() override {
        folder.write(dir + "sub/d.dtd",
                     "<!ENTITY ext 'External text'>\n"
                     "<!ATTLIST p kind CDATA 'default-kind' fixed CDATA #FIXED 'f'>\n"
                     "<!ENTITY % more SYSTEM 'more.ent'>\n%more;\n");
        folder.write(dir + "sub/more.ent", "<!ENTITY deep 'Deep'>");
        folder.write(dir + "doc.xml",
                     "<!DOCTYPE doc SYSTEM 'sub/d.dtd'><doc>&ext;<p kind='own'/><p/>&deep;</doc>");
    }
    TempFolder folder;
    // Characters a URL escapes or leaves as they are: the DTD is still found beside the document.
    const std::string dir = "d\xC3\xA9#s%41/";
};

TEST_F(DomExternalDtd, EntitiesAndDefaultAttributesFromTheDtd) {
    IXMLDOMDocumentPtr doc = newDocument();
    ASSERT_EQ(loadLocation(doc, folder.windowsPath(dir + "doc.xml")).errorCode, 0);
    IXMLDOMNodePtr root = rootOf(doc);
    // Entity references stay nodes of type 5 in the tree, and their replacement text is seen
    // beneath them.
    EXPECT_EQ(shapeOf(root), "5:ext 1:p 1:p 5:deep");
    auto kids = childrenOf(root);
    EXPECT_EQ(shapeOf(kids[0]), "3:#text");
    EXPECT_EQ(textOf(kids[0]), "External text");
    // This entity is declared in more.ent, so its text shows that the nested file was read too.
    EXPECT_EQ(textOf(kids[3]), "Deep");
    struct Case {
        int child;
        const char16_t* name;
        const char* value;
    };
    // Child 1 writes its own kind, which wins over the default, yet still receives the fixed
    // attribute it left out. Child 2 writes nothing and gets "default-kind".
    const Case cases[] = {{1, u"kind", "own"}, {2, u"kind", "default-kind"}, {1, u"fixed", "f"}};
    for (const auto& c : cases) {
        _variant_t value;
        EXPECT_EQ(IXMLDOMElementPtr(kids[c.child])->getAttribute(_bstr_t(c.name).GetBSTR(), &value), S_OK);
        ASSERT_EQ(value.vt, VT_BSTR);
        EXPECT_EQ(utf8(value.bstrVal), c.value);
    }
}

// An external parsed entity is read at its first reference, relative to the subset that declares
// it, and every reference shows its content; one that cannot be read leaves its references empty.
TEST_F(DomExternalDtd, ExternalParsedEntitiesAreRead) {
    folder.write(dir + "sub/chapter.xml", "Chapter <b>one</b> text");
    // The entity has its own encoding declaration: the single byte E9 must become the two UTF-8
    // bytes C3 A9 in the tree, whatever encoding the document uses.
    folder.write(dir + "part.xml", "<?xml version='1.0' encoding='ISO-8859-1'?>Part \xE9");
    folder.write(dir + "sub/e.dtd", "<!ENTITY chapter SYSTEM 'chapter.xml'>");
    folder.write(dir + "broken.xml", "<b>unclosed");
    struct Case {
        const char* document;
        bool resolveExternals;
        LONG errorCode;
        const char* texts;  // the text of each entity reference, in order
    };
    const Case cases[] = {
        {"<!DOCTYPE doc SYSTEM 'sub/e.dtd'><doc>&chapter;<p/>&chapter;</doc>", true, 0,
         "[Chapter one text][Chapter one text]"},
        {"<!DOCTYPE doc [<!ENTITY part SYSTEM 'part.xml'>]><doc>&part;</doc>", true, 0, "[Part \xC3\xA9]"},
        {"<!DOCTYPE doc [<!ENTITY gone SYSTEM 'missing.xml'>]><doc>&gone;</doc>", true, 0, "[]"},
        // Reading it validates nothing.
        {"<!DOCTYPE doc [<!ELEMENT doc (q)><!ENTITY part SYSTEM 'part.xml'>]><doc>&part;<p/></doc>", true, 0,
         "[Part \xC3\xA9]"},
        {"<!DOCTYPE doc [<!ENTITY part SYSTEM 'part.xml'>]><doc>&part;</doc>", false, 0, "[]"},
        {"<!DOCTYPE doc [<!ENTITY broken SYSTEM 'broken.xml'>]><doc>&broken;</doc>", true, QD_XML_E_SYNTAX,
         ""},
    };
    for (const Case& c : cases) {
        // Each row overwrites the same file, so the entity names resolve against the same folder.
        folder.write(dir + "entities.xml", c.document);
        IXMLDOMDocumentPtr doc = newDocument();
        doc->put_resolveExternals(c.resolveExternals ? VARIANT_TRUE : VARIANT_FALSE);
        ASSERT_EQ(loadLocation(doc, folder.windowsPath(dir + "entities.xml")).errorCode, c.errorCode)
            << c.document;
        // A row that expects an error has no texts to compare.
        if (c.errorCode != 0) continue;
        std::string texts;
        // Brackets tell an empty reference, "[]", from no reference at all, "". Other children,
        // such as the p between two references, are passed over.
        for (const IXMLDOMNodePtr& child : childrenOf(rootOf(doc)))
            if (typeOf(child) == NODE_ENTITY_REFERENCE) texts += "[" + textOf(child) + "]";
        EXPECT_EQ(texts, c.texts) << c.document;
    }
}

// A parameter entity the internal subset declares is found beside the document, whatever
// characters the document's folder has.
TEST_F(DomExternalDtd, ParameterEntityOfTheInternalSubsetBesideTheDocument) {
    folder.write(dir + "p.ent", "<!ENTITY pe 'From the parameter entity'>");
    // The reference %p; must be read before the content, since &pe; is declared only in that file.
    folder.write(dir + "pe.xml", "<!DOCTYPE doc [<!ENTITY % p SYSTEM 'p.ent'>%p;]><doc>&pe;</doc>");
    IXMLDOMDocumentPtr doc = newDocument();
    ASSERT_EQ(loadLocation(doc, folder.windowsPath(dir + "pe.xml")).errorCode, 0);
    EXPECT_EQ(textOf(rootOf(doc)), "From the parameter entity");
}

TEST_F(DomExternalDtd, NotReadWhenExternalsAreOff) {
    IXMLDOMDocumentPtr doc = newDocument();
    doc->put_resolveExternals(VARIANT_FALSE);
    // The document uses no entity, so it can load without its DTD; the missing default attribute
    // is then the sign that the DTD was not read.
    folder.write(dir + "plain.xml", "<!DOCTYPE doc SYSTEM 'sub/d.dtd'><doc><p/></doc>");
    ASSERT_EQ(loadLocation(doc, folder.windowsPath(dir + "plain.xml")).errorCode, 0);
    _variant_t value;
    // An absent attribute gives S_FALSE and VT_NULL, unlike an empty one.
    EXPECT_EQ(IXMLDOMElementPtr(childrenOf(rootOf(doc))[0])->getAttribute(_bstr_t(u"kind").GetBSTR(), &value),
              S_FALSE);
    EXPECT_EQ(value.vt, VT_NULL);
}

TEST_F(DomExternalDtd, MissingDtdDoesNotFailTheLoad) {
    folder.write(dir + "lost.xml", "<!DOCTYPE doc SYSTEM 'nowhere/none.dtd'><doc>t</doc>");
    IXMLDOMDocumentPtr doc = newDocument();
    EXPECT_EQ(loadLocation(doc, folder.windowsPath(dir + "lost.xml")).errorCode, 0);
    EXPECT_EQ(shapeOf(rootOf(doc)), "3:#text");
}

TEST_F(DomExternalDtd, BytesResolveAgainstTheCurrentDirectory) {
    std::string before = std::filesystem::current_path();
    // Bytes have no location of their own, so the DTD's relative name is resolved from here.
    std::filesystem::current_path(folder.path() + "/" + dir);
    IXMLDOMDocumentPtr doc = newDocument();
    LoadOutcome out = loadBytes(doc, "<!DOCTYPE doc SYSTEM 'sub/d.dtd'><doc>&ext;</doc>");
    // The directory is put back before the checks, so a failed check cannot leave the process in
    // this folder.
    std::filesystem::current_path(before);
    EXPECT_EQ(out.errorCode, 0);
    EXPECT_EQ(shapeOf(rootOf(doc)), "5:ext");
}

}  // namespace
