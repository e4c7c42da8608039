// The node objects of each node kind, made once per node and found again through the node.
#pragma once

#include <libxml/tree.h>

#include "qdplatform/msxml.h"

namespace qd::dom {

class Tree;

// The object of the node with a new reference: the document object for the document node; made on
// first use for the others. Null when it cannot be made.
IXMLDOMNode* objectFor(Tree* tree, xmlNodePtr node);

}  // namespace qd::dom
