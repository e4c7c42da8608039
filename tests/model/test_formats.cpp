/*
 * Checks how font records, font definitions and the default tab stops are filled. makeFontRecord
 * builds the narrow record alone, while setFaceName writes a name into both the narrow record and
 * the extended one, so the tests read both back through faceOf and wideField. zeroFrom looks at
 * raw bytes, because the memcmp comparisons here would also see bytes left behind a short name.
 * sameFont is tested apart from these, as it leaves the extended record out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/font_def.h"
#include "model/para_def.h"

namespace {

std::string faceOf(const FontRecord& r) {
    // The bound of 32 keeps the read inside the field even when it holds no NUL.
    return std::string(r.lfFaceName, strnlen(r.lfFaceName, 32));
}

// The 32 units of the wide face field.
std::u16string wideField(const FontRecordExt& ext) {
    std::u16string units(32, u'\0');
    // The field starts at byte 16 and holds 32 units of 2 bytes, 64 in all.
    std::memcpy(units.data(), reinterpret_cast<const unsigned char*>(&ext) + 16, 64);
    return units;
}

// The range is half-open, so byte to is not read and an empty range counts as zero.
bool zeroFrom(const void* p, std::size_t from, std::size_t to) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = from; i < to; ++i) {
        if (b[i] != 0) return false;
    }
    return true;
}

TEST(FontRecord, MakeFontRecordFields) {
    // Height 12 is stored as 12 * -20 = -240, and weight 0 becomes 400. The fourth argument is a
    // set of bits: 5 = 1 + 4 turns on italic and strike-out, and the clear bit 2 leaves underline
    // off.
    const FontRecord r = makeFontRecord("Arial", 12, 0, 5, 3, 4, 5, 0x1FF, 6, 7, 8, 9);
    EXPECT_EQ(r.lfHeight, -240);
    EXPECT_EQ(r.lfWeight, 400);
    EXPECT_EQ(r.lfItalic, 1);
    EXPECT_EQ(r.lfUnderline, 0);
    EXPECT_EQ(r.lfStrikeOut, 1);
    EXPECT_EQ(r.lfWidth, 3);
    EXPECT_EQ(r.lfEscapement, 4);
    EXPECT_EQ(r.lfOrientation, 5);
    EXPECT_EQ(r.lfCharSet, 0xFF);  // truncated to its byte
    EXPECT_EQ(r.lfOutPrecision, 6);
    EXPECT_EQ(r.lfClipPrecision, 7);
    EXPECT_EQ(r.lfQuality, 8);
    EXPECT_EQ(r.lfPitchAndFamily, 9);
    EXPECT_EQ(std::memcmp(r.lfFaceName, "Arial", 5), 0);
    EXPECT_TRUE(zeroFrom(r.lfFaceName, 5, 32));
}

TEST(FontRecord, MakeFontRecordEdges) {
    EXPECT_EQ(makeFontRecord("Arial", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0).lfHeight, 0);
    EXPECT_EQ(makeFontRecord(nullptr, 10, 700, 2, 0, 0, 0, 0, 0, 0, 0, 0).lfWeight, 700);
    const FontRecord none = makeFontRecord(nullptr, 10, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(zeroFrom(none.lfFaceName, 0, 32));
    EXPECT_EQ(none.lfUnderline, 1);
    const std::string longName(40, 'x');
    // Forty characters are cut to 31, which leaves the last of the 32 bytes for the NUL.
    const FontRecord cut = makeFontRecord(longName.c_str(), 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(faceOf(cut), std::string(31, 'x'));
}

FontDef fontNamed(const char* name) {
    // The record starts without a name, so both face fields get their contents from setFaceName.
    FontDef font(makeFontRecord(nullptr, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), FontRecordExt{}, kNoColour,
                 kNoBackground);
    setFaceName(font, name);
    return font;
}

TEST(FontDef, SetFaceNameReplacesALongerName) {
    FontDef font = fontNamed("Times New Roman");
    setFaceName(font, "Arial");
    const FontDef fresh = fontNamed("Arial");
    EXPECT_EQ(faceOf(font.fontRecord), "Arial");
    EXPECT_TRUE(zeroFrom(font.fontRecord.lfFaceName, 5, 32));
    EXPECT_EQ(wideField(font.fontRecordExt).substr(0, 5), u"Arial");
    // "Arial" takes 10 bytes from offset 16, so bytes 26 to 79 must hold nothing of the longer
    // name.
    EXPECT_TRUE(zeroFrom(&font.fontRecordExt, 16 + 10, 80));
    EXPECT_EQ(std::memcmp(&font.fontRecordExt, &fresh.fontRecordExt, 80), 0);
}

TEST(FontDef, SetFaceNameCutsALongName) {
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 40 characters
    const FontDef font = fontNamed(name.c_str());
    EXPECT_EQ(faceOf(font.fontRecord), name.substr(0, 31));
    EXPECT_EQ(font.fontRecord.lfFaceName[31], 0);
    const std::u16string wide = wideField(font.fontRecordExt);
    // Unlike the narrow name, the wide one keeps no room for a NUL: all 32 units hold letters, A
    // to Z and a to f.
    EXPECT_EQ(wide, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef");
}

TEST(FontDef, SetFaceNameConvertsFromTheAnsiCodePage) {
    const FontDef font = fontNamed("Caf\xE9 \x80");
    EXPECT_EQ(wideField(font.fontRecordExt).substr(0, 7), std::u16string(u"Caf\u00E9 \u20AC\0", 7));
}

TEST(FontDef, SetFaceNameWithoutNameChangesNothing) {
    FontDef font = fontNamed("Arial");
    const FontDef before = font;
    setFaceName(font, nullptr);
    EXPECT_EQ(std::memcmp(&font.fontRecord, &before.fontRecord, sizeof(FontRecord)), 0);
    EXPECT_EQ(std::memcmp(&font.fontRecordExt, &before.fontRecordExt, sizeof(FontRecordExt)), 0);
}

TEST(FontDef, SameFontComparesRecordAndColoursOnly) {
    const FontDef a = fontNamed("Arial");
    FontDef wide = a;
    wide.fontRecordExt.wideFaceName[0] = u'Z';
    FontDef background = a;
    background.background = 0x00FF00;
    FontDef colour = a;
    colour.colour = 0;
    FontDef weight = a;
    weight.fontRecord.lfWeight = 700;
    EXPECT_TRUE(sameFont(a, wide));
    EXPECT_FALSE(sameFont(a, background));
    EXPECT_FALSE(sameFont(a, colour));
    EXPECT_FALSE(sameFont(a, weight));
}

TEST(ParaDef, DefaultTabStops) {
    for (int k = 0; k < kTabStopCount; ++k) {
        EXPECT_EQ(defaultTabStops[k].kind, 1);
        EXPECT_EQ(defaultTabStops[k].position, 1134 * (k + 1));
    }
    // The stops are 1134 apart and the first is at 1134, so index 13 is at 14 * 1134 = 15876.
    EXPECT_EQ(defaultTabStops[13].position, 15876);
}

}  // namespace
