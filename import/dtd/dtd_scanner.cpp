// The scanner under the DTD grammar: characters one at a time with their flags, one character of
// pushback, comments skipped and references expanded on the way.
#include <cstdint>

#include "import/dtd/dtd_char_classes.h"
#include "import/dtd/dtd_limits.h"
#include "import/dtd/dtd_reader.h"

namespace {

// Holds a reference to the counter, so each return from handleSpecial gives its level back. A
// copied guard would count one level down twice, hence no copying.
class DepthGuard {
  public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

  private:
    int& depth_;
};

}  // namespace

void DtdReader::stopParse() {
    stopped = true;
    atEnd = true;
}

// Leaves the character in current and returns its flags, so 0 means an ordinary character, not the
// end. The end carries FlagMarkup, which keeps callers that test for 0 from taking it as text. A
// pushed-back character comes back with the flags it had.
std::int32_t DtdReader::nextChar() {
    scanFlags = 0;
    if (atEnd) {
        current = 0;
        scanFlags = FlagMarkup;
    } else if (hasPushback) {
        hasPushback = false;
        current = pushbackChar;
        scanFlags = pushbackFlags;
    } else {
        // The end of the buffer reads like the NUL that ends a text.
        const char16_t unit = dtdText.take();
        if (unit == 0) {
            atEnd = true;
            current = 0;
            scanFlags = FlagMarkup;
        } else if (unit == u'\r') {
            // CR LF and a lone CR both become one line feed.
            current = u'\n';
            if (dtdText.peek() == u'\n') dtdText.take();
        } else if (unit == u'\t' || unit == u'\n') {
            current = unit;
        } else if (unit < 0x20) {
            current = u' ';
        } else if (unit == u'%' || unit == u'&' || unit == u'<') {
            current = unit;
            scanFlags = FlagMarkup;
        } else if ((unit >= 0xD800 && unit <= 0xDFFF) || unit == 0xFFFE || unit == 0xFFFF) {
            current = u' ';
        } else {
            current = unit;
        }
    }
    return scanFlags;
}

// There is one slot: a second push before the next read overwrites the first. Pushing back at the
// end does no harm, since nextChar tests atEnd first.
void DtdReader::pushBack() {
    hasPushback = true;
    pushbackChar = current;
    pushbackFlags = scanFlags;
}

void DtdReader::skipSpace() {
    for (;;) {
        nextChar();
        if (atEnd) return;
        if (current > 0x20) {
            pushBack();
            return;
        }
    }
}

bool DtdReader::isMarkupChar(char16_t c) const {
    return current == c && (scanFlags & FlagFromReference) == 0;
}

void DtdReader::nextCharExpanded() {
    if (atEnd) return;
    for (;;) {
        if (nextChar() == 0) return;
        // While a reference's name is read, another reference does not start inside it: the '%'
        // or '&' ends the name and is read again after it.
        if (inReferenceName && (current == u'%' || current == u'&')) return;
        handleSpecial();
        if ((scanFlags & FlagVanished) == 0 || atEnd) return;
    }
}

DtdReader::ScanState DtdReader::noteState() const {
    return {dtdText.position(), scanFlags, pushbackFlags, current, pushbackChar, hasPushback, atEnd};
}

void DtdReader::restoreState(const ScanState& state) {
    dtdText.seek(state.position);
    scanFlags = state.scanFlags;
    pushbackFlags = state.pushbackFlags;
    current = state.current;
    pushbackChar = state.pushbackChar;
    hasPushback = state.hasPushback;
    atEnd = state.atEnd || stopped;  // a limit, once reached, stays reached
}

void DtdReader::handleSpecial() {
    if (atEnd) return;
    if (specialDepth >= dtdlimits::kMaxReferenceNesting) {
        stopParse();
        return;
    }
    DepthGuard guard(specialDepth);
    for (;;) {
        // A character made by a reference never acts as markup.
        if ((scanFlags & FlagMarkup) == 0) return;
        const ScanState noted = noteState();
        bool inserted = false;
        switch (current) {
            case u'%':
                inserted = expandParameterEntity();
                break;
            case u'&':
                inserted = expandReference();
                break;
            case u'<':
                inserted = skipComment(noted);
                break;
            default:
                break;
        }
        if (!inserted) return;
        if (nextChar() == 0 || atEnd) return;
    }
}

// '<' is current: skips a comment that starts here, or restores the '<'.
bool DtdReader::skipComment(const ScanState& lessThan) {
    static constexpr char16_t kOpening[] = u"!--";
    // The index moves only on a match, so a reference that vanishes between the opening characters
    // is passed over. For "<!ELEMENT" the '!' matches, 'E' does not, and the scan returns to just
    // after '<'.
    for (int i = 0; i < 3;) {
        nextChar();
        if ((scanFlags & FlagMarkup) != 0) {
            if (atEnd || current == u'<') {
                restoreState(lessThan);
                return false;
            }
            handleSpecial();
            if ((scanFlags & FlagVanished) != 0) continue;
        }
        if ((scanFlags & FlagFromReference) != 0 || current != kOpening[i]) {
            restoreState(lessThan);
            return false;
        }
        ++i;
    }
    // Counts the current run of dashes, so "--->" also closes. The opening's own dashes are not
    // included, so "<!-->" does not close. Reading through nextChar leaves references inside the
    // comment unexpanded.
    int dashes = 0;
    for (;;) {
        nextChar();
        if (atEnd) break;
        if (current == u'-') {
            ++dashes;
        } else if (current == u'>' && dashes >= 2) {
            break;
        } else {
            dashes = 0;
        }
    }
    skipSpace();
    return true;
}

bool DtdReader::spliceText(const std::u16string& text) {
    if (text.empty()) return false;
    if (text.size() > dtdlimits::kMaxSplicedUnits - splicedUnits) {
        stopParse();
        return false;
    }
    splicedUnits += text.size();
    dtdText.insert(text);
    return true;
}

void DtdReader::readAgain(char16_t c) {
    // The character was just taken from the text: putting it back does not grow the text.
    dtdText.insert(std::u16string_view(&c, 1));
}

// Returns an empty name when the first character cannot start one. The character that stopped the
// reading is pushed back with its flags, for the next reader.
std::u16string DtdReader::readName() {
    std::u16string name;
    nextCharExpanded();
    if (!atEnd && (isXmlLetter(current) || current == u'_' || current == u':')) {
        name += current;
        for (;;) {
            nextCharExpanded();
            if (atEnd || !isXmlNameChar(current)) break;
            name += current;
        }
    }
    pushBack();
    return name;
}

// Unlike readName it has no rule for the first character: "1a" is read whole here, while readName
// returns nothing.
std::u16string DtdReader::readNmtoken() {
    std::u16string token;
    for (;;) {
        nextCharExpanded();
        if (atEnd || !isXmlNameChar(current)) break;
        token += current;
    }
    pushBack();
    return token;
}
