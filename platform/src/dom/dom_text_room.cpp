#include "dom/dom_text_room.h"

#include <libxml/xmlmemory.h>

#include <cstddef>

namespace qd::dom {

void giveBackRoom(xmlParserCtxtPtr ctxt) {
    xmlNodePtr parent = ctxt->node;
    xmlNodePtr text = parent ? parent->last : nullptr;
    if (!text || text->type != XML_TEXT_NODE || ctxt->nodelen < 0) return;
    // Only a string libxml2 grew itself has room beyond its text, and it is then the text's own:
    // short texts inside their node and those of the dictionary are never grown in place.
    xmlChar* content = text->content;
    if (!content || content == reinterpret_cast<xmlChar*>(&text->properties) || content[ctxt->nodelen] != 0)
        return;
    // A shrink that fails leaves the string as it was.
    if (void* fitted = xmlRealloc(content, static_cast<std::size_t>(ctxt->nodelen) + 1)) {
        text->content = static_cast<xmlChar*>(fitted);
        ctxt->nodemem = ctxt->nodelen + 1;
    }
}

}  // namespace qd::dom
