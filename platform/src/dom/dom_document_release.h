// Frees a libxml2 document with every node in it.
#pragma once

#include <libxml/tree.h>

namespace qd::dom {

// As xmlFreeDoc, but the nodes go a few thousand at a time, each group settled by the allocator
// while it is still in the cache.
void releaseDocument(xmlDocPtr doc);

}  // namespace qd::dom
