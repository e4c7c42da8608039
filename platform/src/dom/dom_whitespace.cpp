#include "dom/dom_whitespace.h"

#include <utility>
#include <vector>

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

void dropWhiteSpaceText(xmlDocPtr doc) {
    // Depth first without recursion: the parser's depth limit is not the only way deep trees arise.
    const bool declaredDefaults = declaresAttributes(doc);
    std::vector<std::pair<xmlNodePtr, bool>> pending;
    for (xmlNodePtr top = doc->children; top; top = top->next)
        if (top->type == XML_ELEMENT_NODE) pending.emplace_back(top, false);
    while (!pending.empty()) {
        auto [element, inherited] = pending.back();
        pending.pop_back();
        int setting = spaceSetting(element, declaredDefaults);
        bool preserve = setting < 0 ? inherited : setting == 1;
        xmlNodePtr child = element->children;
        while (child) {
            xmlNodePtr next = child->next;
            if (child->type == XML_TEXT_NODE && !preserve && onlyXmlWhiteSpace(child->content)) {
                xmlUnlinkNode(child);
                xmlFreeNode(child);
            } else if (child->type == XML_ELEMENT_NODE) {
                pending.emplace_back(child, preserve);
            }
            child = next;
        }
    }
}

}  // namespace qd::dom
