// Empty elements open their paragraph the same way whether the reader loaded the document itself
// (where the placeholder of an empty element is never made as a node) or the host handed it over
// (where the host's document receives the placeholder).
#include <string>

#include "tests/e2e/e2e_harness.h"

namespace {

using e2e::Source;

struct Shape {
    std::u16string text;
    std::vector<std::string> paragraphs;  // "first-last style" of every paragraph
    std::size_t runs = 0;
    bool operator==(const Shape&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Shape& s) {
    os << e2e::narrow(s.text) << " / runs " << s.runs << " /";
    for (const auto& p : s.paragraphs) os << ' ' << p;
    return os;
}

std::vector<Shape> shapeOf(const qdhost::DecodedDocument& doc) {
    std::vector<Shape> out;
    for (const auto& block : doc.textBlocks) {
        Shape s{block.text, {}, block.runs.size()};
        for (const auto& p : block.paragraphs) {
            s.paragraphs.push_back(std::to_string(p.first) + "-" + std::to_string(p.last) + " " +
                                   e2e::styleName(doc, p.paraStyleNumber));
        }
        out.push_back(s);
    }
    return out;
}

TEST(EmptyElements, OpenTheSameParagraphsFromBytesAsFromTheHostsDocument) {
    e2e::ComApartment com;
    const struct {
        const char* name;
        std::string xml;
        std::size_t paragraphs;  // of the first and only block
    } cases[] = {
        {"alone", "<d><p/></d>", 1},
        {"between paragraphs", "<d><p>a</p><e/><p>b</p></d>", 3},
        {"inside a running paragraph", "<d><p>a<e/>b</p></d>", 3},
        {"first of its parent", "<d><p><e/>b</p></d>", 2},
        {"nested empties", "<d><s><e/><f></f></s><p>x</p></d>", 3},
        {"the document element", "<d/>", 1},
        {"after a comment and a CDATA section", "<d><p><!--c--><![CDATA[]]></p><q/></d>", 1},
        {"many in a row", "<d><e/><e/><e/><e/><e/></d>", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::Outcome fromBytes = e2e::importAs(Source::Bytes, c.xml);
        const e2e::Outcome fromHost = e2e::importAs(Source::Dom, c.xml);
        ASSERT_EQ(fromBytes.code, ResultOk);
        ASSERT_EQ(fromHost.code, ResultOk);
        const std::vector<Shape> bytesShape = shapeOf(fromBytes.doc);
        EXPECT_EQ(bytesShape, shapeOf(fromHost.doc));
        ASSERT_FALSE(bytesShape.empty());
        ASSERT_EQ(bytesShape.size(), 1u);
        EXPECT_EQ(bytesShape[0].paragraphs.size(), c.paragraphs) << bytesShape[0];
    }
}

}  // namespace
