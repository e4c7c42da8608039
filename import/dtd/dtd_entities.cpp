// Entities of a DTD: their declarations, and the references that the scanner expands while the
// text is read. Only internal values are ever expanded; no external entity is fetched.
#include <cstdint>

#include "import/dtd/dtd_char_classes.h"
#include "import/dtd/dtd_reader.h"

namespace {

bool isDigit(char16_t c, bool hex) {
    if (c >= u'0' && c <= u'9') return true;
    return hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
}

// Expects a character that isDigit accepted. The tests run from the highest range down, so 'f' and
// 'F' both give 15 and '7' gives 7.
std::uint32_t digitValue(char16_t c) {
    if (c >= u'a') return c - u'a' + 10u;
    if (c >= u'A') return c - u'A' + 10u;
    return c - u'0';
}

char16_t predefinedEntity(const std::u16string& name) {
    if (name == u"amp") return u'&';
    if (name == u"apos") return u'\'';
    if (name == u"lt") return u'<';
    if (name == u"gt") return u'>';
    return 0;
}

}  // namespace

// The pointer leads into entities and holds only until that vector grows, so callers copy the
// value before they insert it.
const EntityDecl* DtdReader::findEntity(const std::u16string& name, std::int32_t kind) const {
    const auto& index = kind == ParameterEntity ? parameterEntityIndex : generalEntityIndex;
    const auto found = index.find(name);
    return found != index.end() && found->second < entities.size() ? &entities[found->second] : nullptr;
}

namespace {

// Holds the flag true for one scope and puts its earlier value back on every way out. Restoring
// rather than clearing matters when one reference is read inside the name of another.
class NameReading {
  public:
    explicit NameReading(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~NameReading() { flag_ = before_; }
    NameReading(const NameReading&) = delete;
    NameReading& operator=(const NameReading&) = delete;

  private:
    bool& flag_;
    bool before_;
};

}  // namespace

// Returns true when replacement text was inserted at the cursor. Otherwise the reference vanishes,
// as it does for an empty name, an undeclared entity and one that is not internal.
bool DtdReader::expandParameterEntity() {
    std::u16string name;
    {
        NameReading reading(inReferenceName);
        name = readName();
        nextCharExpanded();
    }
    // The character that ends the reference, unless its ';', is read again after the replacement.
    if (!atEnd && !isMarkupChar(u';')) readAgain(current);
    const EntityDecl* entity = name.empty() ? nullptr : findEntity(name, ParameterEntity);
    if (entity != nullptr && entity->entityType == InternalEntity) {
        const std::u16string value = entity->value;  // the store may grow while it is read
        if (spliceText(value)) return true;
    }
    scanFlags = FlagVanished;
    return false;
}

// True means that replacement text was inserted. False means that current now holds one character
// marked FlagFromReference, that the reference vanished, or that the state was put back and the
// '&' stands as written.
bool DtdReader::expandReference() {
    const ScanState noted = noteState();
    if (!isMarkupChar(u'&')) return false;
    NameReading reading(inReferenceName);
    nextCharExpanded();
    const char16_t c = current;
    if (!atEnd && c == u'#') {
        nextChar();
        bool hex = false;
        if (current == u'x') {
            hex = true;
            nextChar();
        }
        // With the saturation below, the value peaks at 0xFFFD * 16 + 15 = 0xFFFDF, well within 32
        // bits.
        std::uint32_t value = 0;
        int digits = 0;
        while (!atEnd && isDigit(current, hex)) {
            // Once past the last character a reference may name, the value only has to stay
            // past it: it saturates instead of wrapping round to a character.
            if (value <= 0xFFFD) value = value * (hex ? 16u : 10u) + digitValue(current);
            ++digits;
            nextChar();
        }
        // The ';' may be missing: "&#65 x" still gives 'A', and the space after the digits is
        // kept.
        if (!atEnd && current != u';') {
            // The character after the digits is read again next.
            if (dtdText.before() == current) {
                dtdText.seek(dtdText.position() - 1);
            } else {
                readAgain(current);
            }
        }
        if (digits == 0) {
            restoreState(noted);
            return false;
        }
        // "&#x41;" gives 4 * 16 + 1 = 65, an 'A'. Values outside 0x20 to 0xFFFD become a space, as
        // "&#10;" does, and also "&#x1F600;", which one UTF-16 unit cannot hold.
        current = value >= 0x20 && value <= 0xFFFD ? static_cast<char16_t>(value) : u' ';
        scanFlags = FlagFromReference;
        return false;
    }
    // Numeric references were dealt with above, so inside an entity value they are resolved at
    // once, while named ones wait until the entity is used.
    if (inLiteral || atEnd || !isXmlLetter(c)) {
        // General entity references inside entity values stay as written.
        restoreState(noted);
        return false;
    }
    std::u16string name(1, c);
    for (;;) {
        nextCharExpanded();
        if (atEnd || !isXmlNameChar(current)) break;
        name += current;
    }
    pushBack();
    nextChar();
    if (!atEnd && current != u';') readAgain(current);
    // Declared entities come before the predefined names, so a DTD's own lt takes precedence, and
    // a declared external entity vanishes instead of falling through to them.
    if (const EntityDecl* entity = findEntity(name, GeneralEntity)) {
        if (entity->entityType == InternalEntity) {
            const std::u16string value = entity->value;
            if (spliceText(value)) return true;
        }
        scanFlags = FlagVanished;
        return false;
    }
    if (const char16_t predefined = predefinedEntity(name)) {
        current = predefined;
        // Marked this way, the '<' of "&lt;" is text and does not open a declaration.
        scanFlags = FlagFromReference;
        return false;
    }
    scanFlags = FlagVanished;
    return false;
}

// A quote made by a reference such as "&#34;" is data and does not delimit a literal.
bool DtdReader::isQuote() const {
    return !atEnd && (current == u'\'' || current == u'"') && (scanFlags & FlagFromReference) == 0;
}

// Only an unflagged quote closes the literal, and the character that handleSpecial leaves in
// current is not compared with it. On false, value may hold a part of the text, which the caller
// has to discard.
bool DtdReader::readLiteral(char16_t quote, bool expandPercent, std::u16string* value) {
    for (;;) {
        nextChar();
        if (atEnd) return false;
        if (scanFlags == 0 && current == quote) return true;
        if ((scanFlags & FlagMarkup) != 0 && (current == u'&' || (expandPercent && current == u'%'))) {
            handleSpecial();
            if ((scanFlags & FlagVanished) != 0) continue;
            if (atEnd) return false;
        }
        if (value != nullptr) *value += current;
    }
}

void DtdReader::readPublicId(char16_t quote) {
    for (;;) {
        nextChar();
        if (atEnd) return;
        if (scanFlags == 0 && current == quote) return;
        // Characters outside the public-identifier set are dropped; the identifier is not kept.
        if ((scanFlags & FlagMarkup) != 0 && current == u'&') handleSpecial();
    }
}

void DtdReader::parseEntityDecl() {
    std::int32_t kind = GeneralEntity;
    std::int32_t type = 0;
    std::u16string value;
    skipSpace();
    if (atEnd) return;
    nextChar();
    if (atEnd) return;
    // A '%' followed by white space marks a parameter entity. Otherwise it begins a reference, as
    // in "%name;", and the scanner is put back so that readName meets the '%' again.
    if ((scanFlags & FlagMarkup) != 0 && current == u'%') {
        const ScanState percent = noteState();
        nextChar();
        if (!atEnd && current >= 0x01 && current <= 0x20) {
            kind = ParameterEntity;
            skipSpace();
        } else {
            // A reference in the name.
            restoreState(percent);
            pushBack();
        }
    } else if ((scanFlags & FlagMarkup) != 0) {
        handleSpecial();  // dropped with what it produced
    } else {
        pushBack();
    }
    if (atEnd) return;

    const std::u16string name = readName();
    std::size_t record = entities.size();
    // The first declaration of a name wins, separately for each kind; a repeated or nameless one
    // is read through but not stored.
    const bool store = !name.empty() && findEntity(name, kind) == nullptr;
    if (store) {
        // The record is stored with type 0 before its value is read. A reference to the entity
        // inside its own value thus finds one that is not internal and vanishes: a parameter
        // entity a with the value "x%a;y" ends up as "xy".
        entities.push_back({name, u"", kind, 0});
        (kind == ParameterEntity ? parameterEntityIndex : generalEntityIndex)[name] = record;
    }

    skipSpace();
    nextCharExpanded();
    if (isQuote()) {
        const char16_t quote = current;
        const bool wasInLiteral = inLiteral;
        inLiteral = true;
        bool closed = false;
        for (;;) {
            nextChar();
            if (atEnd) break;
            if (scanFlags == 0 && current == quote) {
                closed = true;
                break;
            }
            if ((scanFlags & FlagMarkup) != 0 && (current == u'%' || current == u'&')) {
                handleSpecial();
                if ((scanFlags & FlagVanished) != 0) continue;
                if (atEnd) break;
            }
            char16_t c = current;
            // A tab or line break written in the value becomes a space, one for one.
            if ((scanFlags & FlagFromReference) == 0 && c >= 0x01 && c <= 0x20) c = u' ';
            value += c;
        }
        inLiteral = wasInLiteral;
        // A value cut off by the end of the text is stored as empty rather than in part.
        if (!closed) value.clear();
        type = InternalEntity;
    } else {
        pushBack();
        // Without PUBLIC or SYSTEM the type stays 0. The record still holds the name, so
        // references to it vanish and a later declaration of it is not taken.
        const std::u16string keyword = readName();
        if (keyword == u"PUBLIC") {
            type = PublicEntity;
            skipSpace();
            nextCharExpanded();
            if (isQuote()) readPublicId(current);
        } else if (keyword == u"SYSTEM") {
            type = SystemEntity;
        }
        if (type != 0) {
            skipSpace();
            nextCharExpanded();
            if (isQuote()) {
                if (!readLiteral(current, true, &value)) value.clear();
                if (kind == GeneralEntity) {
                    skipSpace();
                    nextCharExpanded();
                    pushBack();
                    // The pushback leaves current in place, so testing for 'N' looks ahead without
                    // consuming anything.
                    if (!atEnd && current == u'N' && readName() == u"NDATA") {
                        type = UnparsedEntity;
                        skipSpace();
                        readName();
                    }
                }
            }
        }
    }
    if (!store) return;
    EntityDecl& entity = entities[record];
    entity.entityType = type;
    // Other external entities keep an empty value; for an external parameter entity the value is
    // its system identifier.
    if (type == InternalEntity ||
        (kind == ParameterEntity && (type == SystemEntity || type == PublicEntity))) {
        entity.value = value;
    }
}
