// The XML reader: loads the document through the DOM, walks it depth first and builds the
// formatted-text document, styling every element from the CSS rule of its name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qdplatform/windows.h"
#include "import/css/css_rule_map.h"
#include "import/dom/dom_types.h"
#include "import/dtd/dtd_reader.h"
#include "import/tables/cell_measuring.h"
#include "import/tables/table_context.h"
#include "common/name_hash.h"
#include "common/qd_reader.h"
#include "model/fmt_object.h"

class TextBlock;
class Paragraph;
class StyleDefBase;
class DtdStyleSettler;
struct FilterParams;

enum ImportPass : int { SinglePass = 0, FirstPass = 1, SecondPass = 2, PassesDone = 3 };

class QdCssFormatter : public QdReader {
  public:
    explicit QdCssFormatter(FilterParams* params);
    ~QdCssFormatter() override;

    std::shared_ptr<FmtObject> generate(const BYTE* bytes, DWORD* count, bool fromBuffer) override;

    IXMLDOMDocumentPtr loadDocument(const BYTE* bytes, DWORD* count);

    // Node walk. The parent, when the caller knows it, saves asking the DOM for it.
    void processNode(IXMLDOMNode* node, IXMLDOMNode* parent = nullptr);
    // The node's children walked, or the placeholder of the empty element it stands for. Inline: an
    // empty element reaches its placeholder without a call.
    void processChildren(IXMLDOMNode* node) {
        if (node == placeholderFor) {
            placeholderFor = nullptr;
            processPlaceholder(node);
            return;
        }
        walkChildren(node);
    }
    void processElement(IXMLDOMNode* element);
    void processEntityReference(IXMLDOMNode* reference, IXMLDOMNode* parent);
    void beginBlock(IXMLDOMNode* element);
    CCSSStyleDef* findCssStyle(const std::u16string& name) const;
    std::u16string getNodeName(IXMLDOMNode* node) const;
    bool findElementByName(IXMLDOMNode* node, const std::string& name, IXMLDOMNodePtr& out) const;

    // Text import.
    void processText(IXMLDOMNode* node, IXMLDOMNode* parent = nullptr);
    // The steps of a text that is due to be imported: the paragraph, the text and the table's note of
    // the paragraph. False when a table has filled its block: the text is left out, as a failed node.
    // `room`, when given, is a unit of the caller's just before the text, free to be written.
    [[nodiscard]] bool importText(std::u16string_view text, IXMLDOMNode* parent, char16_t* room = nullptr);
    void appendText(std::u16string_view text);
    void startNewTextBlock();
    StyleDefBase* paraStyleForText(IXMLDOMNode* node);

    // Table elements, and a stretch of the current block as a document of its own for measuring.
    void processTable(IXMLDOMNode* element);
    void processTableRow(IXMLDOMNode* element);
    void processTableCell(IXMLDOMNode* element);
    // Opens a table with the rule of the element that opens it: an outermost one, or one nested in the
    // current table's open cell (an anonymous cell when none is open).
    void pushTableContext(const CCSSStyleDef* rule, TableKind kind);
    // Ends the current table; a nested one gives the cell holding it its range and width.
    void popTableContext();
    // For a fragment's row or cell at the top: the CSS of the row and table around the first element
    // of its name in the document.
    void recoverTableStructure(IXMLDOMNode* element, TableKind kind);
    // The characters from..to-1 of the current block with their formats, under the document's styles.
    std::unique_ptr<FmtObject> extractRange(std::uint16_t from, std::uint16_t to);
    // Those characters with their formats into `block`, a new block of a document whose styles copy the
    // document's (from < to).
    void copyRange(TextBlock& block, std::uint16_t from, std::uint16_t to) const;

    // Element styles and their CSS formats.
    // Inline for the element being handled, which mostly has its style found already: no name to
    // fetch or compare, and no call.
    StyleDefBase* getParaStyle(IXMLDOMNode* node, bool registerStyle, StyleDefBase* parent) {
        if (isScopeElement(node)) {
            if (StyleDefBase* known = knownStyle(*scopeEntry)) return known;
        }
        return paraStyleAt(node, registerStyle, parent, 0);
    }
    StyleDefBase* getCharStyle(IXMLDOMNode* node, StyleDefBase* parent) {
        if (isScopeElement(node)) {
            if (StyleDefBase* known = knownStyle(*scopeEntry)) return known;
        }
        return charStyleAt(node, parent, 0);
    }
    void applyRootStyle(IXMLDOMDocument* doc);
    void applyCssCharFormat(StyleDefBase* style, IXMLDOMNode* element);
    void applyCssParaFormat(StyleDefBase* style, IXMLDOMNode* element);

    // A stylesheet instruction: its stylesheet read into cssRules and its location handed back.
    void processStylesheetInstruction(IXMLDOMNode* node);
    // Loads the external DTD that the document type node names by its system identifier.
    void processDoctype(IXMLDOMNode* node);
    // Gives a declared element a style through the chain of its containers (after the walk).
    void ensureDtdElementStyle(IXMLDOMDocument* doc, const ContentNode& node);

    // Read access for tests and the table support.
    FilterParams* params;
    Paragraph* currentParagraph = nullptr;
    StyleDefBase* currentParaStyle = nullptr;
    StyleDefBase* currentCharStyle = nullptr;
    std::shared_ptr<TableContext> tableContext;
    std::shared_ptr<FmtObject> fmtObject;
    TextBlock* textBlock = nullptr;
    CssRuleMap cssRules;
    std::unique_ptr<DtdReader> dtdReader;
    // What settling declared elements learnt so far in this import.
    std::unique_ptr<DtdStyleSettler> dtdStyleSettler;
    std::vector<std::shared_ptr<TableContext>> tableStack;
    // What the cells of every table are measured with.
    CellMeasuring cellMeasuring;
    bool paragraphPending = false;
    bool skipText = false;
    IXMLDOMNodePtr documentNode;
    ImportPass pass = SinglePass;

  private:
    class ElementScope;
    class OpenedTable;
    // What an element name resolves to, kept for each name met: a document has few names and many
    // elements. The rule holds while the map has as many rules as when it was looked up, rules being
    // only ever added; the style while the document's name index has the stamp it was found under.
    struct NameEntry {
        CCSSStyleDef* rule = nullptr;
        std::size_t ruleCount = 0;      // 0: not looked up, the map always holding the default rule
        StyleDefBase* style = nullptr;  // the first style of the name; none: not known
        std::uint64_t styleStamp = 0;
    };
    // A name met and its entry, both kept where they are made.
    using NamedEntry = std::pair<const std::u16string, NameEntry>;
    // Inline for the name asked for last, which siblings mostly share.
    NamedEntry& entryFor(std::u16string_view name) const {
        if (lastNamed_ != nullptr && std::u16string_view(lastNamed_->first) == name) return *lastNamed_;
        return enterName(name);
    }
    // The entry of a name met lately, found without hashing the name, else the map's; it becomes the
    // last one asked for.
    NamedEntry& enterName(std::u16string_view name) const;
    // The place of a name among the recent ones, from its length and its two ends.
    static std::size_t recentPlace(std::u16string_view name);
    CCSSStyleDef* ruleOf(NameEntry& entry, const std::u16string& name) const {
        if (entry.ruleCount != cssRules.size()) {
            entry.rule = cssRules.find(name);
            entry.ruleCount = cssRules.size();
        }
        return entry.rule;
    }
    // The document's first style named like the node, whose name is given.
    StyleDefBase* styleNamed(IXMLDOMNode* node, const std::u16string& name);
    // The style the entry found, while the document's name index is the one it was found in.
    StyleDefBase* knownStyle(const NameEntry& entry) const {
        return entry.styleStamp == fmtObject->nameIndexStamp() ? entry.style : nullptr;
    }
    bool isScopeElement(IXMLDOMNode* node) const {
        return node != nullptr && node == scopeElement && scopeEntry != nullptr;
    }
    // The rule for text directly inside `element`: for the element being handled, from its name's
    // entry. Inline: every text and every table element asks.
    const CCSSStyleDef* ruleForTextIn(IXMLDOMNode* element) const {
        if (isScopeElement(element)) return ruleOf(*scopeEntry, *scopeName);
        return ruleOfNamed(element);
    }
    // The rule of the element's name, asked of the DOM.
    const CCSSStyleDef* ruleOfNamed(IXMLDOMNode* element) const;
    // The node's name: the handled element's without asking the DOM or copying it, any other's asked
    // for into `fetched`.
    const std::u16string& nameOf(IXMLDOMNode* node, std::u16string& fetched) const;
    StyleDefBase* paraStyleAt(IXMLDOMNode* node, bool registerStyle, StyleDefBase* parent, int depth);
    StyleDefBase* charStyleAt(IXMLDOMNode* node, StyleDefBase* parent, int depth);
    StyleDefBase* paraStyleForTextAt(IXMLDOMNode* node, int depth);
    IXMLDOMDocumentPtr loadBytes(const IXMLDOMDocumentPtr& doc, const BYTE* bytes, DWORD* count);
    // The placeholder text of an empty element, walked as the element's one child would be, where
    // no one can see the node that would hold it.
    void processPlaceholder(IXMLDOMNode* element);
    // Each child of the node walked in turn.
    void walkChildren(IXMLDOMNode* node);
    // processNode, inline in the walk over a node's children, which reaches every node.
    void visitNode(IXMLDOMNode* node, IXMLDOMNode* parent);
    // beginBlock, inline for the elements the walk handles itself.
    void openBlock(IXMLDOMNode* element);
    // Whether text nodes of the walk can be seen by anyone but the walk itself.
    bool walkedNodesSeen() const { return !ownDocument || pass == SecondPass; }
    int walkDepth = 0;
    // The empty element whose placeholder is walked without a node, until its children are.
    IXMLDOMNode* placeholderFor = nullptr;
    // Above 0 while an entity's content is walked.
    int entityDepth = 0;
    // The document was made by this reader: no one but the walk, which reads each text once, ever
    // sees it, so normalised text need not be written back into it.
    bool ownDocument = false;
    // The element being handled, its name and its name's entry. The element's caller holds it while
    // it is handled, and styling it and its text asks for its name again.
    IXMLDOMNode* scopeElement = nullptr;
    const std::u16string* scopeName = nullptr;
    NameEntry* scopeEntry = nullptr;
    // Entries stay where they are made. Found by the name's units, so that a name the DOM gives is
    // looked up without a string made of it.
    struct NameKeyHash : NameHash {
        using is_transparent = void;
    };
    mutable std::unordered_map<std::u16string, NameEntry, NameKeyHash, std::equal_to<>> names_;
    // Names met lately, each in the place recentPlace gives it: elements mostly take one of a few
    // names in turn (a paragraph's and those of its inline elements).
    static constexpr int kRecentNameBits = 6;
    mutable std::array<NamedEntry*, std::size_t{1} << kRecentNameBits> recentNames_{};
    mutable NamedEntry* lastNamed_ = nullptr;
};
