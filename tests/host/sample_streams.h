// Streams shared by the decoder's and the renderers' tests.
#pragma once

#include "stream_builder.h"

namespace streamtest {

// "Intro link\n" then a table row of two cells "A\n" and "B\n"; the word "link" is a red link in
// character style 3; cells and paragraphs 2 and 3 have the paragraph style 2 "cell".
inline Block sampleBlock() {
    Block k;
    k.text = u"Intro link\nA\nB\n";
    k.terminator = true;
    k.runs = {runRecord(1, 1, 6), runRecord(2, 7, 4, 0x000000FF, 1), runRecord(1, 11, 5)};
    k.fonts = {fontRecord("Arial", -240, 400), fontRecord("Arial", -240, 700, 0, 1)};
    k.paragraphs = {paragraphRecord(1, 1, 11), paragraphRecord(1, 12, 13), paragraphRecord(1, 14, 15),
                    paragraphRecord(1, 16, 16)};
    k.formats = {paraDefMain()};
    k.rows = {rowRecord({{12, 13, 0, 1000, 1}, {14, 15, 1000, 1000, 1}})};
    k.cellFormats = {cellFormat(20, 40, 0x50000000, 1, 0)};
    k.links = {linkRecord(1, u"http://example.com/")};
    k.fontExts = {fontRecordExt(u"Arial"), fontRecordExt(u"Arial")};
    k.formatLists = {paraDefList()};
    k.runStyles = {stylePart(0), stylePart(3), stylePart(0)};
    k.paragraphStyles = {stylePart(1), stylePart(2), stylePart(2), stylePart(2)};
    return k;
}

inline Document sampleDocument() {
    Document d;
    d.blocks = {textBlock(sampleBlock())};
    d.title = u"Sample";
    Bytes cell;
    cell.append(styleRecord(u"cell", 1, 1, 0)).str(u"cell");
    Bytes a;
    a.append(styleRecord(u"a", 2, 1, 0x90)).str(u"a");
    d.styles.push_back(cell);
    d.styles.push_back(a);
    return d;
}

}  // namespace streamtest
