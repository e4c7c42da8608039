// Real font metrics: faces through fontconfig, shaped by HarfBuzz over FreeType.
#include <gtest/gtest.h>

#include "host/font_measurer.h"

namespace {

using qdhost::FontRequest;

// Sizes are in twentieths of a point, so the default 240 asks for twelve-point text; a test that
// names only a face gets it regular and upright.
FontRequest font(const char* face, int weight = 400, bool italic = false, std::int32_t size = 240) {
    FontRequest r;
    r.face = face;
    r.weight = weight;
    r.italic = italic;
    r.size = size;
    return r;
}

TEST(FontMeasurer, WiderTextMeasuresWider) {
    qdhost::FontMeasurer m;
    const double narrow = m.width(u"iiii", font("Arial"));
    const double wide = m.width(u"WWWW", font("Arial"));
    EXPECT_GT(narrow, 0);
    // Both strings have four letters, so the factor of two fails a measurer that gives each
    // character the same width.
    EXPECT_GT(wide, 2 * narrow);
    EXPECT_GT(m.width(u"Hello world", font("Arial")), m.width(u"Hello", font("Arial")));
}

TEST(FontMeasurer, BoldIsWiderThanRegular) {
    qdhost::FontMeasurer m;
    for (const char* face : {"Arial", "Times New Roman"}) {
        EXPECT_GT(m.width(u"Rivers and streams", font(face, 700)),
                  m.width(u"Rivers and streams", font(face, 400)))
            << face;
    }
}

TEST(FontMeasurer, WidthScalesWithTheSize) {
    qdhost::FontMeasurer m;
    const double small = m.width(u"Field guide", font("Arial", 400, false, 240));
    const double large = m.width(u"Field guide", font("Arial", 400, false, 480));
    // Doubling the size must double the width; one percent of the smaller width is left for
    // rounding.
    EXPECT_NEAR(large, 2 * small, small * 0.01);
    // Twelve points of Arial: about half an em a character.
    EXPECT_GT(small, 11 * 240 * 0.3);
    // The text has 11 characters, so the accepted widths run from 792 to 1848.
    EXPECT_LT(small, 11 * 240 * 0.7);
}

TEST(FontMeasurer, AnUnknownFaceStillMeasures) {
    qdhost::FontMeasurer m;
    EXPECT_GT(m.width(u"Hello", font("No Such Face At All")), 0);
    // Falling back must still name a real font file, not just return a width.
    EXPECT_FALSE(m.faceFile(font("No Such Face At All")).empty());
    EXPECT_GT(m.width(u"Hello", font("")), 0);
}

TEST(FontMeasurer, TheCommonFacesHaveMetricCompatibleStandIns) {
    qdhost::FontMeasurer m;
    // Looks for a part of the path, so the directory and the file's extension don't matter.
    EXPECT_NE(m.faceFile(font("Arial")).find("LiberationSans"), std::string::npos);
    EXPECT_NE(m.faceFile(font("Times New Roman", 700)).find("LiberationSerif-Bold"), std::string::npos);
    EXPECT_NE(m.faceFile(font("Courier New", 400, true)).find("LiberationMono-Italic"), std::string::npos);
    // A monospaced face: every character as wide as the next.
    EXPECT_NEAR(m.width(u"iiii", font("Courier New")), m.width(u"WWWW", font("Courier New")), 1);
}

TEST(FontMeasurer, NothingToMeasureIsZero) {
    qdhost::FontMeasurer m;
    EXPECT_EQ(m.width(u"", font("Arial")), 0);
    // Here the text isn't empty: size zero alone must bring the width to exactly 0.
    EXPECT_EQ(m.width(u"abc", font("Arial", 400, false, 0)), 0);
}

}  // namespace
