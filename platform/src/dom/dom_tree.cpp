/*
 * Presents a libxml2 tree's children as the DOM sees them and decides how long nodes outside the
 * tree live. A removed node passes through detach into orphans_ and is freed at once, unless a
 * node in its subtree still has an object in _private. Otherwise it waits until orphanObjectGone
 * finds the subtree free of objects, or until the tree itself goes. Code that changes a node's
 * children reports it through childrenChanged or childAppended, which keep the cached list and
 * count in step.
 */
#include "dom/dom_tree.h"

#include "dom/dom_document.h"
#include "dom/dom_document_release.h"

namespace qd::dom {

namespace {

// The node whose children list holds the DOM children of the node.
xmlNodePtr childHolder(xmlNodePtr node) {
    switch (node->type) {
        case XML_ENTITY_REF_NODE:
            // libxml2 points a reference at its entity declaration, which holds the content.
            return node->children && node->children->type == XML_ENTITY_DECL ? node->children : nullptr;
        case XML_ELEMENT_NODE:
        case XML_DOCUMENT_NODE:
        case XML_DOCUMENT_FRAG_NODE:
            return node;
        // Other types read as childless even where libxml2 keeps children, as it does for the text
        // of an attribute's value.
        default:
            return nullptr;
    }
}

}  // namespace

xmlNodePtr nextExposed(xmlNodePtr node) {
    for (xmlNodePtr n = node ? node->next : nullptr; n; n = n->next)
        if (isExposedChild(n)) return n;
    return nullptr;
}

xmlNodePtr previousExposed(xmlNodePtr node) {
    for (xmlNodePtr n = node ? node->prev : nullptr; n; n = n->prev)
        if (isExposedChild(n)) return n;
    return nullptr;
}

xmlNodePtr firstChildOfOther(xmlNodePtr node) {
    xmlNodePtr holder = childHolder(node);
    if (!holder || !holder->children) return nullptr;
    xmlNodePtr first = holder->children;
    // The first child may itself be hidden, and nextExposed looks only past the node it is given.
    return isExposedChild(first) ? first : nextExposed(first);
}

xmlNodePtr lastChildOf(xmlNodePtr node) {
    xmlNodePtr holder = childHolder(node);
    if (!holder || !holder->last) return nullptr;
    xmlNodePtr last = holder->last;
    return isExposedChild(last) ? last : previousExposed(last);
}

bool isEntityContent(xmlNodePtr node) {
    // Only a document with declared entities has entity content; most have none.
    xmlDocPtr doc = node->doc;
    bool declared =
        doc && ((doc->intSubset && doc->intSubset->entities) || (doc->extSubset && doc->extSubset->entities));
    if (!declared) return false;
    // Starting at the parent means a declaration is not its own content. A detached subtree runs
    // out of parents and gives false.
    for (xmlNodePtr n = node->parent; n; n = n->parent) {
        if (n->type == XML_ENTITY_DECL) return true;
        if (n->type == XML_DOCUMENT_NODE) return false;
    }
    return false;
}

xmlAttrPtr newRawAttribute(xmlDocPtr doc, const xmlChar* name, const xmlChar* value) {
    xmlAttrPtr attr = xmlNewDocProp(doc, name, nullptr);
    if (attr && !setRawAttributeValue(attr, value)) {
        xmlFreeProp(attr);
        return nullptr;
    }
    return attr;
}

// The new text is made before the old value is freed, so a failed allocation leaves the attribute
// as it was. A value of &amp; is stored as those five characters in one text node; a null or empty
// value leaves no child at all.
bool setRawAttributeValue(xmlAttrPtr attr, const xmlChar* value) {
    xmlNodePtr text = nullptr;
    if (value && *value) {
        text = xmlNewDocText(attr->doc, value);
        if (!text) return false;
        text->parent = reinterpret_cast<xmlNodePtr>(attr);
    }
    xmlFreeNodeList(attr->children);
    attr->children = attr->last = text;
    return true;
}

Tree::Tree(Document* owner, xmlDocPtr doc) : owner_(owner), doc_(doc), elementNames_(doc) {}

// Orphans and document type attributes hang from no tree, so they are freed one by one. They go
// before the document because libxml2 asks its dictionary which of their strings to free.
Tree::~Tree() {
    for (xmlNodePtr orphan : orphans_) xmlFreeNode(orphan);
    for (auto& [dtd, attrs] : doctypeAttrs_)
        for (xmlNodePtr attr : attrs) xmlFreeProp(reinterpret_cast<xmlAttrPtr>(attr));
    releaseDocument(doc_);
}

NodeState* Tree::listKeeper(xmlNodePtr parent) const {
    // The document node's object is the document itself, while it shows this tree.
    if (parent->type == XML_DOCUMENT_NODE) return owner_->tree() == this ? owner_ : nullptr;
    return static_cast<NodeState*>(parent->_private);
}

void Tree::childrenChanged(xmlNodePtr parent) {
    // Dropped even when the parent has no object: the parser notes counts before any object
    // exists.
    ChildIndex::dropCount(parent);
    if (NodeState* keeper = listKeeper(parent)) childIndex_.forget(keeper->childList());
}

void Tree::childAppended(xmlNodePtr parent, xmlNodePtr child) {
    ChildIndex::countAppended(parent);
    if (NodeState* keeper = listKeeper(parent)) childIndex_.append(keeper->childList(), child);
}

// The parent is told first, since unlinking clears node->parent. Adopting comes before the check
// so that a node still referenced stays recorded. The node may be gone on return.
void Tree::detach(xmlNodePtr node) {
    if (node->parent) childrenChanged(node->parent);
    xmlUnlinkNode(node);
    adopt(node);
    freeIfUnreferenced(node);
}

void Tree::orphanObjectGone(xmlNodePtr node) {
    // Having no parent is not enough: the nodes from doctypeAttributes have none either, and the
    // destructor frees those.
    if (orphans_.count(node)) freeIfUnreferenced(node);
}

namespace {

// Every node of a subtree with its attributes, without recursion (trees built through the DOM
// have no depth limit). The content of an entity reference belongs to its entity and is skipped.
template <class Visit>
bool anyInSubtree(xmlNodePtr root, Visit visit) {
    std::vector<xmlNodePtr> pending{root};
    while (!pending.empty()) {
        xmlNodePtr node = pending.back();
        pending.pop_back();
        if (visit(node)) return true;
        if (node->type == XML_ELEMENT_NODE)
            for (xmlAttrPtr attr = node->properties; attr; attr = attr->next)
                if (visit(reinterpret_cast<xmlNodePtr>(attr))) return true;
        if (node->type == XML_ENTITY_REF_NODE) continue;
        for (xmlNodePtr child = node->children; child; child = child->next) pending.push_back(child);
    }
    return false;
}

}  // namespace

void Tree::freeIfUnreferenced(xmlNodePtr root) {
    // Only nodes with objects keep lists of their children: a freed subtree leaves none behind.
    if (anyInSubtree(root, [](xmlNodePtr node) { return node->_private != nullptr; })) return;
    // Erased before the free, or the destructor would free the same node again.
    orphans_.erase(root);
    xmlFreeNode(root);
}

// Built at the first call for a document type, then returned from the map, whose references stay
// valid as others are added. A type with only a system identifier gives one node, SYSTEM.
const std::vector<xmlNodePtr>& Tree::doctypeAttributes(xmlDtdPtr dtd) {
    auto found = doctypeAttrs_.find(dtd);
    if (found != doctypeAttrs_.end()) return found->second;
    std::vector<xmlNodePtr> attrs;
    auto add = [&](const char* name, const xmlChar* value) {
        if (!value) return;
        xmlAttrPtr attr = newRawAttribute(doc_, reinterpret_cast<const xmlChar*>(name), value);
        if (attr) attrs.push_back(reinterpret_cast<xmlNodePtr>(attr));
    };
    add("PUBLIC", dtd->ExternalID);
    add("SYSTEM", dtd->SystemID);
    return doctypeAttrs_.emplace(dtd, std::move(attrs)).first->second;
}

}  // namespace qd::dom
