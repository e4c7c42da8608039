// The white-space rule of a document loaded with preserveWhiteSpace off: text nodes made only of
// space, tab, CR and LF are dropped unless xml:space="preserve" is in force. CDATA sections stay.
// libxml2's own blank handling guesses from siblings and the DTD, which is not this rule.
#pragma once

#include <libxml/tree.h>

#include <vector>

namespace qd::dom {

// Applied while the parser builds the document, each element as it ends, while its children are
// still in the cache: a pass over the finished tree would fetch every node once more. Told of the
// document's own elements only (an entity's content stays as declared), in the parser's order.
class WhiteSpaceRule {
  public:
    // The element was made, with its attributes (those the document type gives by default too).
    void elementStarted(xmlNodePtr element);
    // Its children are all there. Notes how many stay (see ChildIndex::noteCount).
    void elementEnded(xmlNodePtr element);

  private:
    struct Open {
        xmlNodePtr element;
        bool preserve;
    };
    std::vector<Open> open_;
    // Whether the document type declares attributes, whose defaults an element may take xml:space
    // from: asked at the first element, when the document type is complete.
    int declaresAttributes_ = -1;
};

}  // namespace qd::dom
