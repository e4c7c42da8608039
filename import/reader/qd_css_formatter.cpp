// The reader object: its construction with the default rule, and the import passes.
#include "import/reader/qd_css_formatter.h"

#include "import/css/css_style_def.h"
#include "import/dom/dom_calls.h"
#include "import/reader/dtd_element_styles.h"
#include "model/fmt_object.h"
#include "model/text_block.h"
#include "frame/filter_params.h"

namespace {

constexpr std::uint16_t kFormatVersion = 1800;

// The rule filed under "*": no element carries that name, so it is never applied, but it keeps
// the rule map from ever being empty and a stylesheet's own "*" rule out of it.
std::unique_ptr<CCSSStyleDef> makeDefaultRule(FmtObject* owner) {
    auto rule = std::make_unique<CCSSStyleDef>(owner, u"*");
    rule->setFontName("Arial");
    StyleRecord& record = rule->record();
    record.fontRecord.lfHeight = 11;
    record.charPresence |= 0x2;
    record.paraDef.alignFlags = 64;
    record.paraDef.lineSpacing = 100;
    record.paraPresence |= 0x40;
    return rule;
}

}  // namespace

QdCssFormatter::QdCssFormatter(FilterParams* params)
    : params(params),
      fmtObject(std::make_shared<FmtObject>(kFormatVersion)),
      dtdReader(std::make_unique<DtdReader>()) {
    textBlock = fmtObject->newTextBlock();
    cssRules.insert(u"*", makeDefaultRule(fmtObject.get()));
    pass = (params != nullptr && params->secondPassNode != nullptr) ? FirstPass : SinglePass;
}

QdCssFormatter::~QdCssFormatter() = default;

std::shared_ptr<FmtObject> QdCssFormatter::generate(const BYTE* bytes, DWORD* count, bool /*fromBuffer*/) {
    IXMLDOMDocumentPtr doc = loadDocument(bytes, count);
    documentNode = dom::asNode(doc);
    processNode(documentNode);
    if (dtdReader->loaded) {
        for (const ContentNode& node : dtdReader->nodes) ensureDtdElementStyle(doc, node);
    }
    if (pass == FirstPass) {
        pass = SecondPass;
        currentParaStyle = nullptr;
        currentCharStyle = nullptr;
        paragraphPending = false;
        skipText = false;
        IXMLDOMNodePtr second = dom::queryNode(params->secondPassNode);
        processNode(second);
    }
    if (pass == SecondPass) textBlock->inTable = false;
    pass = PassesDone;
    textBlock->finish(false);
    return fmtObject;
}

