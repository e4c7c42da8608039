// The host's measuring window: the widest paragraph of the document it is sent, one line each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/font_measurer.h"
#include "host/measuring_window.h"
#include "host/stream_decoder.h"
#include "sample_streams.h"

namespace {

// Half an em a character: widths that tests can work out.
class HalfEm : public qdhost::TextMeasurer {
  public:
    double width(std::u16string_view text, const qdhost::FontRequest& font) override {
        asked.push_back(font);
        return static_cast<double>(text.size()) * font.size / 2.0;
    }
    std::vector<qdhost::FontRequest> asked;
};

HGLOBAL blockOf(const std::vector<std::uint8_t>& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
    void* p = GlobalLock(block);
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

TEST(MeasuringWindow, TheWidestParagraphOnOneLine) {
    const auto bytes = streamtest::documentStream(streamtest::sampleDocument()).bytes;
    const qdhost::DecodeResult decoded = qdhost::decodeStream(bytes);
    ASSERT_TRUE(decoded);
    HalfEm measurer;
    const qdhost::Extent extent = qdhost::measureDocument(decoded.document(), measurer);
    // "Intro " and the bold "link" at 12 points; "A" and "B" below; the closing line feeds take no room.
    EXPECT_EQ(extent.width, 10 * 120);
    EXPECT_EQ(extent.height, 3 * 240);
    ASSERT_GE(measurer.asked.size(), 2u);
    EXPECT_EQ(measurer.asked[0].face, "Arial");
    EXPECT_EQ(measurer.asked[0].weight, 400);
    EXPECT_EQ(measurer.asked[1].weight, 700);
}

// The face asked for is the wide face name in UTF-8, of one, two and three bytes a unit.
TEST(MeasuringWindow, AsksForTheWideFaceNameInUtf8) {
    const auto bytes = streamtest::documentStream(streamtest::sampleDocument()).bytes;
    qdhost::DecodeResult decoded = qdhost::decodeStream(bytes);
    ASSERT_TRUE(decoded);
    auto& wide = decoded.document().textBlocks[0].fonts[0].fontRecordExt.wideFaceName;
    const std::u16string face = u"Caf\u00e9 \u5b8b";
    wide = {};
    std::copy(face.begin(), face.end(), wide.begin());
    HalfEm measurer;
    qdhost::measureDocument(decoded.document(), measurer);
    ASSERT_FALSE(measurer.asked.empty());
    EXPECT_EQ(measurer.asked[0].face, "Caf\xc3\xa9 \xe5\xae\x8b");
}

TEST(MeasuringWindow, AnswersTheMessageWithTheRectangle) {
    const auto bytes = streamtest::documentStream(streamtest::sampleDocument()).bytes;
    HalfEm measurer;
    qdhost::MeasuringWindow window(measurer);
    HGLOBAL block = blockOf(bytes);
    RECT rect{0, 0, 0, 0};
    EXPECT_EQ(SendMessageA(window.handle(), qdhost::kMeasureFormattedText, reinterpret_cast<WPARAM>(block),
                           reinterpret_cast<LPARAM>(&rect)),
              1);
    EXPECT_EQ(rect.right - rect.left, 1200);
    EXPECT_EQ(GlobalUnlock(block), FALSE) << "the block is given back unlocked";
    GlobalFree(block);
}

TEST(MeasuringWindow, ABlockWithoutAWholeStreamMeasuresNothing) {
    HalfEm measurer;
    qdhost::MeasuringWindow window(measurer);
    auto bytes = streamtest::documentStream(streamtest::sampleDocument()).bytes;
    bytes.push_back(0);  // one byte past the stream
    for (HGLOBAL block : {blockOf(bytes), blockOf({1, 2, 3})}) {
        RECT rect{0, 0, 0, 0};
        EXPECT_EQ(SendMessageA(window.handle(), qdhost::kMeasureFormattedText,
                               reinterpret_cast<WPARAM>(block), reinterpret_cast<LPARAM>(&rect)),
                  0);
        EXPECT_EQ(rect.right, 0);
        GlobalFree(block);
    }
    RECT rect{0, 0, 0, 0};
    EXPECT_EQ(
        SendMessageA(window.handle(), qdhost::kMeasureFormattedText, 0, reinterpret_cast<LPARAM>(&rect)), 0);
    EXPECT_EQ(SendMessageA(window.handle(), WM_USER, 0, 0), 0) << "other messages are not answered";
}

TEST(MeasuringWindow, RealFontsMeasureTheSampleInTwips) {
    const auto bytes = streamtest::documentStream(streamtest::sampleDocument()).bytes;
    const qdhost::DecodeResult decoded = qdhost::decodeStream(bytes);
    ASSERT_TRUE(decoded);
    qdhost::FontMeasurer fonts;
    const qdhost::Extent extent = qdhost::measureDocument(decoded.document(), fonts);
    // Ten characters of twelve-point Arial, one word bold.
    EXPECT_GT(extent.width, 10 * 240 * 0.3);
    EXPECT_LT(extent.width, 10 * 240 * 0.7);
}

}  // namespace
