// The walk against a plain model of its rules, on random documents: paragraphs, the style and link of
// every character, the order styles are made in, and what the walk leaves in a host's document. The
// reader takes many short cuts (names and styles kept per name, an empty element's text imported
// without its node, a separator appended with the text after it); the model takes none.
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "import/dom/dom_calls.h"
#include "import/string_utils.h"
#include "tests/import/reader_harness.h"

namespace {

using harness::Rule;

// Entity content is walked where each reference stands.
const std::string kDoctype = "<!DOCTYPE doc [<!ENTITY e '<z>ent  ity</z> <p/>'>]>";

// Zero to four parts, so a text can be empty or mix ASCII blanks with U+00A0 and U+3000, which XML
// does not count as white space. An entity reference brings elements into the middle of a text.
std::string randomText(std::mt19937& random) {
    static const char* const kParts[] = {"a",   "bb",    " ",        "  ",       "\n",       "\t",
                                         "c d", "&amp;", "&#x3000;", "\xC3\xA9", "\xC2\xA0", "&e;"};
    std::string text;
    for (int n = static_cast<int>(random() % 5); n > 0; --n) text += kParts[random() % std::size(kParts)];
    return text;
}

std::string randomElement(std::mt19937& random, int depth) {
    static const char* const kNames[] = {"p", "em", "h", "t", "li", "x", "z", "s"};
    const std::string name = kNames[random() % std::size(kNames)];
    switch (random() % 10) {
        case 0:
            return "<" + name + "/>";
        case 1:
            return "<!--c-->";
        case 2:
            return "<![CDATA[ cd  x ]]>";
        default:
            break;
    }
    std::string xml = "<" + name + (random() % 3 == 0 ? " href='u'>" : ">");
    // Depth 5 draws no children, which bounds the recursion: the outermost call has depth 0, so
    // drawn elements nest at most six deep below doc, not counting what an entity brings.
    for (int n = depth > 4 ? 0 : static_cast<int>(random() % 4); n > 0; --n) {
        xml += randomText(random) + randomElement(random, depth + 1);
    }
    return xml + randomText(random) + "</" + name + ">";
}

std::string randomDocument(std::mt19937& random) {
    std::string xml = kDoctype + "<doc>" + randomText(random);
    for (int n = static_cast<int>(random() % 5); n > 0; --n)
        xml += randomElement(random, 0) + randomText(random);
    return xml + "</doc>";
}

// Displays without tables: blocks, inline, list items, dropped text, transparent ones with and
// without placeholder text; white space collapsed or kept.
std::vector<Rule> randomRules(std::mt19937& random) {
    static const char16_t* const kNames[] = {u"p", u"em", u"h", u"t", u"li", u"x", u"z", u"s", u"doc"};
    // 6 stands twice, which doubles its chance. The model's element() has no branch for 1, 13, 14,
    // 17, -1 and 30: such elements leave the styles alone and are just walked through.
    static const int kDisplays[] = {0, 1, 6, 6, 7, 13, 14, 21, 22, 23, -1, 30, 17};
    static const int kWhiteSpace[] = {0, 25, 3, 25};
    std::vector<Rule> rules;
    for (const char16_t* name : kNames) {
        // A name left without a rule is walked as display 0 with collapsed white space, so the
        // missing-rule path is tested too.
        if (random() % 4 == 0) continue;
        rules.push_back({name, kDisplays[random() % std::size(kDisplays)],
                         kWhiteSpace[random() % std::size(kWhiteSpace)]});
    }
    return rules;
}

IXMLDOMDocumentPtr loadDocument(const std::string& xml) {
    IXMLDOMDocumentPtr doc = dom::createDocument();
    dom::setAsync(doc, false);
    dom::setValidateOnParse(doc, false);
    dom::setPreserveWhiteSpace(doc, false);
    dom::setResolveExternals(doc, true);
    SAFEARRAYBOUND bound{static_cast<ULONG>(xml.size()), 0};
    SAFEARRAY* bytes = SafeArrayCreate(VT_UI1, 1, &bound);
    void* data = nullptr;
    // SafeArrayAccessData locks the array, and SafeArrayDestroy refuses a locked one, so the
    // unaccess call must stay between them.
    SafeArrayAccessData(bytes, &data);
    std::memcpy(data, xml.data(), xml.size());
    SafeArrayUnaccessData(bytes);
    dom::loadBytes(doc, bytes);
    SafeArrayDestroy(bytes);
    EXPECT_EQ(dom::parseErrorCode(doc), 0) << xml;
    return doc;
}

// What an import gave: paragraphs with their styles, every character but line ends with its style
// and link, and the styles in the order they were made.
struct Outcome {
    std::vector<std::string> paragraphs;
    std::vector<std::string> characters;
    std::vector<std::string> styles;
};

// The style of a character appended without a character style is the block's to give.
constexpr const char* kAnyStyle = "*";

// Gives for example b|em|2. sameCharacters takes these strings apart at the bars, so the order of
// the three parts is part of the comparison.
std::string character(char16_t c, const std::string& style, unsigned link) {
    return harness::narrow(std::u16string(1, c)) + "|" + style + "|" + std::to_string(link);
}

// Applied to both sides: the model writes no line end to close a paragraph, and kept white space
// can end in real ones, so the tail is not comparable. Line ends inside the text stay.
std::string withoutLineEnds(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

Outcome outcomeOf(const FmtObject& doc) {
    Outcome out;
    for (const auto& p : harness::paragraphs(doc))
        out.paragraphs.push_back(withoutLineEnds(p.text) + "|" + p.style);
    for (const auto& block : doc.textBlocks()) {
        for (const CharRun& run : block->runs()) {
            // run.first counts from 1: a run with first 3 and length 2 covers indexes 2 and 3.
            for (const char16_t c : block->blockText().substr(run.first - 1, run.runLength)) {
                // The model leaves line ends out of its characters and appends no NUL, so both are
                // passed over here to keep the two lists aligned.
                if (c == u'\n' || c == u'\0') continue;
                out.characters.push_back(
                    character(c, harness::styleName(doc, run.charStyleNumber), run.linkId));
            }
        }
    }
    out.styles = harness::styleNames(doc);
    return out;
}

// The walk's rules, step by step, over the DOM as it stands. Styles are known by their names; an
// empty element's placeholder is a text of its own, walked as its only child.
class PlainWalk {
  public:
    PlainWalk(const std::vector<Rule>& rules, bool makeLinks) : makeLinks_(makeLinks) {
        for (const Rule& r : rules) rules_[r.name] = r;
        // Heads the expected list before a node is walked; paraStyleForText also ends here when it
        // finds no paragraph style.
        made(u"[Default]", kParagraph);
    }

    // Resets what belongs to one pass. Styles made, the link count and the recorded texts carry
    // on, so a second call builds on the first, as the two-pass test needs.
    void walk(IXMLDOMNode* node, bool firstPass) {
        firstPass_ = firstPass;
        paraStyle_.reset();
        charStyle_.reset();
        pending_ = false;
        skip_ = false;
        visit(node, nullptr);
    }

    Outcome outcome() {
        closeParagraph();
        Outcome out = outcome_;
        for (const std::u16string& name : order_) out.styles.push_back(harness::narrow(name));
        return out;
    }

    // The data of every text node outside entities in walk order, as the walk leaves it.
    std::vector<std::u16string> texts;

  private:
    enum Kind { kParagraph, kCharacter };
    using Style = std::optional<std::u16string>;

    void made(const std::u16string& name, Kind kind) {
        kinds_[name] = kind;
        order_.push_back(name);
    }
    // The parent whose style an element's derives from: none for the document element.
    static IXMLDOMNodePtr styledParent(IXMLDOMNode* node) {
        IXMLDOMNodePtr parent = dom::parentNode(node);
        if (parent && dom::isSameNode(parent, dom::ownerDocument(node))) return IXMLDOMNodePtr();
        return parent;
    }
    // Ancestors come first and take on the requested kind. With doc and x transparent and nothing
    // made yet, em with display 6 makes doc, x and em in that order, as character styles.
    std::u16string styleOf(IXMLDOMNode* node, Kind kind) {
        const std::u16string name = dom::nodeName(node);
        if (kinds_.count(name) != 0) return name;
        if (IXMLDOMNodePtr parent = styledParent(node)) styleOf(parent, kind);
        made(name, kind);
        return name;
    }
    std::u16string paraStyleForText(IXMLDOMNode* node) {
        const std::u16string name = dom::nodeName(node);
        if (kinds_.count(name) == 0) return styleOf(node, kParagraph);
        if (kinds_[name] == kParagraph) return name;
        // A character style cannot style a paragraph, so the search climbs. If doc is transparent
        // and em inline, em made both as character styles, and a text in em ends at [Default].
        if (IXMLDOMNodePtr parent = styledParent(node)) return paraStyleForText(parent);
        return u"[Default]";
    }
    const Rule* ruleOf(IXMLDOMNode* node) {
        auto it = rules_.find(dom::nodeName(node));
        return it == rules_.end() ? nullptr : &it->second;
    }

    void closeParagraph() {
        if (!paragraphOpen_) return;
        outcome_.paragraphs.push_back(withoutLineEnds(harness::narrow(paragraphText_)) + "|" +
                                      harness::narrow(paragraphStyle_));
        paragraphOpen_ = false;
    }
    void append(const std::u16string& text, const Style& style) {
        for (const char16_t c : text) {
            paragraphText_ += c;
            if (c != u'\n')
                outcome_.characters.push_back(
                    character(c, style ? harness::narrow(*style) : kAnyStyle, link_));
        }
    }

    void text(std::u16string data, IXMLDOMNode* parent) {
        if (firstPass_) return;
        const bool recorded = entityDepth_ == 0;
        // Recording comes before the skip test, so dropped texts are listed unchanged; entity
        // content is left out, as collectTexts leaves it out.
        if (recorded) texts.push_back(data);
        if (skip_) return;
        const Rule* rule = ruleOf(parent);
        if (rule == nullptr || rule->whiteSpace == 0 || rule->whiteSpace == 25) collapseWhitespace(data);
        // A text that collapses to nothing leaves here before its record is updated, so texts
        // keeps the original white space.
        if (data.empty()) return;
        // U+0001 marks the text of an empty element and cannot occur in XML 1.0 input. It is
        // cleared after the empty test, so it still opens or extends a paragraph.
        if (data == u"\x0001") data.clear();
        if (recorded) texts.back() = data;
        // Takes effect on the first text that no block has given a style. element() notices the
        // change on leaving and makes the next text start a new paragraph.
        if (!paraStyle_) paraStyle_ = paraStyleForText(parent);
        // Joining text gets a separating space in the paragraph's style. A block p holding a and
        // then an inline em holding b gives one paragraph: a and the space in style p, b in em.
        if (!pending_ && paragraphOpen_) {
            append(u" ", paraStyle_);
        } else {
            closeParagraph();
            paragraphOpen_ = true;
            paragraphText_.clear();
            paragraphStyle_ = *paraStyle_;
            // Only the text that opens a paragraph gets this fallback. With em first in p and b
            // after it, charStyle_ is restored to empty when em ends, so b joins without a style
            // and counts as kAnyStyle.
            if (!charStyle_) charStyle_ = paraStyle_;
            pending_ = false;
        }
        append(data, charStyle_);
    }

    void children(IXMLDOMNode* node, IXMLDOMNode* parentOfTexts) {
        IXMLDOMNodeListPtr list = dom::childNodes(node);
        const LONG count = dom::listLength(list);
        for (LONG i = 0; i < count; ++i) visit(dom::listItem(list, i), parentOfTexts);
    }

    void visit(IXMLDOMNode* node, IXMLDOMNode* parent) {
        IXMLDOMNodePtr asked;
        if (parent == nullptr) {
            asked = dom::parentNode(node);
            parent = asked;
        }
        switch (dom::nodeType(node)) {
            case NODE_ELEMENT:
                element(node);
                break;
            case NODE_TEXT:
            case NODE_CDATA_SECTION:
                text(std::u16string(dom::characterData(node).view()), parent);
                break;
            case NODE_ENTITY_REFERENCE:
                ++entityDepth_;
                // The enclosing element is passed on, so its white-space rule governs texts
                // directly in the entity; the depth keeps entity content out of texts.
                children(node, parent);
                --entityDepth_;
                break;
            case NODE_DOCUMENT:
                children(node, node);
                break;
            default:
                break;
        }
    }

    // State is saved on entry and restored on leaving, so styles and dropping reach no further
    // than the element; pending_ and the open paragraph live on.
    void element(IXMLDOMNode* e) {
        const Style paraStyle = paraStyle_;
        const Style charStyle = charStyle_;
        const bool skip = skip_;
        const Rule* rule = ruleOf(e);
        const int d = rule ? rule->display : 0;
        const bool placeholder =
            !firstPass_ && !dom::hasChildNodes(e) && d != 13 && d != 14 && d != 15 && d != 17 && d != 18;
        // Dropping covers an element's own texts; a nested element starts undropped and decides
        // for itself.
        skip_ = false;
        if (d == 0 || d == 7 || d == 23) {
            const std::u16string style = styleOf(e, kParagraph);
            if (!firstPass_) {
                if (paraStyle_ != style) paraStyle_ = style;
                charStyle_.reset();
                // The next text opens the paragraph, not the block itself, so a block without
                // imported text leaves none.
                pending_ = true;
            }
        } else if (d == 6) {
            // Counted in the first pass as well, so links of the second pass continue the
            // numbering.
            if (makeLinks_ && dom::attributeValue(e, u"href")) link_ = ++links_;
            const std::u16string style = styleOf(e, kCharacter);
            if (!firstPass_) charStyle_ = style;
        } else if (d == 21 || d == 22) {
            skip_ = true;
        }
        if (placeholder) {
            text(u"\x0001", e);
        } else {
            children(e, e);
        }
        // Leaving a nested element ends the link too: with href on em around a, then x around b,
        // then c, the link numbers are 1, 1 and 0.
        link_ = 0;
        // Must precede the restore below. In p holding a, then block h with b, then c, the style
        // changed and c starts a paragraph; with an inner p instead of h it did not, and c joins
        // b.
        if (paraStyle_ != paraStyle) pending_ = true;
        paraStyle_ = paraStyle;
        charStyle_ = charStyle;
        skip_ = skip;
    }

    std::map<std::u16string, Rule> rules_;
    bool makeLinks_;
    std::map<std::u16string, Kind> kinds_;
    std::vector<std::u16string> order_;
    bool firstPass_ = false;
    Style paraStyle_;
    Style charStyle_;
    bool pending_ = false;
    bool skip_ = false;
    int entityDepth_ = 0;
    unsigned link_ = 0;
    unsigned links_ = 0;
    bool paragraphOpen_ = false;
    std::u16string paragraphText_;
    std::u16string paragraphStyle_;
    Outcome outcome_;
};

// The characters agree, a character the model appended without a character style in any style.
bool sameCharacters(const std::vector<std::string>& got, const std::vector<std::string>& model) {
    if (got.size() != model.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == model[i]) continue;
        const std::string any = std::string("|") + kAnyStyle + "|";
        // Model b|*|2 has the mark at 1: got b|p|2 must agree in the first character and in the
        // tail |2. The generated texts hold neither * nor |, so the first match is the style.
        const std::size_t at = model[i].find(any);
        if (at == std::string::npos || got[i].compare(0, at, model[i], 0, at) != 0 ||
            got[i].substr(got[i].rfind('|')) != model[i].substr(at + any.size() - 1)) {
            return false;
        }
    }
    return true;
}

void expectSame(const Outcome& got, const Outcome& model, const std::string& what) {
    EXPECT_EQ(got.paragraphs, model.paragraphs) << what;
    EXPECT_TRUE(sameCharacters(got.characters, model.characters)) << what;
    EXPECT_EQ(got.styles, model.styles) << what;
}

class WalkModel : public ::testing::Test {
  protected:
    harness::ComApartment com;
    // Each test gets a new fixture and so the same number sequence; one more draw in a round
    // changes the rounds after it.
    std::mt19937 random{20261230};
};

TEST_F(WalkModel, ReaderWalksAsThePlainModel) {
    for (int round = 0; round < 1500 && !HasFailure(); ++round) {
        const std::vector<Rule> rules = randomRules(random);
        const bool links = random() % 2 == 0;
        const std::string xml = randomDocument(random);
        FilterParams params = harness::emptyParams();
        params.importFlags = links ? ImportFlagMakeLinks : 0;
        const Outcome got = outcomeOf(*harness::importBytes(xml, rules, &params));
        PlainWalk model(rules, links);
        model.walk(dom::asNode(loadDocument(xml)), false);
        expectSame(got, model.outcome(), xml);
    }
}

void collectTexts(IXMLDOMNode* node, bool inEntity, std::vector<std::u16string>& out) {
    IXMLDOMNodeListPtr list = dom::childNodes(node);
    const LONG count = dom::listLength(list);
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr child = dom::listItem(list, i);
        const LONG type = dom::nodeType(child);
        if (type == NODE_TEXT || type == NODE_CDATA_SECTION) {
            if (!inEntity) out.push_back(std::u16string(dom::characterData(child).view()));
        } else if (type == NODE_ELEMENT) {
            collectTexts(child, inEntity, out);
        } else if (type == NODE_ENTITY_REFERENCE) {
            // Mirrors entityDepth_ of the model: references are walked but give nothing, so both
            // lists line up index by index.
            collectTexts(child, true, out);
        }
    }
}

TEST_F(WalkModel, HostDocumentIsLeftAsThePlainModelLeavesIt) {
    // Imported texts hold their normalised text, an empty element a text of its own, empty when it
    // was imported; dropped texts and entity content stay as they were.
    for (int round = 0; round < 1000 && !HasFailure(); ++round) {
        const std::vector<Rule> rules = randomRules(random);
        const std::string xml = randomDocument(random);
        IXMLDOMDocumentPtr host = dom::createDocument();
        FilterParams params = harness::emptyParams();
        params.hostDocument = host.GetInterfacePtr();
        const Outcome got = outcomeOf(*harness::importBytes(xml, rules, &params));
        std::vector<std::u16string> left;
        collectTexts(dom::asNode(host), false, left);
        PlainWalk model(rules, false);
        model.walk(dom::asNode(loadDocument(xml)), false);
        expectSame(got, model.outcome(), xml);
        EXPECT_EQ(left, model.texts) << xml;
    }
}

TEST_F(WalkModel, SecondPassWalksAsThePlainModel) {
    // The first pass over the document makes styles and links only; the second imports the host's node.
    for (int round = 0; round < 1000 && !HasFailure(); ++round) {
        const std::vector<Rule> rules = randomRules(random);
        const std::string xml = randomDocument(random);
        const std::string hostXml = randomDocument(random);
        const unsigned pick = random();
        // Applied to two parses of the same text, so pick must be drawn once beforehand for both
        // to land on corresponding nodes.
        const auto secondPassNode = [pick](IXMLDOMDocument* doc) {
            IXMLDOMNodePtr root = dom::documentElement(doc);
            IXMLDOMNodeListPtr children = dom::childNodes(root);
            const LONG count = dom::listLength(children);
            // Also keeps a remainder by zero from the line below. The child taken can be a text, a
            // comment or a CDATA section, which is why walk() looks up the parent of its start
            // node.
            if (count == 0 || pick % 5 == 0) return root;
            return dom::listItem(children, static_cast<LONG>(pick % static_cast<unsigned>(count)));
        };
        IXMLDOMDocumentPtr host = loadDocument(hostXml);
        IXMLDOMNodePtr second = secondPassNode(host);
        FilterParams params = harness::emptyParams();
        params.importFlags = ImportFlagMakeLinks;
        params.secondPassNode = second.GetInterfacePtr();
        const Outcome got = outcomeOf(*harness::importBytes(xml, rules, &params));
        PlainWalk model(rules, true);
        model.walk(dom::asNode(loadDocument(xml)), true);
        model.walk(secondPassNode(loadDocument(hostXml)), false);
        expectSame(got, model.outcome(), xml + "\n" + hostXml);
    }
}

}  // namespace
