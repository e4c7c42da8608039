/*
 * Turns a decoded document into one indented JSON string. A small writer owns the output buffer
 * and works out commas, line breaks and indentation from a stack of open containers; the record
 * functions receive that writer by reference and emit one object each, in a fixed key order. The
 * entry point at the end opens the root object and calls them from the outside inward, so nesting
 * in the output follows the nesting of the calls. Inside an object every value needs a key written
 * just before it, and each begin call needs its matching end call, because the writer's state
 * carries over from one function to the next.
 */
#include "host/stream_render_json.h"

#include <vector>

#include "host/decoded_text.h"

namespace qdhost {

namespace {

// Writes indented JSON: every member and element on its own line.
class JsonWriter {
  public:
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // Writes the name and leaves afterKey_ set, so that the next value or opening bracket
    // continues on the same line. Returning the writer allows chaining: key("version").number(3)
    // gives "version": 3. The name is copied without escaping, so it has to be a plain literal
    // free of quotes and backslashes.
    JsonWriter& key(const char* name) {
        newItem();
        out_ += '"';
        out_ += name;
        out_ += "\": ";
        afterKey_ = true;
        return *this;
    }
    // Taking int64_t lets signed and unsigned 32-bit fields share one path without a change of
    // sign: 0xFFFFFFFF comes out as 4294967295 rather than -1.
    void number(int64_t value) { raw(std::to_string(value)); }
    void boolean(bool value) { raw(value ? "true" : "false"); }
    // No quotes are added here; the surrounding quotes and the escapes both come from quoteText.
    void text(std::u16string_view value) { raw(quoteText(value)); }
    // Two digits for each byte, high half first, so the bytes 0x0A 0xF3 become "0af3". The fixed
    // width keeps byte boundaries readable without separators; an empty array gives an empty JSON
    // string.
    template <typename Array>
    void hexBytes(const Array& bytes) {
        static const char kHex[] = "0123456789abcdef";
        std::string s = "\"";
        for (uint8_t b : bytes) {
            s += kHex[b >> 4];
            s += kHex[b & 0xF];
        }
        raw(s + "\"");
    }
    // Builds the whole array as one string and passes it on as a single value. No container is
    // pushed, which is what keeps the elements on one line: 1, 2 and 3 become [1, 2, 3], and an
    // empty array becomes [].
    template <typename Array>
    void numbers(const Array& values) {
        std::string s = "[";
        for (size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + std::to_string(values[i]);
        raw(s + "]");
    }

    // Call this once the root has been closed; it adds only the final newline and closes nothing
    // that is still open.
    std::string finish() { return out_ + "\n"; }

  private:
    // Begins a line for the next item of the innermost container. The comma is written before an
    // item instead of after it, so the last item never has one trailing. The indentation is two
    // spaces for each open container: an item inside two of them starts after four. With nothing
    // open, as for the root, no output is made and the text starts directly with the brace.
    void newItem() {
        if (!hasItems_.empty()) {
            if (hasItems_.back()) out_ += ',';
            hasItems_.back() = true;
            out_ += '\n';
            out_.append(2 * hasItems_.size(), ' ');
        }
    }
    // A value that follows a key is already placed, since key() began the line; an array element
    // or the root has to begin its own. Clearing the flag matters: left set, the next array
    // element would lose its comma and line break.
    void startValue() {
        if (afterKey_) {
            afterKey_ = false;
        } else {
            newItem();
        }
    }
    void raw(const std::string& s) {
        startValue();
        out_ += s;
    }
    // The value has to be started before the push, because the comma and indentation belong to the
    // enclosing container, not to the new one.
    void open(char c) {
        startValue();
        out_ += c;
        hasItems_.push_back(false);
    }
    // The flag is read before the pop and the indentation computed after it, so the closing
    // bracket lines up with the line that opened the container. A container without items closes
    // on the same line, as [] or {}.
    void close(char c) {
        const bool any = hasItems_.back();
        hasItems_.pop_back();
        if (any) {
            out_ += '\n';
            out_.append(2 * hasItems_.size(), ' ');
        }
        out_ += c;
    }

    std::string out_;
    // One entry for each open container, innermost last, true once it holds an item. Its size
    // doubles as the nesting depth.
    std::vector<bool> hasItems_;
    // True only between a key and the start of its value.
    bool afterKey_ = false;
};

void fontRecord(JsonWriter& j, const DecodedFontRecord& f) {
    j.beginObject();
    j.key("lfHeight").number(f.lfHeight);
    j.key("lfWidth").number(f.lfWidth);
    j.key("lfEscapement").number(f.lfEscapement);
    j.key("lfOrientation").number(f.lfOrientation);
    j.key("lfWeight").number(f.lfWeight);
    j.key("lfItalic").number(f.lfItalic);
    j.key("lfUnderline").number(f.lfUnderline);
    j.key("lfStrikeOut").number(f.lfStrikeOut);
    j.key("lfCharSet").number(f.lfCharSet);
    j.key("lfOutPrecision").number(f.lfOutPrecision);
    j.key("lfClipPrecision").number(f.lfClipPrecision);
    j.key("lfQuality").number(f.lfQuality);
    j.key("lfPitchAndFamily").number(f.lfPitchAndFamily);
    j.key("lfFaceName").text(faceName(f));
    j.endObject();
}

void fontRecordExt(JsonWriter& j, const DecodedFontRecordExt& e) {
    j.beginObject();
    j.key("field0").hexBytes(e.field0);
    j.key("wideFaceName").text(wideFaceName(e));
    j.endObject();
}

// Serves both as the value of a key in a style record and as a bare array element in a text block;
// startValue() tells the two apart.
void paraDef(JsonWriter& j, const DecodedParaDef& p) {
    j.beginObject();
    j.key("alignment").number(p.alignment);
    j.key("paraFlags").number(p.paraFlags);
    j.key("leftIndent").number(p.leftIndent);
    j.key("rightIndent").number(p.rightIndent);
    j.key("firstLineIndent").number(p.firstLineIndent);
    j.key("spaceBefore").number(p.spaceBefore);
    j.key("spaceAfter").number(p.spaceAfter);
    j.key("lineSpacing").number(p.lineSpacing);
    j.key("field14").number(p.field14);
    j.key("field16").number(p.field16);
    j.key("field18").number(p.field18);
    // The tab stops change shape here, from a list of kind and position pairs to two parallel
    // arrays in which index i refers to the same stop. The loop runs over the size of tabStops and
    // writes into these arrays, so their length of 14 must not be smaller than that size.
    std::array<int, 14> kinds{};
    std::array<int, 14> positions{};
    for (size_t i = 0; i < p.tabStops.size(); ++i) {
        kinds[i] = p.tabStops[i].kind;
        positions[i] = p.tabStops[i].position;
    }
    j.key("tabStops").beginObject();
    j.key("kind").numbers(kinds);
    j.key("position").numbers(positions);
    j.endObject();
    j.key("listType").number(p.listType);
    j.key("field64").number(p.field64);
    j.key("field66").number(p.field66);
    j.key("field67").number(p.field67);
    j.key("field69").number(p.field69);
    j.key("field71").number(p.field71);
    j.key("numberSuffix").number(p.numberSuffix);
    j.key("field75").number(p.field75);
    j.key("field76").number(p.field76);
    j.key("field78").number(p.field78);
    j.key("field80").number(p.field80);
    j.key("bulletChar").number(p.bulletChar);
    j.key("field84").number(p.field84);
    j.key("field86").number(p.field86);
    j.key("paraBackground").number(p.paraBackground);
    j.endObject();
}

void styleRecord(JsonWriter& j, const DecodedStyleRecord& r) {
    j.beginObject();
    j.key("recordSize").number(r.recordSize);
    j.key("styleType").number(r.styleType);
    j.key("field6").number(r.field6);
    j.key("parentNumber").number(r.parentNumber);
    // The key is written alone, and the brace opened by the function called next lands on the same
    // line. Nothing else may be written between the two calls.
    j.key("fontRecord");
    fontRecord(j, r.fontRecord);
    j.key("fontRecordExt");
    fontRecordExt(j, r.fontRecordExt);
    j.key("charOption").number(r.charOption);
    j.key("colour").number(r.colour);
    j.key("background").number(r.background);
    j.key("paraDef");
    paraDef(j, r.paraDef);
    j.key("nextNumber").number(r.nextNumber);
    j.key("nameBytes").number(r.nameBytes);
    j.key("charPresence").number(r.charPresence);
    j.key("paraPresence").number(r.paraPresence);
    j.key("field256").number(r.field256);
    j.key("contentClass").number(r.contentClass);
    j.key("field260").hexBytes(r.field260);
    j.endObject();
}

// Lists are written in stored order, and references between them stay bare numbers. To follow one,
// count from 1: fontNumber 2 means the second entry of fonts, at index 1, and 0 means no entry.
void textBlock(JsonWriter& j, const DecodedTextBlock& b) {
    j.beginObject();
    j.key("textLength").number(b.textLength);
    j.key("text").text(b.text);
    j.key("hasTerminator").boolean(b.hasTerminator);
    j.key("size").number(b.size);
    j.key("flags").number(b.flags);
    j.key("runs").beginArray();
    for (const DecodedRun& r : b.runs) {
        j.beginObject();
        j.key("fontNumber").number(r.fontNumber);
        j.key("first").number(r.first);
        j.key("runLength").number(r.runLength);
        // Colours are plain decimal numbers here, including the marker for none: 0x40000000
        // appears as 1073741824.
        j.key("colour").number(r.colour);
        j.key("linkId").number(r.linkId);
        j.key("inLink").number(r.inLink);
        j.key("background").number(r.background);
        j.key("charStyleNumber").number(r.charStyleNumber);
        j.endObject();
    }
    j.endArray();
    j.key("fonts").beginArray();
    for (const DecodedFont& f : b.fonts) {
        j.beginObject();
        j.key("fontRecord");
        fontRecord(j, f.fontRecord);
        j.key("fontRecordExt");
        fontRecordExt(j, f.fontRecordExt);
        j.endObject();
    }
    j.endArray();
    j.key("paragraphs").beginArray();
    for (const DecodedParagraph& p : b.paragraphs) {
        j.beginObject();
        j.key("formatNumber").number(p.formatNumber);
        j.key("first").number(p.first);
        j.key("last").number(p.last);
        j.key("paraStyleNumber").number(p.paraStyleNumber);
        j.endObject();
    }
    j.endArray();
    j.key("paraFormats").beginArray();
    for (const DecodedParaDef& p : b.paraFormats) paraDef(j, p);
    j.endArray();
    j.key("rows").beginArray();
    for (const DecodedRow& row : b.rows) {
        j.beginObject();
        // The count comes from the record and not from the size of the list below, so both can be
        // compared in the output.
        j.key("cellCount").number(row.cellCount);
        j.key("cells").beginArray();
        for (const DecodedCell& c : row.cells) {
            j.beginObject();
            j.key("first").number(c.first);
            j.key("last").number(c.last);
            j.key("x").number(c.x);
            j.key("width").number(c.width);
            j.key("formatNumber").number(c.formatNumber);
            j.endObject();
        }
        j.endArray();
        j.endObject();
    }
    j.endArray();
    j.key("cellFormats").beginArray();
    for (const DecodedCellFormat& f : b.cellFormats) {
        j.beginObject();
        j.key("borderBox").numbers(f.borderBox);
        j.key("paddingBox").numbers(f.paddingBox);
        j.key("background").number(f.background);
        j.key("valign").number(f.valign);
        j.key("field21").number(f.field21);
        j.key("height").number(f.height);
        j.key("field24").number(f.field24);
        j.endObject();
    }
    j.endArray();
    j.key("links").beginArray();
    for (const DecodedLink& l : b.links) {
        j.beginObject();
        j.key("linkId").number(l.linkId);
        j.key("linkKind").number(l.linkKind);
        j.key("urlBytes").number(l.urlBytes);
        j.key("linkUrl").text(l.linkUrl);
        j.endObject();
    }
    j.endArray();
    j.key("blockRecord").hexBytes(b.blockRecord);
    j.key("fontNames").beginArray();
    // These strings are array elements without keys, so each one starts its own line.
    for (const std::u16string& name : b.fontNames) j.text(name);
    j.endArray();
    j.endObject();
}

}  // namespace

// The root object is opened first and closed last. For version 3 without text blocks the output
// begins with a brace, then "version": 3 and "textBlocks": [] on lines of their own, each indented
// by two spaces.
std::string renderJson(const DecodedDocument& d) {
    JsonWriter j;
    j.beginObject();
    j.key("version").number(d.version);
    j.key("textBlocks").beginArray();
    for (const DecodedTextBlock& b : d.textBlocks) textBlock(j, b);
    j.endArray();
    j.key("documentSize").number(d.documentSize);
    j.key("docInfo").beginObject();
    j.key("recordSize").number(d.docInfo.recordSize);
    j.key("field4").hexBytes(d.docInfo.field4);
    j.key("field20").number(d.docInfo.field20);
    j.key("field24").hexBytes(d.docInfo.field24);
    j.key("titleBytes").number(d.docInfo.titleBytes);
    j.key("pathBytes").number(d.docInfo.pathBytes);
    j.key("styleCount").number(d.docInfo.styleCount);
    j.key("field34").hexBytes(d.docInfo.field34);
    j.endObject();
    j.key("title").text(d.title);
    j.key("path").text(d.path);
    j.key("styles").beginArray();
    for (const DecodedStyle& s : d.styles) {
        j.beginObject();
        j.key("record");
        styleRecord(j, s.record);
        // The name sits beside the record instead of inside it, as in the decoded structure.
        j.key("styleName").text(s.styleName);
        j.endObject();
    }
    j.endArray();
    j.endObject();
    return j.finish();
}

}  // namespace qdhost
