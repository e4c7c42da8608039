/*
 * Checks how decoded documents are written out, as readable text by renderText and as JSON by
 * renderJson, along with the helpers that quote text and read face names. Some documents come from
 * the stream builders by way of decodeStream; others are filled in by hand, to reach cases the
 * sample lacks and to keep the expected output short. The main tests compare the complete output,
 * so a change in wording, order or spacing must be made here as well.
 */
#include <gtest/gtest.h>

#include "host/decoded_text.h"
#include "host/stream_decoder.h"
#include "host/stream_render_json.h"
#include "host/stream_render_text.h"
#include "sample_streams.h"

namespace {

using namespace qdhost;

TEST(StreamRender, QuotedEscapesLikeJson) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"", "\"\""},
        {u"plain", "\"plain\""},
        {u"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {u"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::u16string(u"\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {u"\u00e9\u20ac", "\"\xc3\xa9\xe2\x82\xac\""},
        {u"\U0001F600", "\"\xf0\x9f\x98\x80\""},
        {u"a\xd800"
         u"b",
         "\"a\\ud800b\""},                        // lone high surrogate
        {u"\xdc00\xd83d", "\"\\udc00\\ud83d\""},  // low before high, high at the end
        {u"\xd83d\xd83d\xde00", "\"\\ud83d\xf0\x9f\x98\x80\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteText(c.in), c.out) << c.out;
}

TEST(StreamRender, FaceNamesStopAtTheirNul) {
    DecodedFontRecord f;
    const char name[] = "Caf\xe9\x80";  // Windows-1252: é and the euro sign
    // Copies the five characters without their NUL; the test counts on the bytes after them being
    // zero already.
    std::copy(name, name + 5, f.lfFaceName.begin());
    f.lfFaceName[7] = 'x';  // after the NUL: not part of the name
    EXPECT_EQ(faceName(f), u"Caf\u00e9\u20ac");
    DecodedFontRecordExt e;
    EXPECT_EQ(wideFaceName(e), u"");
    e.wideFaceName.fill(u'w');
    // With no NUL in the array the name is all 32 units, and reading must stop there.
    EXPECT_EQ(wideFaceName(e), std::u16string(32, u'w'));
}

TEST(StreamRender, TextOfTheSampleDocument) {
    const DecodeResult r = decodeStream(streamtest::documentStream(streamtest::sampleDocument()).bytes);
    ASSERT_TRUE(r.ok()) << r.error().message;
    // The colour 0x40000000 and the background 0x50000000 in the stream are both written as
    // "none". Line feeds inside quoted text are escaped, so each item keeps to one line.
    EXPECT_EQ(renderText(r.document()), R"(document version 1800, 1 text block
title "Sample"
path ""
styles 3
  style 1 "[Default]": paragraph, parent none, font "Arial" height -240 weight 400, colour none, background none, character presence 0x7DFF, paragraph presence 0x0000, content class 0
  style 2 "cell": paragraph, parent 1 "[Default]", font "Arial" height -240 weight 400, colour none, background none, character presence 0x0000, paragraph presence 0x0000, content class 0
  style 3 "a": character, parent 1 "[Default]", font "Arial" height -240 weight 400, colour none, background none, character presence 0x0090, paragraph presence 0x0000, content class 0
text block 1: 15 characters and a terminating NUL, flags 0x011F
  paragraph 1 [1..11] style 1 "[Default]", format 1: "Intro link\n"
  paragraph 2 [12..13] style 2 "cell", format 1: "A\n"
  paragraph 3 [14..15] style 2 "cell", format 1: "B\n"
  paragraph 4 [16..16] style 2 "cell", format 1: ""
  run 1 [1..6] font 1 "Arial", colour none, background none, style none: "Intro "
  run 2 [7..10] font 2 "Arial", colour 0x0000FF, background none, style 3 "a", link 1 "http://example.com/": "link"
  run 3 [11..15] font 1 "Arial", colour none, background none, style none: "\nA\nB\n"
  font 1 "Arial" height -240 weight 400, wide name "Arial"
  font 2 "Arial" height -240 weight 700 underline, wide name "Arial"
  paragraph format 1 alignment 0, flags 0x0000, indents 0 0 0, spacing 0 0, line spacing 100%, list type 1, background none
  table row 1: 2 cells
    cell 1 [12..13] x 0 width 1000 format 1: "A\n"
    cell 2 [14..15] x 1000 width 1000 format 1: "B\n"
  cell format 1: borders 20 20 20 20, paddings 40 40 40 40, background none, vertical alignment 1, height 0
  link 1: "http://example.com/"
  font names "Arial"
)");
}

TEST(StreamRender, ANestedRowNamesTheCellItSitsIn) {
    DecodedDocument d;
    DecodedTextBlock b;
    // Eight characters at positions 1 to 8, a letter and a line feed for each of the four lines. A
    // cell below starts with its first and last position.
    b.text = u"a\nb\nc\nd\n";
    b.textLength = 8;
    // Two outer rows, the second one's second cell holding a nested row; a row without text holds none.
    b.rows = {{2, {{1, 2, 0, 10, 0}, {3, 6, 10, 10, 0}}},
              {1, {{3, 4, 0, 5, 0}}},
              {1, {{7, 8, 0, 5, 0}}},
              {1, {{0xFFFF, 0, 0, 5, 0}}}};
    d.textBlocks = {b};
    const std::string text = renderText(d);
    EXPECT_NE(text.find("  table row 1: 2 cells\n"), std::string::npos) << text;
    // The cell of row 2 covers 3 to 4, which lies within 3 to 6, the second cell of row 1.
    EXPECT_NE(text.find("  table row 2 (inside row 1 cell 2): 1 cell\n"), std::string::npos) << text;
    // 7 to 8 lies outside both cells of row 1. The colon straight after the number makes the
    // search fail if an "inside" note were written.
    EXPECT_NE(text.find("  table row 3: 1 cell\n"), std::string::npos) << text;
    // A first position of 0xFFFF means the cell has no text, so it can't be placed inside another.
    EXPECT_NE(text.find("  table row 4: 1 cell\n"), std::string::npos) << text;
}

// A document made by hand, without styles, so that the whole rendering stays short.
DecodedDocument smallDocument() {
    DecodedDocument d;
    d.version = 1800;
    DecodedTextBlock b;
    // Three units, each a different case for quoting: a quotation mark, half a surrogate pair and
    // a line feed.
    b.text = u"\"\xd800\n";
    b.textLength = 3;
    b.hasTerminator = true;
    b.size = 100;
    b.flags = 0x107;
    // In order: font 1, from position 1, three characters, the colour, link 4, in a link, the
    // background, no style. There is no font 1 in this document; the JSON only prints the number.
    b.runs = {{1, 1, 3, 0xFF, 4, 1, 0x50000000, 0}};
    b.rows = {{1, {{0xFFFF, 0, 5, 6, 0}}}};
    // Three characters and a NUL make four units, 8 bytes. The id 4 is the one that the run names.
    b.links = {{4, 1, 8, u"u\xe9/"}};
    // Sets the last of the 20 bytes, so the hex text must end in "ab", which shows its order and
    // length.
    b.blockRecord[19] = 0xAB;
    b.fontNames = {u"Arial"};
    d.textBlocks = {b};
    d.documentSize = 48;
    d.docInfo.recordSize = 48;
    d.docInfo.field20 = 0x80000000;
    // pathBytes stays 0 beside this path of four characters: the JSON shows the stored counts and
    // doesn't work them out again.
    d.path = u"C:\\x";
    return d;
}

TEST(StreamRender, JsonOfASmallDocument) {
    // Numbers come out in decimal: the flags 0x107 as 263, the background 0x50000000 as
    // 1342177280. The raw literal is interrupted for the two UTF-8 bytes of é, because escapes
    // have no effect inside it.
    EXPECT_EQ(renderJson(smallDocument()), R"({
  "version": 1800,
  "textBlocks": [
    {
      "textLength": 3,
      "text": "\"\ud800\n",
      "hasTerminator": true,
      "size": 100,
      "flags": 263,
      "runs": [
        {
          "fontNumber": 1,
          "first": 1,
          "runLength": 3,
          "colour": 255,
          "linkId": 4,
          "inLink": 1,
          "background": 1342177280,
          "charStyleNumber": 0
        }
      ],
      "fonts": [],
      "paragraphs": [],
      "paraFormats": [],
      "rows": [
        {
          "cellCount": 1,
          "cells": [
            {
              "first": 65535,
              "last": 0,
              "x": 5,
              "width": 6,
              "formatNumber": 0
            }
          ]
        }
      ],
      "cellFormats": [],
      "links": [
        {
          "linkId": 4,
          "linkKind": 1,
          "urlBytes": 8,
          "linkUrl": "u)"
                                           "\xc3\xa9"
                                           R"(/"
        }
      ],
      "blockRecord": "00000000000000000000000000000000000000ab",
      "fontNames": [
        "Arial"
      ]
    }
  ],
  "documentSize": 48,
  "docInfo": {
    "recordSize": 48,
    "field4": "00000000000000000000000000000000",
    "field20": 2147483648,
    "field24": "00000000",
    "titleBytes": 0,
    "pathBytes": 0,
    "styleCount": 0,
    "field34": "0000000000000000000000000000"
  },
  "title": "",
  "path": "C:\\x",
  "styles": []
}
)");
}

// Every field of a style record appears, in record order.
TEST(StreamRender, JsonNamesEveryStyleField) {
    // Even an empty document has one style, "[Default]", whose values are expected below.
    const DecodeResult r = decodeStream(streamtest::documentStream(streamtest::Document{}).bytes);
    ASSERT_TRUE(r.ok()) << r.error().message;
    const std::string json = renderJson(r.document());
    const char* keys[] = {"\"recordSize\": 294",
                          "\"styleType\": 1",
                          "\"field6\"",
                          "\"parentNumber\": 0",
                          "\"fontRecord\"",
                          "\"lfFaceName\": \"Arial\"",
                          "\"fontRecordExt\"",
                          "\"wideFaceName\": \"Arial\"",
                          "\"charOption\"",
                          "\"colour\": 1073741824",
                          "\"background\": 1342177280",
                          "\"paraDef\"",
                          "\"position\": [1134, 2268",
                          "\"bulletChar\": 8226",
                          "\"paraBackground\": 1342177280",
                          "\"nextNumber\": 0",
                          "\"nameBytes\": 20",
                          "\"charPresence\": 32255",
                          "\"paraPresence\": 0",
                          "\"field256\"",
                          "\"contentClass\": 0",
                          "\"field260\": \"0000000000000000000000000000\"",
                          "\"styleName\": \"[Default]\""};
    // Starts at the styles, because the document record before them has a "recordSize" too.
    size_t at = json.find("\"styles\"");
    ASSERT_NE(at, std::string::npos);
    for (const char* key : keys) {
        // Searching on from the match before is what checks the order: a field written too early
        // isn't found any more.
        const size_t next = json.find(key, at);
        ASSERT_NE(next, std::string::npos) << key;
        at = next;
    }
}

}  // namespace
