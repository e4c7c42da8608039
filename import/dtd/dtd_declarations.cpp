// The markup declarations of an external DTD: ELEMENT declarations fill the node store, ENTITY
// declarations the entity store; attribute lists, notations, ignored sections and processing
// instructions are read only to step over them. Nothing is reported: what does not fit ends the
// declaration, or the parse, and what was stored stays.
#include <cstdint>

#include "import/dtd/dtd_limits.h"
#include "import/dtd/dtd_reader.h"

namespace {

bool isIndicator(char16_t c) {
    return c == u'?' || c == u'*' || c == u'+';
}

}  // namespace

// Positions are 1-based, so the size after the push is the new node's position and 0 is left to
// mean none. Callers keep positions rather than references, because a push may move the whole
// vector.
std::uint64_t DtdReader::append(ContentNode node) {
    nodes.push_back(std::move(node));
    const ContentNode& added = nodes.back();
    if (added.nodeKind == DeclarationNode && !added.name.empty()) declarationIndex[added.name] = nodes.size();
    return nodes.size();
}

// A model may name an element before its declaration is read. The placeholder keeps the default
// ContentUndeclared, and parseElementDecl later fills that same node, so the declaration link of a
// particle stays right.
std::uint64_t DtdReader::declarationFor(const std::u16string& name) {
    if (const std::uint64_t found = findNode(name, DeclarationNode)) return found;
    ContentNode placeholder;
    placeholder.name = name;
    return append(std::move(placeholder));
}

void DtdReader::parseDeclarations() {
    if (atEnd) return;
    for (;;) {
        skipSpace();
        nextCharExpanded();
        if (atEnd) return;
        if (!isMarkupChar(u'<')) {
            // In an included section this is normally the ']' of its end, from which
            // parseConditionalSection reads on; at the top level it ends the parse.
            pushBack();
            return;
        }
        parseMarkup();
        if (atEnd) return;
    }
}

void DtdReader::parseMarkup() {
    nextCharExpanded();
    if (atEnd) return;
    if (isMarkupChar(u'!')) {
        const std::u16string name = readName();
        if (atEnd) return;
        if (name.empty()) {
            nextCharExpanded();
            if (!atEnd && current == u'[') parseConditionalSection();
        } else if (name == u"ELEMENT") {
            parseElementDecl();
        } else if (name == u"ENTITY") {
            parseEntityDecl();
        } else if (name == u"ATTLIST") {
            parseAttlistDecl();
        } else if (name == u"NOTATION") {
            parseNotationDecl();
        }
    } else if (current == u'?') {
        readName();
        // Only an adjacent "?>" ends the instruction: in "<?x a>b ?>" the first '>' follows 'a'
        // and is passed over, the second follows '?' and is pushed back for the loop below.
        bool question = false;
        for (;;) {
            nextCharExpanded();
            if (atEnd) break;
            if (question && current == u'>') {
                pushBack();
                break;
            }
            question = current == u'?';
        }
    }
    // Whatever is still unread, such as an unknown declaration or the rest of a broken one, is
    // passed over here. A '>' met earlier has to be pushed back, or this loop would run on through
    // the next declaration.
    while (!atEnd) {
        nextCharExpanded();
        if (atEnd || isMarkupChar(u'>')) break;
    }
}

void DtdReader::parseElementDecl() {
    skipSpace();
    const std::u16string name = readName();
    if (atEnd) return;
    // An unknown name gets a new node and a placeholder left by an earlier model is filled in
    // place. For an element already declared target becomes 0, with which the model is still read
    // but nothing is stored.
    std::uint64_t target = findNode(name, DeclarationNode);
    if (target == 0) {
        ContentNode declaration;
        declaration.name = name;
        declaration.contentType = ContentDeclared;
        target = append(std::move(declaration));
    } else if (nodes[target - 1].contentType != ContentUndeclared) {
        target = 0;  // the first declaration of an element wins
    }
    skipSpace();
    nextCharExpanded();
    if (atEnd) return;
    if (isMarkupChar(u'(')) {
        parseContentModel(target, 0);
        return;
    }
    pushBack();
    const std::u16string keyword = readName();
    if (target == 0) return;
    // Any keyword but EMPTY and ANY, even a missing one, is recorded as ContentOther. That also
    // marks the element as declared, so a later declaration does not replace it.
    nodes[target - 1].contentType = keyword == u"EMPTY" ? ContentEmpty
                                    : keyword == u"ANY" ? ContentAny
                                                        : ContentOther;
}

// Writes the group's kind, occurrence and first child into target, which is the declaration itself
// at level 0 and a particle deeper. For "(a,(b|c)+)" the declaration becomes ContentSequence with
// first child a, whose sibling is a group particle with ContentChoice, occurrence '+' and the
// children b and c.
void DtdReader::parseContentModel(std::uint64_t target, int level) {
    skipSpace();
    nextCharExpanded();
    if (level == 0 && !atEnd && isMarkupChar(u'#')) {
        // The word after '#' is not compared with anything; what follows it decides between
        // ContentPcdata and ContentMixed.
        readName();
        skipSpace();
        nextCharExpanded();
        if (!atEnd && isMarkupChar(u')')) {
            if (target != 0) nodes[target - 1].contentType = ContentPcdata;
            return;
        }
        std::uint64_t last = 0;
        // For "(#PCDATA|a|b)*" the first pass makes target ContentMixed with occurrence '*' and a
        // as its first child, and the second links b as the sibling of a.
        while (!atEnd) {
            if (current == u'|') {
                skipSpace();
                const std::u16string name = readName();
                if (name.empty()) return;
                if (target != 0) {
                    const std::uint64_t declaration = declarationFor(name);
                    ContentNode reference;
                    reference.nodeKind = ParticleNode;
                    reference.contentType = ContentMixed;
                    reference.parent = target;
                    reference.declaration = declaration;
                    const std::uint64_t particle = append(std::move(reference));
                    if (last == 0) {
                        nodes[target - 1].contentType = ContentMixed;
                        nodes[target - 1].occurrence = u'*';
                        nodes[target - 1].firstChild = particle;
                    } else {
                        nodes[last - 1].nextSibling = particle;
                    }
                    last = particle;
                }
                skipSpace();
                nextCharExpanded();
            } else if (current == u')') {
                nextCharExpanded();
                // The '*' is only consumed, since the occurrence was set along with the first
                // name; any other character goes back for parseMarkup.
                if (!isMarkupChar(u'*') || atEnd) pushBack();
                return;
            } else {
                pushBack();
                return;
            }
        }
        return;
    }
    if (level == 0) pushBack();  // deeper, it is the group's own '('

    char16_t separator = 0;
    bool first = true;
    std::uint64_t previous = 0;
    for (;;) {
        skipSpace();
        const std::u16string name = readName();
        std::uint64_t item = 0;
        if (!name.empty()) {
            // An indicator counts only directly after the name, so no space is skipped before this
            // read.
            nextCharExpanded();
            std::uint16_t occurrence = 0;
            if (!atEnd && isIndicator(current)) {
                occurrence = current;
            } else {
                pushBack();
            }
            if (target != 0) {
                const std::uint64_t declaration = declarationFor(name);
                ContentNode reference;
                reference.nodeKind = ParticleNode;
                reference.occurrence = occurrence;
                reference.parent = target;
                reference.declaration = declaration;
                item = append(std::move(reference));
            }
        } else if (!atEnd && current == u'(') {
            // The outermost group is level 0, so the deepest one read is level 99 and 100 groups
            // may nest. Each level is a recursive call, which is what the bound keeps finite.
            if (level + 1 >= dtdlimits::kMaxGroupNesting) {
                stopParse();
                return;
            }
            // The group's node is appended before its content, so that the nested call has a
            // target to fill. With target 0 the item stays 0 too, and the whole nest is read
            // without storing.
            if (target != 0) {
                ContentNode group;
                group.nodeKind = ParticleNode;
                group.parent = target;
                item = append(std::move(group));
            }
            parseContentModel(item, level + 1);
        } else {
            return;
        }
        skipSpace();
        nextCharExpanded();
        const char16_t s = current;
        // The character after the first item settles the kind of the group: '|' makes it a choice,
        // anything else, including the ')' of a group with one item, a sequence.
        if (first) {
            if (s != u')') separator = s;
            if (target != 0) {
                nodes[target - 1].firstChild = item;
                nodes[target - 1].contentType = s == u'|' ? ContentChoice : ContentSequence;
            }
            first = false;
        } else if (target != 0) {
            nodes[previous - 1].nextSibling = item;
        }
        previous = item;
        if (atEnd) return;
        if (s == u')') {
            nextCharExpanded();
            if (!atEnd && isIndicator(current)) {
                if (target != 0) nodes[target - 1].occurrence = current;
            } else {
                pushBack();
            }
            return;
        }
        // A group keeps to its first separator. In "(a|b,c)" the ',' differs from '|', so reading
        // stops with a and b linked, and c is left for parseMarkup to skip.
        if (s != separator) {
            pushBack();
            return;
        }
    }
}

// Starts after the '(' and returns true with the ')' consumed. On false the character that did not
// fit stays in current, where parseAttlistDecl looks for a '>'.
bool DtdReader::readEnumeration(bool names) {
    for (;;) {
        skipSpace();
        if (names) {
            readName();
        } else {
            readNmtoken();
        }
        skipSpace();
        nextCharExpanded();
        if (atEnd) return false;
        if (current == u')') return true;
        if (current != u'|') return false;
    }
}

void DtdReader::parseAttlistDecl() {
    skipSpace();
    if (readName().empty() || atEnd) return;
    for (;;) {
        skipSpace();
        if (readName().empty()) {
            if (atEnd) return;
            skipSpace();
            nextCharExpanded();
            if (atEnd) return;
            if (current == u'>') {
                pushBack();
                return;
            }
            continue;  // a stray character is dropped
        }
        skipSpace();
        const std::u16string type = readName();
        bool fits = true;
        if (type == u"NOTATION") {
            skipSpace();
            nextCharExpanded();
            fits = !atEnd && current == u'(' && readEnumeration(true);
        } else if (type.empty()) {
            nextCharExpanded();
            fits = !atEnd && current == u'(' && readEnumeration(false);
        }
        if (fits) {
            skipSpace();
            nextCharExpanded();
            if (!atEnd && current == u'#') {
                // Only FIXED is followed by a value; after any other keyword, such as REQUIRED or
                // IMPLIED, the attribute is complete.
                if (readName() == u"FIXED") {
                    skipSpace();
                    nextCharExpanded();
                    fits = isQuote() && readLiteral(current, false, nullptr);
                }
            } else {
                fits = isQuote() && readLiteral(current, false, nullptr);
            }
        }
        if (!fits) {
            if (!atEnd && isMarkupChar(u'>')) pushBack();
            return;
        }
    }
}

void DtdReader::parseNotationDecl() {
    skipSpace();
    if (readName().empty() || atEnd) return;
    skipSpace();
    const std::u16string keyword = readName();
    if (keyword == u"PUBLIC") {
        skipSpace();
        nextCharExpanded();
        if (isQuote()) readPublicId(current);
    } else if (keyword == u"SYSTEM") {
        skipSpace();
        nextCharExpanded();
        if (isQuote()) readLiteral(current, true, nullptr);
    }
}

void DtdReader::parseConditionalSection() {
    skipSpace();
    const std::u16string keyword = readName();
    skipSpace();
    if (atEnd) return;
    nextCharExpanded();
    if (atEnd) return;
    if (!isMarkupChar(u'[')) {
        // With atEnd set, the loops of parseMarkup and parseDeclarations return, so a section
        // without its '[' ends the whole parse.
        atEnd = true;
        return;
    }
    if (keyword == u"INCLUDE") {
        // The depth counts the included sections now open, 100 at most; each one adds another
        // parseDeclarations call to the stack.
        if (sectionDepth >= dtdlimits::kMaxSectionNesting) {
            stopParse();
            return;
        }
        ++sectionDepth;
        parseDeclarations();
        --sectionDepth;
        // parseDeclarations stopped at the first character that opens no markup, normally the
        // first ']' of "]]>". The rest is passed over here and the '>' left to parseMarkup.
        while (!atEnd) {
            nextCharExpanded();
            if (atEnd) break;
            if (isMarkupChar(u'>')) {
                pushBack();
                break;
            }
        }
    } else if (keyword == u"IGNORE") {
        // Ignored text is read with nextChar rather than nextCharExpanded, and sections inside it
        // count whatever their keyword: in "a <![ b ]]> c ]]>" the depth goes from 1 to 2, back to
        // 1 and to 0.
        int depth = 1;
        char16_t before1 = 0;  // the last two characters read
        char16_t before2 = 0;
        for (;;) {
            nextChar();
            if (atEnd) return;
            const char16_t c = current;
            if (before2 == u'<' && before1 == u'!' && c == u'[') {
                ++depth;
                // Clearing both keeps a character of one marker from serving in the next one as
                // well.
                before1 = before2 = 0;
            } else if (before2 == u']' && before1 == u']' && c == u'>') {
                if (--depth == 0) {
                    pushBack();
                    return;
                }
                before1 = before2 = 0;
            } else {
                before2 = before1;
                before1 = c;
            }
        }
    }
}
