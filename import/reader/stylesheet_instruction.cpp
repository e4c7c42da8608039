// Stylesheet processing instructions: the stylesheet an instruction names is fetched beside the
// document, turned into rules by the companion module and its local path handed back to the host;
// in the first or only pass the DTD is read and the base style takes the document element's formats.
#include "import/reader/stylesheet_instruction.h"

#include <memory>
#include <string>

#include "frame/filter_params.h"
#include "import/css/load_css_rules.h"
#include "import/dom/dom_calls.h"
#include "import/location/url.h"
#include "import/reader/qd_css_formatter.h"
#include "import/reader/stylesheet_location.h"
#include "common/unquote.h"
#include "import/string_utils.h"
#include "qdplatform/windows.h"

bool isStylesheetTarget(std::u16string_view target) {
    std::u16string lowered(target);
    for (char16_t& c : lowered) c = towlower(c);
    return lowered == u"xml-stylesheet" || lowered == u"xml:stylesheet";
}

std::u16string stylesheetHref(const std::u16string& data) {
    std::u16string href;
    for (const std::u16string& token : splitString(data, u" ")) {
        const std::vector<std::u16string> pieces = splitString(token, u"=");
        const std::u16string name = pieces.empty() ? std::u16string() : pieces[0];
        std::u16string value = pieces.size() > 1 ? pieces[1] : std::u16string();
        unquote(value);
        if (name == u"href") {
            href = value;
        } else if (name == u"type" && value != u"text/css") {
            return std::u16string();
        }
    }
    return href;
}

void QdCssFormatter::processStylesheetInstruction(IXMLDOMNode* node) {
    if (!isStylesheetTarget(dom::piTarget(node))) return;
    const std::u16string href = stylesheetHref(dom::piData(node));
    if (href.empty()) return;

    IXMLDOMDocumentPtr doc = dom::ownerDocument(node);
    dom::require(doc);
    Url location(href);
    location.resolve(Url(dom::url(doc)));
    const std::unique_ptr<std::string> text = location.fetch();
    if (text == nullptr || text->empty()) return;
    if (loadCssRules(fmtObject.get(), *text, cssRules, params->cssModuleFolder) != ResultOk) return;

    const std::u16string path = location.toLocalPath();
    if (!path.empty()) handBackStylesheetLocation(*params, path);

    if (pass == SinglePass || pass == FirstPass) {
        if (!dtdReader->loaded) processDoctype(dom::doctype(doc));
        applyRootStyle(doc);
    }
}
