// The white-space rule of a document loaded with preserveWhiteSpace off: text nodes made only of
// space, tab, CR and LF are dropped unless xml:space="preserve" is in force. CDATA sections stay.
// libxml2's own blank handling guesses from siblings and the DTD, which is not this rule.
#pragma once

#include <libxml/tree.h>

namespace qd::dom {

void dropWhiteSpaceText(xmlDocPtr doc);

}  // namespace qd::dom
