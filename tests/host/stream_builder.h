// Builds document streams for the decoder's tests byte by byte, with explicit little-endian
// helpers, from the layouts alone. Named marks record where parts begin so that tests can patch a
// field and expect the decoder to name that offset.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace streamtest {

// A growing byte buffer with named offsets. The adders return the object itself, so the order of a
// chain is the order of the bytes.
class Bytes {
  public:
    // Keeps the low 8 bits only. The wider adders rely on this: u16(0x1234) passes 0x34 and then
    // 0x12.
    Bytes& u8(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    // Low half first, so 0x50000000 becomes 00 00 00 50.
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    // Every unit of s, nothing added.
    Bytes& units(const std::u16string& s) {
        for (char16_t c : s) u16(c);
        return *this;
    }
    // The string rule: the units and one NUL, or nothing for an empty string.
    Bytes& str(const std::u16string& s) {
        if (!s.empty()) units(s).u16(0);
        return *this;
    }
    // A narrow name in a NUL-padded field of n bytes.
    Bytes& narrow(const std::string& s, size_t n) {
        // A longer name is cut at n bytes, and one of exactly n bytes has no NUL after it.
        for (size_t i = 0; i < n; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
    // The width is in 16-bit units, so the field takes twice as many bytes.
    Bytes& wide(const std::u16string& s, size_t units) {
        for (size_t i = 0; i < units; ++i) u16(i < s.size() ? s[i] : 0);
        return *this;
    }
    // Records the offset of the next byte to be added. Using a name again moves the mark.
    Bytes& mark(const std::string& name) {
        marks[name] = bytes.size();
        return *this;
    }
    // Appends other; its marks move along, under prefix.
    Bytes& append(const Bytes& other, const std::string& prefix = "") {
        // The marks are shifted before the bytes go in, while size() is still the offset where
        // other will start. other must be a different object, since its contents are read while
        // this one grows.
        for (const auto& [name, at] : other.marks) marks[prefix + name] = bytes.size() + at;
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
    // Throws std::out_of_range for a name that was not marked.
    size_t at(const std::string& name) const { return marks.at(name); }
    size_t size() const { return bytes.size(); }

    std::vector<uint8_t> bytes;
    std::map<std::string, size_t> marks;
};

// The byte length of what str() writes, NUL included: 10 for "cell", 0 for an empty string.
inline uint32_t stringBytes(const std::u16string& s) {
    return s.empty() ? 0 : static_cast<uint32_t>((s.size() + 1) * 2);
}

// 50 bytes: five words, eight single bytes and the 32-byte name. Negative heights keep their two's
// complement form, so -240 is written as 10 FF.
inline Bytes fontRecord(const std::string& face, int16_t height, int16_t weight, uint8_t italic = 0,
                        uint8_t underline = 0) {
    Bytes b;
    b.u16(static_cast<uint16_t>(height)).u16(1).u16(0).u16(0).u16(static_cast<uint16_t>(weight));
    b.u8(italic).u8(underline).u8(0).u8(1).u8(0).u8(0).u8(0).u8(0);
    b.narrow(face, 32);
    return b;
}

// 80 bytes: 16 zeros and a name field of 32 units.
inline Bytes fontRecordExt(const std::u16string& face) {
    Bytes b;
    b.zeros(16).wide(face, 32);
    return b;
}

// Bytes 0-61 of the base paragraph format: line spacing 100 and the 14 default tab stops.
inline Bytes paraDefMain(uint16_t word0 = 0, int16_t leftIndent = 0) {
    Bytes b;
    // These fields fill 20 bytes, and the 14 tab stops of 3 bytes each bring the total to 62,
    // where paraDefList continues.
    b.u16(word0).u16(static_cast<uint16_t>(leftIndent)).zeros(8).u16(100).zeros(6);
    for (uint32_t k = 1; k <= 14; ++k) b.u8(1).u16(1134 * k);
    return b;
}

// Bytes 62-93 of the base paragraph format.
inline Bytes paraDefList() {
    Bytes b;
    b.u16(1).u16(1).u8(0x20).u16(1).u16(1).u16(0).u16(0).u8(0).u16(0xFFFF).u16(0).u16(0).u16(0x2022).u16(1);
    b.u32(0).u32(0x50000000);
    return b;
}

// Writes the record without the name text; the caller adds that with str() straight afterwards.
inline Bytes styleRecord(const std::u16string& name, uint16_t type, uint16_t parent, uint32_t charPresence) {
    Bytes b;
    // The fixed fields take 274 bytes, this size field included. The name's bytes are counted too
    // although they follow the record, so "cell" gives 284.
    b.u32(274 + stringBytes(name)).u16(type).u16(0).u16(parent);
    b.append(fontRecord("Arial", -240, 400)).append(fontRecordExt(u"Arial"));
    b.u16(0).u32(0x40000000).u32(0x50000000);
    b.append(paraDefMain()).append(paraDefList());
    b.u16(0).u16(static_cast<uint16_t>(stringBytes(name))).u32(charPresence).u32(0).u16(0).u16(0).zeros(14);
    return b;
}

// 20 bytes. Positions count from 1: first 7 and length 4 cover "link" in "Intro link". A nonzero
// linkId also sets the byte after the next one to 1.
inline Bytes runRecord(uint16_t font, uint16_t first, uint16_t length, uint32_t colour = 0x40000000,
                       uint16_t linkId = 0) {
    Bytes b;
    b.u16(font)
        .u16(first)
        .u16(length)
        .u16(0)
        .u32(colour)
        .u16(linkId)
        .u8(0)
        .u8(linkId ? 1 : 0)
        .u32(0x50000000);
    return b;
}

// Unlike a run, a paragraph gives its last position, inclusive: 1 to 11 covers "Intro link" and
// its line break.
inline Bytes paragraphRecord(uint16_t format, uint16_t first, uint16_t last) {
    Bytes b;
    b.u16(format).u16(first).u16(last);
    return b;
}

// Part 2 of a run or a paragraph: the style number and 16 zero bytes.
inline Bytes stylePart(uint16_t styleNumber) {
    Bytes b;
    b.u16(styleNumber).zeros(16);
    return b;
}

struct Cell {
    uint16_t first, last;
    uint32_t x, width;
    uint16_t format;
};

// 12 bytes and then 18 for each cell, so the mark cell2 lies at offset 30. Marks count from 1.
inline Bytes rowRecord(const std::vector<Cell>& cells) {
    Bytes b;
    b.u16(1).u16(static_cast<uint16_t>(cells.size())).u16(0).zeros(6);
    for (size_t i = 0; i < cells.size(); ++i) {
        b.mark("cell" + std::to_string(i + 1));
        b.u16(cells[i].first)
            .u16(cells[i].last)
            .u32(cells[i].x)
            .u32(cells[i].width)
            .u16(cells[i].format)
            .zeros(4);
    }
    return b;
}

// 28 bytes. The one border value and the one padding value are each written four times.
inline Bytes cellFormat(uint16_t border, uint16_t padding, uint32_t background, uint8_t valign,
                        uint16_t height) {
    Bytes b;
    for (int i = 0; i < 4; ++i) b.u16(border);
    for (int i = 0; i < 4; ++i) b.u16(padding);
    b.u32(background).u8(valign).u8(0).u16(height).u32(0);
    return b;
}

// The length before the address is in bytes with its NUL; an empty address gives length 0 and no
// text.
inline Bytes linkRecord(uint16_t id, const std::u16string& url) {
    Bytes b;
    b.u16(id).u8(1).u8(0).u32(0).u16(0).u32(stringBytes(url)).str(url);
    return b;
}

// The parts of one text-block record; the counts and the size follow from the lists.
struct Block {
    // Its length is stored in 16 bits. The terminator adds a NUL that this length leaves out.
    std::u16string text;
    bool terminator = false;
    uint16_t flags = 0x11F;
    std::vector<Bytes> runs, fonts, paragraphs, formats, rows, cellFormats, links, fontExts, formatLists,
        runStyles, paragraphStyles;
    std::vector<std::u16string> fontNames{u"Arial"};
};

// Writes the text first and then the body, which is built separately because its size stands in
// front of it.
inline Bytes textBlock(const Block& k) {
    Bytes body;
    body.mark("counts");
    // These counts cover seven lists. fontExts, formatLists, runStyles and paragraphStyles get
    // none, and sampleBlock gives them one entry for each font, format, run and paragraph.
    body.u16(static_cast<uint16_t>(k.runs.size())).u16(static_cast<uint16_t>(k.fonts.size()));
    body.u16(static_cast<uint16_t>(k.paragraphs.size())).u16(static_cast<uint16_t>(k.formats.size())).u16(0);
    body.u16(static_cast<uint16_t>(k.rows.size())).u16(static_cast<uint16_t>(k.cellFormats.size()));
    body.u16(static_cast<uint16_t>(k.links.size()));
    body.mark("flags").u16(k.flags);
    // Marks each item by its number from 1 and puts the item's own marks beneath it, as in
    // "row1.cell2". The calls below fix the order of the parts.
    auto part = [&body](const std::vector<Bytes>& list, const std::string& name) {
        for (size_t i = 0; i < list.size(); ++i)
            body.mark(name + std::to_string(i + 1)).append(list[i], name + std::to_string(i + 1) + ".");
    };
    part(k.runs, "run");
    part(k.fonts, "font");
    part(k.paragraphs, "paragraph");
    part(k.formats, "format");
    part(k.rows, "row");
    part(k.cellFormats, "cellFormat");
    part(k.links, "link");
    part(k.fontExts, "fontExt");
    body.mark("blockRecord").zeros(20);
    part(k.formatLists, "formatList");
    part(k.runStyles, "runStyle");
    part(k.paragraphStyles, "paragraphStyle");
    body.mark("fontNames").u16(static_cast<uint16_t>(k.fontNames.size()));
    for (const std::u16string& name : k.fontNames) body.str(name);

    Bytes b;
    b.u16(static_cast<uint16_t>(k.text.size())).u16(2).mark("text").units(k.text);
    if (k.terminator) b.u16(0);
    // Counts the body alone, not the text or this field.
    b.mark("size").u32(static_cast<uint32_t>(body.size()));
    b.append(body);
    return b;
}

// The base style's record and name, as every document carries it first.
inline Bytes baseStyle() {
    Bytes b;
    b.append(styleRecord(u"[Default]", 1, 0, 0x7DFF)).str(u"[Default]");
    return b;
}

// styles starts with the base style, so push_back makes the next one number 2; assigning a new
// list would drop the base.
struct Document {
    uint16_t version = 1800;
    std::vector<Bytes> blocks;
    std::u16string title, path;
    std::vector<Bytes> styles{baseStyle()};  // each record followed by its name
};

inline Bytes documentStream(const Document& d) {
    Bytes b;
    // 14 bytes in all, so the first block starts at offset 14. Its marks get the prefix "b1.",
    // which makes a cell "b1.row1.cell2".
    b.u16(d.version).u16(static_cast<uint16_t>(d.blocks.size())).u32(14).u16(0).u32(0);
    for (size_t i = 0; i < d.blocks.size(); ++i)
        b.mark("block" + std::to_string(i + 1)).append(d.blocks[i], "b" + std::to_string(i + 1) + ".");
    b.mark("end").u32(0);
    // Collected separately because its size is written ahead of it.
    Bytes part;
    // The 48 equals the bytes from this field through the 14 zeros below, so the title starts 48
    // bytes into the part.
    part.mark("docInfo").u32(48).zeros(16).u32(0x80000000).zeros(4);
    // Both lengths are in bytes with the NUL: "Sample" gives 14, and an empty path gives 0.
    part.u16(stringBytes(d.title))
        .u16(stringBytes(d.path))
        .u16(static_cast<uint16_t>(d.styles.size()))
        .zeros(14);
    part.mark("title").str(d.title).mark("path").str(d.path);
    for (size_t i = 0; i < d.styles.size(); ++i)
        part.mark("style" + std::to_string(i + 1)).append(d.styles[i]);
    b.mark("documentSize").u32(static_cast<uint32_t>(part.size()));
    // Appended without a prefix, so "title" and "style1" keep their names and now count from the
    // start of the stream.
    b.append(part);
    // Comes after the part and is not included in documentSize.
    b.mark("section").u16(0);
    return b;
}

}  // namespace streamtest
