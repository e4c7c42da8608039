#include "dom/dom_document_release.h"

#include <cstddef>
#include <cstdlib>

namespace qd::dom {

namespace {

// glibc keeps freed small blocks aside and merges them all at its next large request or free.
// After a large document that is hundreds of thousands of blocks, long out of the cache; merged
// a group at a time, right after they were freed, they cost a fraction of that.
constexpr std::size_t kNodesPerGroup = 2048;
constexpr std::size_t kLargeRequest = 4096;

void settleFreedBlocks() {
    // Through a volatile, so that the request is made.
    void* volatile block = std::malloc(kLargeRequest);
    std::free(block);
}

}  // namespace

void releaseDocument(xmlDocPtr doc) {
    if (!doc) return;
    std::size_t sinceSettled = 0;
    for (xmlNodePtr top = doc->children; top; top = top->next) {
        if (top->type != XML_ELEMENT_NODE) continue;
        // Every node below goes deepest first, one at a time, once nothing is left below it: an
        // element's list of children is emptied as its last child goes. Only elements are entered:
        // an entity reference's children are its entity's, freed with the document type.
        xmlNodePtr node = top->children;
        while (node && node != top) {
            if (node->type == XML_ELEMENT_NODE && node->children) {
                node = node->children;
                continue;
            }
            xmlNodePtr parent = node->parent;
            xmlNodePtr next = node->next;
            xmlFreeNode(node);
            if (++sinceSettled == kNodesPerGroup) {
                settleFreedBlocks();
                sinceSettled = 0;
            }
            if (next) {
                node = next;
            } else {
                parent->children = parent->last = nullptr;
                node = parent;
            }
        }
    }
    xmlFreeDoc(doc);
}

}  // namespace qd::dom
