#include "dom/dom_whitespace.h"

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
    // In document order, the order the parser made the nodes in, and without recursion (the
    // parser's depth limit is not the only way deep trees arise): the setting in force is kept for
    // each element on the way down from the top one.
    const bool declaredDefaults = declaresAttributes(doc);
    auto settingIn = [declaredDefaults](xmlNodePtr element, bool inherited) {
        int setting = spaceSetting(element, declaredDefaults);
        return setting < 0 ? inherited : setting == 1;
    };
    std::vector<unsigned char> preserving;  // 1: xml:space="preserve" in force
    for (xmlNodePtr top = doc->children; top; top = top->next) {
        if (top->type != XML_ELEMENT_NODE) continue;
        xmlNodePtr element = top;
        preserving.push_back(settingIn(top, false));
        xmlNodePtr child = top->children;
        for (;;) {
            if (!child) {
                // The element is done: its next sibling comes next, in its parent.
                preserving.pop_back();
                if (element == top) break;
                child = element->next;
                element = element->parent;
                continue;
            }
            xmlNodePtr next = child->next;
            if (child->type == XML_TEXT_NODE && !preserving.back() && onlyXmlWhiteSpace(child->content)) {
                xmlUnlinkNode(child);
                xmlFreeNode(child);
            } else if (child->type == XML_ELEMENT_NODE) {
                preserving.push_back(settingIn(child, preserving.back()));
                element = child;
                next = child->children;
            }
            child = next;
        }
    }
}

}  // namespace qd::dom
