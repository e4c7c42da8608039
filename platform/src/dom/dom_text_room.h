// Text the parser put together from several pieces (around references, or longer than what it
// reads at a time) keeps the room it grew to, up to twice its length: across a document that is
// about half as much again as its text. Given back as each element ends, the room serves the
// nodes parsed next instead of new pages.
#pragma once

#include <libxml/tree.h>

namespace qd::dom {

class TextRoom {
  public:
    TextRoom();

    // Gives back what the text node's string has beyond its text, when that is worth a call.
    void fit(xmlNodePtr text) const;

  private:
    // The room of a string can be measured only when libxml2 allocates with the C library, as it
    // does unless the host process gave it allocators of its own.
    bool measurable_;
};

}  // namespace qd::dom
