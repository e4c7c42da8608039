// The scanner under the DTD grammar: characters one at a time with their flags, one character of
// pushback, comments skipped and references expanded on the way.
#include <cstdint>

#include "import/dtd/dtd_char_classes.h"
#include "import/dtd/dtd_reader.h"

namespace {

// Deeper nesting of references inside references only comes from hostile texts; past it a markup
// character is left as it stands.
constexpr int kMaxSpecialDepth = 32;

// A reference or comment start that fails is read again from where it began, and each reading may
// try the references after it once more: nested that way, a few dozen characters would be acted on
// billions of times. A parse acts on each markup character of its text and of the replacement texts
// it inserts a few times at most; past this many actions per such unit, markup characters are left
// as they stand.
constexpr std::size_t kMaxSpecialActionsPerUnit = 8;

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
    atEnd = state.atEnd;
}

void DtdReader::handleSpecial() {
    if (atEnd || specialDepth >= kMaxSpecialDepth) return;
    DepthGuard guard(specialDepth);
    for (;;) {
        // A character made by a reference never acts as markup.
        if ((scanFlags & FlagMarkup) == 0) return;
        if (specialActions >= kMaxSpecialActionsPerUnit * (textUnits + replacementUnits + 1)) return;
        ++specialActions;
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
    // Replacement texts that keep multiplying stop being inserted; the references then vanish.
    static constexpr std::size_t kMaxSplicedUnits = std::size_t{1} << 21;
    if (text.empty() || text.size() > kMaxSplicedUnits - splicedUnits) return false;
    splicedUnits += text.size();
    dtdText.insert(text);
    return true;
}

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
