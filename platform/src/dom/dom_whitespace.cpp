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

// xml:space on the element: 1 preserve, 0 default, -1 not given (inherited).
int spaceSetting(xmlNodePtr element) {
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
    std::vector<std::pair<xmlNodePtr, bool>> pending;
    for (xmlNodePtr top = doc->children; top; top = top->next)
        if (top->type == XML_ELEMENT_NODE) pending.emplace_back(top, false);
    while (!pending.empty()) {
        auto [element, inherited] = pending.back();
        pending.pop_back();
        int setting = spaceSetting(element);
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
