// The node list of a node's children and the attribute map of an element or document type.
#pragma once

#include "qdplatform/msxml.h"

namespace qd::dom {

class NodeState;

// Live: each call looks at the children as they are now, through the list the parent keeps.
HRESULT newChildList(NodeState& parent, IXMLDOMNodeList** out);
// An element's attributes (live), or a document type's external identifiers.
HRESULT newAttributeMap(NodeState& owner, IXMLDOMNamedNodeMap** out);

}  // namespace qd::dom
