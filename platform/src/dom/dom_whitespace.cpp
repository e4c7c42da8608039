#include "dom/dom_whitespace.h"

#include "dom/dom_exposed_child.h"

namespace qd::dom {

namespace {

bool onlyXmlWhiteSpace(const xmlChar* text) {
    for (const xmlChar* p = text; p && *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
    return true;
}

// Whether the document type declares attributes, whose defaults an element may take xml:space from.
bool declaresAttributes(xmlDocPtr doc) {
    return (doc->intSubset && doc->intSubset->attributes) || (doc->extSubset && doc->extSubset->attributes);
}

bool hasSpaceAttribute(xmlNodePtr element) {
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next)
        if (attr->ns && xmlStrEqual(attr->ns->href, XML_XML_NAMESPACE) &&
            xmlStrEqual(attr->name, reinterpret_cast<const xmlChar*>("space")))
            return true;
    return false;
}

// xml:space on the element: 1 preserve, 0 default, -1 not given (inherited). Most elements have
// no attribute of that name and no declared default: they are answered without a lookup.
int spaceSetting(xmlNodePtr element, bool declaredDefaults) {
    if (!declaredDefaults && !hasSpaceAttribute(element)) return -1;
    xmlChar* value = xmlGetNsProp(element, reinterpret_cast<const xmlChar*>("space"), XML_XML_NAMESPACE);
    if (!value) return -1;
    int setting = xmlStrEqual(value, reinterpret_cast<const xmlChar*>("preserve"))  ? 1
                  : xmlStrEqual(value, reinterpret_cast<const xmlChar*>("default")) ? 0
                                                                                    : -1;
    xmlFree(value);
    return setting;
}

}  // namespace

bool WhiteSpaceRule::preserveOf(xmlNodePtr element, bool inherited) {
    if (declaresAttributes_ < 0) declaresAttributes_ = declaresAttributes(element->doc) ? 1 : 0;
    const int setting = spaceSetting(element, declaresAttributes_ == 1);
    return setting < 0 ? inherited : setting == 1;
}

void WhiteSpaceRule::settle(Open& open, xmlNodePtr first) {
    // A child once settled stays as it is: the parser only appends, and text it adds after a
    // kept text joins that text, which keeps it kept.
    xmlNodePtr child = first;
    while (child) {
        xmlNodePtr next = child->next;
        if (!open.preserve && child->type == XML_TEXT_NODE && onlyXmlWhiteSpace(child->content)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else {
            if (isExposedChild(child)) ++open.kept;
            open.lastKept = child;
        }
        child = next;
    }
}

}  // namespace qd::dom
