// Which nodes the DOM shows as children, asked wherever children are counted or stepped through.
#pragma once

#include <libxml/tree.h>

namespace qd::dom {

// Node kinds that appear as children in the DOM; libxml2's declarations inside the DTD do not.
inline bool isExposedChild(xmlNodePtr node) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_ENTITY_REF_NODE:
        case XML_PI_NODE:
        case XML_COMMENT_NODE:
        case XML_DTD_NODE:
            return true;
        default:
            return false;
    }
}

}  // namespace qd::dom
