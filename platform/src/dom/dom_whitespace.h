// The white-space rule of a document loaded with preserveWhiteSpace off: text nodes made only of
// space, tab, CR and LF are dropped unless xml:space="preserve" is in force. CDATA sections stay.
// libxml2's own blank handling guesses from siblings and the DTD, which is not this rule.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <vector>

#include "dom/dom_child_index.h"

namespace qd::dom {

// Applied while the parser builds the document, each child as soon as it is final, while it is
// still in the cache: a pass over an element's children when it ends, or over the finished tree,
// would fetch them once more (all of them, for an element with thousands of children). Told of the
// document's own elements only (an entity's content stays as declared), in the parser's order.
class WhiteSpaceRule {
  public:
    // The element was made, with its attributes (those the document type gives by default too).
    // Inline, as the calls below: made for every element. An element without attributes, in a
    // document whose type declares none, has no xml:space of its own.
    [[gnu::always_inline]] void elementStarted(xmlNodePtr element) {
        const bool inherited = !open_.empty() && open_.back().preserve;
        const bool own = element->properties || declaresAttributes_ != 0;
        open_.push_back({element, own ? preserveOf(element, inherited) : inherited});
    }
    // The parser is about to add something other than text to the element it is filling: the
    // children it has so far are final.
    void childrenFinal(xmlNodePtr parent) {
        if (open_.empty() || open_.back().element != parent) return;
        Open& open = open_.back();
        xmlNodePtr first = open.lastKept ? open.lastKept->next : parent->children;
        // Mostly one element or text since the last call, which stays: settled without a call.
        if (first && !first->next && staysAsIs(open, first)) {
            ++open.kept;
            open.lastKept = first;
        } else if (first) {
            settle(open, first);
        }
    }
    // Whether a text the parser begins now in the parent goes if it is only white space: the rule
    // is in force there, and the text would be a node of its own.
    bool dropsNewText(xmlNodePtr parent) const {
        return !open_.empty() && open_.back().element == parent && !open_.back().preserve &&
               (!parent->last || parent->last->type != XML_TEXT_NODE);
    }
    // Its children are all there. Notes how many stay (see ChildIndex::noteCount).
    void elementEnded(xmlNodePtr element) {
        // An element the parser could not make was never started here.
        if (open_.empty() || open_.back().element != element) return;
        childrenFinal(element);
        ChildIndex::noteCount(element, open_.back().kept);
        open_.pop_back();
    }

  private:
    struct Open {
        xmlNodePtr element;
        bool preserve;
        // The children that stay, counted on the way for the element's list in the DOM, and the
        // last of them (null before the first): those after it are still to be settled.
        std::size_t kept = 0;
        xmlNodePtr lastKept = nullptr;
    };
    // An element, or a text that the rule keeps or that does not start with white space: the node
    // stays, and the DOM shows it.
    static bool staysAsIs(const Open& open, xmlNodePtr child) {
        if (child->type == XML_ELEMENT_NODE) return true;
        if (child->type != XML_TEXT_NODE) return false;
        if (open.preserve) return true;
        const xmlChar first = child->content ? child->content[0] : 0;
        return first != 0 && first != ' ' && first != '\t' && first != '\r' && first != '\n';
    }
    // Whether white space is kept in the element, given what its parent keeps.
    bool preserveOf(xmlNodePtr element, bool inherited);
    // Drops or counts each child from the first one not settled yet.
    static void settle(Open& open, xmlNodePtr first);

    std::vector<Open> open_;
    // Whether the document type declares attributes, whose defaults an element may take xml:space
    // from: asked at the first element, when the document type is complete.
    int declaresAttributes_ = -1;
};

}  // namespace qd::dom
