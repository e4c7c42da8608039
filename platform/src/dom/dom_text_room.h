// Text the parser put together from several pieces (around references, or longer than what it
// reads at a time) keeps the room it grew to, up to twice its length: across a document that is
// about half as much again as its text. Given back as soon as the text is finished, the room
// serves the nodes parsed next instead of new pages.
#pragma once

#include <libxml/parser.h>

namespace qd::dom {

// To be called just before the parser adds anything but text to the node it is filling, or ends
// it. libxml2 keeps the length and the room of the text it appends to (nodelen, nodemem) while
// that text is the node's last child; what it has beyond its text is given back, when that is
// worth a call. Texts libxml2 did not grow have no room beyond their own.
void giveBackRoom(xmlParserCtxtPtr ctxt);

// Less spare room than this stays: giving it back would cost more than it saves. Most calls
// find none (libxml2 marks the room unknown once it has made an element) and stop here.
inline constexpr long long kWorthGivingBack = 64;
inline void fitFinishedText(xmlParserCtxtPtr ctxt) {
    if (static_cast<long long>(ctxt->nodemem) - ctxt->nodelen - 1 >= kWorthGivingBack) giveBackRoom(ctxt);
}

}  // namespace qd::dom
