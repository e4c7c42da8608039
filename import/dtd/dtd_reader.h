// The reader of a document's external DTD: it fetches and decodes the text, scans it with one
// character of pushback, expanding references by inserting their replacement text at the cursor,
// and keeps a store of element declarations and content-model particles. Entities live only while
// a text is parsed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/dom/dom_types.h"
#include "import/dtd/scan_buffer.h"

inline constexpr std::int32_t DeclarationNode = 1;
inline constexpr std::int32_t ParticleNode = 2;

// How a declaration node (or the group of a particle) is declared.
inline constexpr std::int32_t ContentUndeclared = 0;  // a placeholder for a referenced element
inline constexpr std::int32_t ContentDeclared = 1;
inline constexpr std::int32_t ContentOther = 3;
inline constexpr std::int32_t ContentEmpty = 4;
inline constexpr std::int32_t ContentAny = 5;
inline constexpr std::int32_t ContentMixed = 6;
inline constexpr std::int32_t ContentSequence = 7;
inline constexpr std::int32_t ContentChoice = 8;
inline constexpr std::int32_t ContentPcdata = 9;

inline constexpr std::int32_t ParameterEntity = 1;
inline constexpr std::int32_t GeneralEntity = 2;

inline constexpr std::int32_t InternalEntity = 1;
inline constexpr std::int32_t SystemEntity = 2;
inline constexpr std::int32_t PublicEntity = 3;
inline constexpr std::int32_t UnparsedEntity = 4;

// Flags of the scanner's current character.
inline constexpr std::int32_t FlagMarkup = 1;         // '%', '&' or '<' from the text, or the end
inline constexpr std::int32_t FlagFromReference = 2;  // made by a reference: never markup
inline constexpr std::int32_t FlagVanished = 4;       // the reference produced nothing

// Classification bits of an element within its container.
inline constexpr std::uint32_t ClassMixed = 0x1;
inline constexpr std::uint32_t ClassElement = 0x2;
inline constexpr std::uint32_t OccursOptional = 0x4;
inline constexpr std::uint32_t OccursRequired = 0x8;
inline constexpr std::uint32_t OccursOnce = 0x10;
inline constexpr std::uint32_t OccursRepeatable = 0x20;

// A declaration node (one per element name) or a particle of a content model. Links are 1-based
// positions in the reader's node store, 0 for none.
struct ContentNode {
    std::u16string name;
    std::int32_t nodeKind = DeclarationNode;
    std::int32_t contentType = ContentUndeclared;
    std::uint16_t occurrence = 0;  // '?', '*', '+' or 0
    std::uint64_t nextSibling = 0;
    std::uint64_t parent = 0;
    std::uint64_t firstChild = 0;
    std::uint64_t declaration = 0;
};

struct EntityDecl {
    std::u16string name;
    std::u16string value;
    std::int32_t entityKind = GeneralEntity;
    std::int32_t entityType = 0;
};

class DtdReader {
  public:
    // Reads, decodes and parses the DTD named by the system identifier, relative to the base
    // location unless it is local itself; does nothing once loaded.
    void load(const std::u16string& systemId, const std::u16string& base);
    // 1-based position of the last node of that kind and name; 0 for none or an empty name.
    std::uint64_t findNode(const std::u16string& name, std::int32_t kind) const;

    // How the element is declared and may occur within the container (a node position; 0: the
    // declaration of its nearest element ancestor). 0 without a DTD or a declaration.
    std::uint32_t classifyElement(IXMLDOMNode* element, std::uint64_t container) const;
    // Appends a copy of each declaration whose model refers to the element; returns how many.
    std::uint64_t collectContainers(const std::u16string& name, std::vector<ContentNode>& out) const;
    // The positions of the declarations whose models refer to the declaration at that position,
    // each once, in the order of its first reference in the store; empty without a DTD.
    std::span<const std::uint64_t> containersOf(std::uint64_t declaration) const;
    // Advances cursor to the next reference to declaration within group's model, depth first.
    bool findReference(std::uint64_t declaration, std::uint64_t group, std::uint64_t& cursor) const;

    // The scanner.
    std::int32_t nextChar();
    void pushBack();
    void skipSpace();
    bool isMarkupChar(char16_t c) const;
    void nextCharExpanded();
    void handleSpecial();
    bool expandParameterEntity();
    bool expandReference();
    bool spliceText(const std::u16string& text);
    std::u16string readName();
    std::u16string readNmtoken();

    // The grammar.
    void parseDeclarations();
    void parseMarkup();
    void parseElementDecl();
    void parseContentModel(std::uint64_t target, int level);
    void parseEntityDecl();
    void parseAttlistDecl();
    void parseNotationDecl();
    void parseConditionalSection();

    // Parses a decoded text from index start, as load does once it has the text.
    void parseText(std::u16string text, std::uint32_t start);

    bool loaded = false;
    ScanBuffer dtdText;
    std::int32_t scanFlags = 0;
    std::int32_t pushbackFlags = 0;
    char16_t current = 0;
    char16_t pushbackChar = 0;
    bool hasPushback = false;
    bool atEnd = false;
    bool inLiteral = false;
    std::vector<ContentNode> nodes;
    std::vector<EntityDecl> entities;

  private:
    struct ScanState {
        std::uint32_t position;
        std::int32_t scanFlags;
        std::int32_t pushbackFlags;
        char16_t current;
        char16_t pushbackChar;
        bool hasPushback;
        bool atEnd;
    };
    ScanState noteState() const;
    void restoreState(const ScanState& state);

    bool skipComment(const ScanState& lessThan);
    bool isQuote() const;
    // Reads a quoted literal after its opening quote; false when the text ends first.
    bool readLiteral(char16_t quote, bool expandPercent, std::u16string* value);
    void readPublicId(char16_t quote);
    bool readEnumeration(bool names);
    // Ends the parse for good: a limit was reached.
    void stopParse();
    // Puts the character just read back at the cursor, to be read again next.
    void readAgain(char16_t c);
    // Who contains whom, built once the text is parsed: reading it costs nothing per call.
    void buildContainerIndex();
    std::uint64_t declarationFor(const std::u16string& name);
    std::uint64_t append(ContentNode node);
    const EntityDecl* findEntity(const std::u16string& name, std::int32_t kind) const;

    // Counted against the bounds of dtd_limits.h: nesting of references and included sections,
    // the replacement text inserted by one parse; set once one is reached.
    int specialDepth = 0;
    // Where each declaration node stands, so that long models do not search the store per particle.
    std::unordered_map<std::u16string, std::uint64_t> declarationIndex;
    // Where each entity stands in entities, one map per kind.
    std::unordered_map<std::u16string, std::size_t> parameterEntityIndex;
    std::unordered_map<std::u16string, std::size_t> generalEntityIndex;
    int sectionDepth = 0;
    std::size_t splicedUnits = 0;
    bool stopped = false;
    // A reference's name is being read.
    bool inReferenceName = false;
    // For each declaration position d, its containers are containerList[containerStart[d - 1]] up
    // to containerList[containerStart[d]].
    std::vector<std::size_t> containerStart;
    std::vector<std::uint64_t> containerList;
};
