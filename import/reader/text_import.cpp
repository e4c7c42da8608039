// Text nodes: white-space normalisation, paragraphs, block limits and the write-back into the DOM.
#include "import/css/css_style_def.h"
#include "import/dom/dom_calls.h"
#include "import/reader/depth_limit.h"
#include "import/reader/qd_css_formatter.h"
#include "frame/throw_code.h"
#include "import/string_utils.h"
#include "model/fmt_object.h"
#include "model/text_block.h"
#include "import/tables/table_context.h"

namespace {

constexpr std::uint32_t kSpreadPiece = 32000;

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// How many units of text (from offset on) go into a block with room for room units: never
// between the two halves of a surrogate pair.
std::size_t pieceLength(std::u16string_view text, std::size_t offset, std::size_t room) {
    if (room >= 2 && isHighSurrogate(text[offset + room - 1]) && isLowSurrogate(text[offset + room])) {
        return room - 1;
    }
    return room;
}

}  // namespace

void QdCssFormatter::processText(IXMLDOMNode* node, IXMLDOMNode* parent) {
    if (skipText) return;
    // The DOM's copy of the data is this call's own: it is collapsed where it lies.
    _bstr_t data = dom::characterData(node);
    IXMLDOMNodePtr askedParent;
    if (parent == nullptr) {
        askedParent = dom::requiredParentNode(node);
        parent = askedParent;
    }
    const CCSSStyleDef* rule = ruleForTextIn(parent);
    std::u16string_view text = data.view();
    bool normalised = false;
    char16_t* room = nullptr;  // the white space the collapsed text starts after, this call's own to write
    if (rule == nullptr || collapsesWhiteSpace(rule->whiteSpace)) {
        const std::span<char16_t> collapsed =
            collapseWhitespace(std::span<char16_t>(data.GetBSTR(), text.size()), normalised);
        text = {collapsed.data(), collapsed.size()};
        if (collapsed.data() != data.GetBSTR()) room = collapsed.data() - 1;
    }
    if (text.empty()) return;
    if (text == u"\x0001") {
        text = {};
        normalised = true;
    }
    if (!importText(text, parent, room)) return;
    // Text that normalising left as it was is in the DOM already; the host's nodes of a second pass
    // belong to the host's document whatever document the first pass walked. An entity's content
    // is the entity's, read-only, and left as it is.
    if (normalised && entityDepth == 0 && walkedNodesSeen()) dom::putText(node, text);
}

bool QdCssFormatter::importText(std::u16string_view text, IXMLDOMNode* parent, char16_t* room) {
    if (currentParaStyle == nullptr) currentParaStyle = paraStyleForText(parent);

    if (!paragraphPending && currentParagraph != nullptr) {
        // The space that parts a paragraph's texts goes with the text when both take the same style and
        // fit the block: as one append, with the same run, the same ranges and the same limit.
        if (room != nullptr && currentCharStyle == currentParaStyle && !text.empty() &&
            !textBlock->overflows(text.size() + 1, currentCharStyle)) {
            *room = u' ';
            textBlock->append({room, text.size() + 1}, currentCharStyle);
            if (tableContext) tableContext->addParagraph(currentParagraph);
            return true;
        }
        StyleDefBase* kept = currentCharStyle;
        currentCharStyle = currentParaStyle;
        appendText(u" ");
        currentCharStyle = kept;
    } else {
        if (textBlock->textLength() >= kBlockLimit) {
            // A table stays in one block: its text goes on in the block up to the table limit. Past
            // it every further text of a large table is refused, so it is no exception.
            if (tableContext) {
                if (textBlock->textLength() >= kTableBlockLimit) return false;
            } else {
                startNewTextBlock();
            }
        }
        currentParagraph = textBlock->newParagraph(currentParaStyle);
        if (currentCharStyle == nullptr) currentCharStyle = currentParaStyle;
        paragraphPending = false;
    }
    // An empty element's text mostly only goes on in the active run, by nothing.
    if (!text.empty() || !textBlock->appendsNothing(currentCharStyle)) appendText(text);
    if (tableContext) tableContext->addParagraph(currentParagraph);
    return true;
}

void QdCssFormatter::appendText(std::u16string_view text) {
    if (!textBlock->overflows(text.size(), currentCharStyle)) {
        textBlock->append(text, currentCharStyle);
        return;
    }
    if (tableContext) {
        // A table's block cannot be spread: the text fails, leaving the block as its refusal does.
        // Text after a table is spread like any other, although its block held the table.
        try {
            textBlock->append(text, currentCharStyle);
        } catch (const TextOverflowException&) {
        }
        throwCode(ResultFailed);
    }
    if (textBlock->textLength() != 0) {
        if (currentParagraph != nullptr && !currentParagraph->closed &&
            currentParagraph->first == currentParagraph->last) {
            currentParagraph = textBlock->dropLastParagraph();
        }
        startNewTextBlock();
        currentParagraph = textBlock->newParagraph(currentParaStyle);
    }
    textBlock->limitOn = false;
    std::size_t offset = 0;
    // Unsigned like the block's length: a block already past the piece size takes the rest whole.
    auto room = [this] { return static_cast<std::uint32_t>(kSpreadPiece - textBlock->textLength()); };
    while (text.size() - offset > room()) {
        const std::size_t piece = pieceLength(text, offset, room());
        textBlock->append(text.substr(offset, piece), currentCharStyle);
        offset += piece;
        startNewTextBlock();
        currentParagraph = textBlock->newParagraph(currentParaStyle);
        textBlock->limitOn = false;
    }
    textBlock->append(text.substr(offset), currentCharStyle);
    textBlock->limitOn = true;
}

void QdCssFormatter::startNewTextBlock() {
    textBlock->finish(true);
    textBlock = fmtObject->newTextBlock();
    if (tableContext) tableContext->setTextBlock(textBlock);
}

StyleDefBase* QdCssFormatter::paraStyleForText(IXMLDOMNode* node) {
    return paraStyleForTextAt(node, 0);
}

StyleDefBase* QdCssFormatter::paraStyleForTextAt(IXMLDOMNode* node, int depth) {
    checkStyleDepth(depth);
    std::u16string fetched;
    StyleDefBase* style = fmtObject->findStyleByName(nameOf(node, fetched));
    if (style == nullptr) return getParaStyle(node, true, nullptr);
    if (style->record().styleType == kParagraphStyle) return style;
    IXMLDOMNodePtr parent = dom::parentNode(node);
    if (parent && !dom::isSameNode(parent, dom::ownerDocument(node)))
        return paraStyleForTextAt(parent, depth + 1);
    return fmtObject->baseStyle();
}
