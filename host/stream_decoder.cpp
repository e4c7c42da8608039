/*
 * Turns a byte stream into a DecodedDocument, or into one error holding the input offset where the
 * stream first proves inconsistent. StreamDecoder::decode runs decodeDocument, which reads a
 * 14-byte header, then the text blocks, then the document part with its styles and a closing
 * section marker. Cursors and records do the bounds checks, and a failed check throws a
 * StreamFault that decode catches and stores. Numbers that point forward, to styles or to links of
 * other blocks, are judged last by checkDocumentReferences, using offsets that each BlockTrace
 * recorded during reading. The document, the traces and the DocumentPartMemo live on in the
 * decoder, so a later decode reuses their memory and may skip a document part equal to the last
 * good one.
 */
#include "host/stream_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "host/stream_cursor.h"

namespace qdhost {

namespace {

// The value that bytes 4-7 of the header must hold; decodeDocument refuses the stream otherwise.
constexpr uint32_t kHeaderValue = 14;
// Must stand in bytes 2-3 of every text block, directly after the text length.
constexpr uint16_t kTextBlockMarker = 2;
constexpr uint32_t kDocInfoBytes = 48;
// The fixed part of a style only: the style's name follows it, and the record's own size field
// counts both.
constexpr uint32_t kStyleRecordBytes = 274;
constexpr uint16_t kRowMarker = 1;
// As a cell's first position, together with a last position of 0, this marks a cell without text;
// readBlockBody exempts that pair from its range check.
constexpr uint16_t kNoParagraph = 0xFFFF;

// Builds the digits from the lowest up, putting each in front: 263 gives "7", "07", "107", and so
// "0x107". The loop body runs before the test so that 0 still yields a digit, "0x0".
std::string hex(uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + out;
}

std::string num(uint64_t value) {
    return std::to_string(value);
}

std::string bytesText(uint64_t count) {
    return num(count) + (count == 1 ? " byte" : " bytes");
}

// "run 3" for the third run: messages count from 1 like the records' own numbers.
std::string nth(std::string_view what, size_t index) {
    // The index counts from 0 and the message from 1, so callers pass their loop variable as it
    // is.
    return std::string(what) + " " + num(index + 1);
}

// The name of a numbered record ("style part of run 3", "row 2 cell 1", "style 4 parent") kept as its
// parts, and put together only when a message needs it.
struct Nth {
    // The texts and the outer record are held by pointer, so they must outlive this object. In
    // readBlockBody the row's Nth lives through the loop over its cells for that reason.
    const char* noun;
    size_t index;
    const char* prefix = "";
    const char* suffix = "";
    const Nth* outer = nullptr;  // the record this one is part of, named first

    // Parts are joined as outer name, prefix, noun with number, suffix. {"run", 2, "style part of
    // "} gives "style part of run 3"; {"cell", 0, "", "", &row} with row {"row", 1} gives "row 2
    // cell 1". Having this operator makes an Nth invocable, which is how nameOf knows to call it
    // only once a fault is due.
    std::string operator()() const {
        std::string name = outer != nullptr ? (*outer)() + " " : std::string();
        return name + prefix + nth(noun, index) + suffix;
    }
};

// Into a string that may hold an earlier stream's text: its memory is reused. On a little-endian
// machine the units are the stream's bytes as they stand.
void readUnitsInto(std::u16string& out, const uint8_t* bytes, size_t units) {
    out.resize(units);
    if constexpr (std::endian::native == std::endian::little) {
        // memcpy wants valid pointers even for a length of zero, so an empty text skips it.
        if (units != 0) std::memcpy(out.data(), bytes, 2 * units);
    } else {
        for (size_t i = 0; i < units; ++i) {
            out[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        }
    }
}

std::u16string readUnits(const uint8_t* bytes, size_t units) {
    std::u16string out;
    readUnitsInto(out, bytes, units);
    return out;
}

// A string whose byte length the stream gives elsewhere: its units then one NUL, or no bytes at
// all for an empty string. Its bytes, none for an empty string.
template <class What>
const uint8_t* takeCountedString(StreamCursor& in, uint32_t byteCount, size_t lengthOffset,
                                 const What& what) {
    // Null stands for an empty string, and readCountedString tests for it before it computes a
    // unit count, since 0 / 2 - 1 would wrap around.
    if (byteCount == 0) return nullptr;
    // Faults in the length itself are reported at lengthOffset, where the stream states it, not at
    // the string.
    if (byteCount % 2 != 0)
        throwStreamFault(lengthOffset, nameOf(what) + " length " + num(byteCount) + " is odd");
    if (byteCount == 2) {
        throwStreamFault(lengthOffset,
                         nameOf(what) + " length 2 holds only a NUL; an empty string takes no bytes");
    }
    const size_t start = in.offset();
    const uint8_t* bytes = in.takeBytes(byteCount, what);
    // The length counts the NUL: 6 bytes are two units and a NUL, so units is 2 and the NUL must
    // lie in bytes 4 and 5.
    const size_t units = byteCount / 2 - 1;
    if (bytes[2 * units] != 0 || bytes[2 * units + 1] != 0) {
        throwStreamFault(start + 2 * units, nameOf(what) + " does not end in a NUL unit");
    }
    return bytes;
}

template <class What>
std::u16string readCountedString(StreamCursor& in, uint32_t byteCount, size_t lengthOffset,
                                 const What& what) {
    const uint8_t* bytes = takeCountedString(in, byteCount, lengthOffset, what);
    if (bytes == nullptr) return {};
    return readUnits(bytes, byteCount / 2 - 1);
}

// A string without a length: its units up to the NUL that ends it. The NUL is looked for in the bytes
// left first, so that the units are read at once; without one, the units are read one by one up to the
// read that does not fit, which names the fault.
template <class What>
std::u16string readTerminatedString(StreamCursor& in, const What& what) {
    // Kept from before any unit is taken, so that an empty name is reported at its beginning.
    const size_t start = in.offset();
    const uint8_t* left = in.peek();
    // Counts whole units only: with 3 bytes left a second unit is not looked at. For the bytes 41
    // 00 42 00 00 00 it stops at 2, and 2 * 2 + 2 = 6 bytes are taken, the NUL included, which
    // leaves the cursor on the next name.
    size_t units = 0;
    while (2 * units + 2 <= in.remaining() && (left[2 * units] != 0 || left[2 * units + 1] != 0)) ++units;
    std::u16string out;
    if (2 * units + 2 <= in.remaining()) {
        if (units == 0) throwStreamFault(start, nameOf(what) + " is empty: an empty name takes no bytes");
        readUnitsInto(out, in.takeBytes(2 * units + 2, what), units);
        return out;
    }
    // Reached only when no NUL lies in the range. The final u16 then throws with the offset and
    // the count of bytes left, which gives the same message as other short reads.
    for (;;) {
        const uint16_t unit = in.u16(what);
        if (unit == 0) break;
        out.push_back(static_cast<char16_t>(unit));
    }
    if (out.empty()) throwStreamFault(start, nameOf(what) + " is empty: an empty name takes no bytes");
    return out;
}

// The offsets are template arguments, so a field moved beyond byte 50 fails to compile. The face
// name takes as many bytes as its array has, from byte 18 on.
DecodedFontRecord readFontRecord(const StreamRecord<50>& r) {
    DecodedFontRecord f;
    f.lfHeight = r.i16<0>();
    f.lfWidth = r.i16<2>();
    f.lfEscapement = r.i16<4>();
    f.lfOrientation = r.i16<6>();
    f.lfWeight = r.i16<8>();
    f.lfItalic = r.u8<10>();
    f.lfUnderline = r.u8<11>();
    f.lfStrikeOut = r.u8<12>();
    f.lfCharSet = r.u8<13>();
    f.lfOutPrecision = r.u8<14>();
    f.lfClipPrecision = r.u8<15>();
    f.lfQuality = r.u8<16>();
    f.lfPitchAndFamily = r.u8<17>();
    r.copyTo<18>(f.lfFaceName);
    return f;
}

// The extension does not follow its font record in a text block: readBlockBody reads all the fonts
// first and the extensions after the links. In a style record the two are adjacent.
DecodedFontRecordExt readFontRecordExt(const StreamRecord<80>& r) {
    DecodedFontRecordExt e;
    r.copyTo<0>(e.field0);
    r.copyTo<16>(e.wideFaceName);
    return e;
}

// Bytes 0-61 of a paragraph format.
void readParaDefMain(const StreamRecord<62>& r, DecodedParaDef& p) {
    // One word holds two fields: the top two bits are the alignment and the low 14 the flags.
    // 0x8005 gives alignment 2 and flags 5.
    const uint16_t word0 = r.u16<0>();
    p.alignment = static_cast<uint8_t>(word0 >> 14);
    p.paraFlags = static_cast<uint16_t>(word0 & 0x3FFF);
    p.leftIndent = r.i16<2>();
    p.rightIndent = r.i16<4>();
    p.firstLineIndent = r.i16<6>();
    p.spaceBefore = r.i16<8>();
    p.spaceAfter = r.i16<10>();
    p.lineSpacing = r.u16<12>();
    p.field14 = r.u16<14>();
    p.field16 = r.u16<16>();
    p.field18 = r.u16<18>();
    // 42 bytes are 14 tab stops of 3 bytes each, a kind and then a little-endian position. Stop 1
    // lies in bytes 3-5 of this part, which are bytes 23-25 of the format.
    const StreamRecord<42> tabs = r.part<20, 42>();
    std::array<uint8_t, 42> tabBytes{};
    tabs.copyTo<0>(tabBytes);
    // Every format has all of them: the loop is laid out whole.
#pragma GCC unroll 14
    for (size_t i = 0; i < p.tabStops.size(); ++i) {
        p.tabStops[i].kind = tabBytes[3 * i];
        p.tabStops[i].position = static_cast<uint16_t>(tabBytes[3 * i + 1] | tabBytes[3 * i + 2] << 8);
    }
}

// Bytes 62-93 of a paragraph format, at offsets counted from 62.
void readParaDefList(const StreamRecord<32>& r, DecodedParaDef& p) {
    // A separate function because a text block stores these 32 bytes apart from the first 62,
    // after its block record, while a style record holds them side by side. Several fields lie at
    // odd offsets, which is harmless since they are put together byte by byte.
    p.listType = r.u16<0>();
    p.field64 = r.u16<2>();
    p.field66 = r.u8<4>();
    p.field67 = r.u16<5>();
    p.field69 = r.u16<7>();
    p.field71 = r.u16<9>();
    p.numberSuffix = r.u16<11>();
    p.field75 = r.u8<13>();
    p.field76 = r.u16<14>();
    p.field78 = r.u16<16>();
    p.field80 = r.u16<18>();
    p.bulletChar = r.u16<20>();
    p.field84 = r.u16<22>();
    p.field86 = r.u32<24>();
    p.paraBackground = r.u32<28>();
}

// The parts join without gaps: 10 + 50 = 60 and 60 + 80 = 140 for the fonts, 150 + 62 = 212 and
// 212 + 32 = 244 for the paragraph format. Nothing is checked here; readDocumentPart has already
// judged the size and the numbers.
DecodedStyleRecord readStyleRecord(const StreamRecord<kStyleRecordBytes>& r) {
    DecodedStyleRecord s;
    s.recordSize = r.u32<0>();
    s.styleType = r.u16<4>();
    s.field6 = r.u16<6>();
    s.parentNumber = r.u16<8>();
    s.fontRecord = readFontRecord(r.part<10, 50>());
    s.fontRecordExt = readFontRecordExt(r.part<60, 80>());
    s.charOption = r.u16<140>();
    s.colour = r.u32<142>();
    s.background = r.u32<146>();
    readParaDefMain(r.part<150, 62>(), s.paraDef);
    readParaDefList(r.part<212, 32>(), s.paraDef);
    s.nextNumber = r.u16<244>();
    s.nameBytes = r.u16<246>();
    s.charPresence = r.u32<248>();
    s.paraPresence = r.u32<252>();
    s.field256 = r.u16<256>();
    s.contentClass = r.u16<258>();
    r.copyTo<260>(s.field260);
    return s;
}

// Copies fields without judging them. readDocumentPart checks the record size and uses the two
// lengths and the style count to read what follows.
DecodedDocInfo readDocInfo(const StreamRecord<kDocInfoBytes>& r) {
    DecodedDocInfo d;
    d.recordSize = r.u32<0>();
    r.copyTo<4>(d.field4);
    d.field20 = r.u32<20>();
    r.copyTo<24>(d.field24);
    d.titleBytes = r.u16<28>();
    d.pathBytes = r.u16<30>();
    d.styleCount = r.u16<32>();
    r.copyTo<34>(d.field34);
    return d;
}

DecodedCellFormat readCellFormat(const StreamRecord<28>& r) {
    DecodedCellFormat c;
    r.copyTo<0>(c.borderBox);
    r.copyTo<8>(c.paddingBox);
    c.background = r.u32<16>();
    c.valign = r.u8<20>();
    c.field21 = r.u8<21>();
    c.height = r.u16<22>();
    c.field24 = r.u32<24>();
    return c;
}

// Bytes [Off, Off + Count) of r are zero; the first that is not is the inconsistency.
template <size_t N, size_t Off, size_t Count, class What>
void requireZero(const StreamRecord<N>& r, const What& what) {
    const std::array<uint8_t, Count> bytes = r.template part<Off, Count>().template bytes<Count>();
    // Reserved bytes are zero in every sound stream: one comparison before looking for the one that is not.
    static constexpr std::array<uint8_t, Count> kZeros{};
    if (bytes == kZeros) return;
    for (size_t i = 0; i < Count; ++i) {
        if (bytes[i] != 0) {
            // The fault's offset counts from the start of the input, the byte in the message from
            // the start of the record: a run at offset 40 with byte 7 set faults at 47 and says
            // "byte 7".
            throwStreamFault(r.offset() + Off + i,
                             nameOf(what) + ": byte " + num(Off + i) + " is " + num(bytes[i]) + ", not zero");
        }
    }
}

// A 1-based number into a list of count entries; 0 means none.
template <class What>
void requireNumber(uint32_t number, size_t count, size_t offset, const What& what,
                   std::string_view listName) {
    // Numbers start at 1, so a number equal to count is the last entry and valid. With an empty
    // list only 0 passes.
    if (number > count) {
        throwStreamFault(offset, nameOf(what) + " refers to " + std::string(listName) + " " + num(number) +
                                     " of " + num(count));
    }
}

// Room for `count` records of `bytes` bytes each, but never for more than the bytes left can hold.
template <class List>
void reserveFor(List& list, size_t count, size_t bytes, const StreamCursor& in) {
    // A count of 65535 runs of 20 bytes with 400 bytes left reserves 20 entries. Call it before
    // the first record is taken, while the cursor still stands at the list's start. A short
    // reserve costs nothing in correctness, as the lists grow when pushed to.
    list.reserve(std::min(count, in.remaining() / bytes));
}

}  // namespace

// Where the records lie whose numbers can only be judged once the whole document is read.
struct BlockTrace {
    // Offsets here count from the start of the input, like those in a StreamFault.
    size_t flagsOffset = 0;
    // Runs and the style parts lie one after the other from where they start; none when absent.
    std::optional<size_t> runsAt;
    // Set only if the block's flags announce the part; checkDocumentReferences tests this before
    // it asks for an offset.
    std::optional<size_t> runStylesAt;
    std::optional<size_t> paragraphStylesAt;
    // One entry per link. Links are followed by URLs of differing length, so their places cannot
    // be computed from a start as those of runs can.
    std::vector<size_t> linkOffsets;

    // The start must be set. readBlockBody sets it before the first run, even for a block with no
    // runs. With runs from offset 100, the run at index 2 lies at 140.
    size_t runOffset(size_t i) const { return *runsAt + 20 * i; }
    size_t runStyleOffset(size_t i) const { return *runStylesAt + 18 * i; }
    size_t paragraphStyleOffset(size_t i) const { return *paragraphStylesAt + 18 * i; }
};

namespace {

// A block and its trace being read; both may hold what an earlier stream left, which reading clears.
struct ParsedBlock {
    // References into the caller's lists, valid only while those lists do not grow; decodeDocument
    // makes a new ParsedBlock for each block after any growth.
    DecodedTextBlock& block;
    BlockTrace& trace;
    size_t end = 0;
};

// Empties the block's lists but keeps their memory.
void clearBlock(DecodedTextBlock& b) {
    b.textLength = 0;
    b.text.clear();
    b.hasTerminator = false;
    b.size = 0;
    b.flags = 0;
    b.runs.clear();
    b.fonts.clear();
    b.paragraphs.clear();
    // Clearing matters for more than memory: the later resize then creates fresh entries rather
    // than keeping the values of an earlier stream.
    b.paraFormats.clear();
    b.rows.clear();
    b.cellFormats.clear();
    b.links.clear();
    b.blockRecord = {};
    b.fontNames.clear();
}

void clearTrace(BlockTrace& t) {
    t.flagsOffset = 0;
    // A start left from an earlier stream would make checkDocumentReferences look for style parts
    // that this block does not have.
    t.runsAt.reset();
    t.runStylesAt.reset();
    t.paragraphStylesAt.reset();
    t.linkOffsets.clear();
}

// Reads the records of a block's parts from the counts to the font names, all inside body.
void readBlockBody(StreamCursor& body, ParsedBlock& parsed) {
    DecodedTextBlock& b = parsed.block;
    // Widened to 32 bits so that a length of 65535 gives 65536 and not 0. Positions count from 1,
    // so for 10 characters the value 11 is the place just behind the last one.
    const uint32_t textEnd = uint32_t{b.textLength} + 1;  // the position after the counted text

    // All counts come first, which lets a record be checked against a list that is read later,
    // such as a run's font number against the fonts.
    const StreamRecord<18> head = body.take<18>("counts and flags");
    const uint16_t runCount = head.u16<0>();
    const uint16_t fontCount = head.u16<2>();
    const uint16_t paragraphCount = head.u16<4>();
    const uint16_t formatCount = head.u16<6>();
    const uint16_t objectCount = head.u16<8>();
    const uint16_t rowCount = head.u16<10>();
    const uint16_t cellFormatCount = head.u16<12>();
    const uint16_t linkCount = head.u16<14>();
    b.flags = head.u16<16>();
    parsed.trace.flagsOffset = head.offset() + 16;
    if (objectCount != 0) {
        throwStreamFault(head.offset() + 8,
                         num(objectCount) + " object records: the stream carries no objects");
    }
    // The two optional bits are masked out and the rest must match exactly: 0x11F without 0x18
    // leaves 0x107 and passes, while one further bit or a missing one is a fault.
    if ((b.flags & ~(kBlockFlagRunStyles | kBlockFlagParagraphStyles)) != kBlockFlagsBase) {
        throwStreamFault(parsed.trace.flagsOffset,
                         "flags " + hex(b.flags) + " are not 0x107 with or without 0x8 and 0x10");
    }

    reserveFor(b.runs, runCount, 20, body);
    // Recorded before the loop, since checkDocumentReferences later computes from it where a run's
    // link id stands.
    parsed.trace.runsAt = body.offset();
    for (size_t i = 0; i < runCount; ++i) {
        const Nth what{"run", i};
        const StreamRecord<20> r = body.take<20>(what);
        DecodedRun run;
        run.fontNumber = r.u16<0>();
        run.first = r.u16<2>();
        run.runLength = r.u16<4>();
        run.colour = r.u32<8>();
        run.linkId = r.u16<12>();
        run.inLink = r.u8<15>();
        run.background = r.u32<16>();
        requireNumber(run.fontNumber, fontCount, r.offset(), what, "font");
        // first + runLength is the position after the run. With 10 characters, 1 + 10 = 11 passes
        // and 3 + 9 = 12 fails. An empty run at position 11 is accepted. The sum is taken in 32
        // bits so that it cannot wrap.
        if (run.first == 0 || uint32_t{run.first} + run.runLength > textEnd) {
            throwStreamFault(r.offset() + 2, what() + " covers " + num(run.runLength) + " characters from " +
                                                 num(run.first) + ", outside the " + num(b.textLength) +
                                                 " characters of the text");
        }
        requireZero<20, 6, 2>(r, what);
        requireZero<20, 14, 1>(r, what);
        b.runs.push_back(run);
    }

    reserveFor(b.fonts, fontCount, 50, body);
    for (size_t i = 0; i < fontCount; ++i) {
        // The extension stays empty for now; the loop after the links fills it by index.
        b.fonts.push_back({readFontRecord(body.take<50>(Nth{"font", i})), {}});
    }

    reserveFor(b.paragraphs, paragraphCount, 6, body);
    for (size_t i = 0; i < paragraphCount; ++i) {
        const Nth what{"paragraph", i};
        const StreamRecord<6> r = body.take<6>(what);
        DecodedParagraph p;
        p.formatNumber = r.u16<0>();
        p.first = r.u16<2>();
        p.last = r.u16<4>();
        requireNumber(p.formatNumber, formatCount, r.offset(), what, "paragraph format");
        // Both ends are included, and last may be the place behind the text: for 10 characters
        // 1..11 is valid, 1..12 is not.
        if (p.first == 0 || p.first > p.last || p.last > textEnd) {
            throwStreamFault(r.offset() + 2, what() + " spans " + num(p.first) + ".." + num(p.last) +
                                                 ", not a range in the " + num(b.textLength) +
                                                 " characters of the text");
        }
        b.paragraphs.push_back(p);
    }

    // Each format lies in the stream in two pieces, so all entries are made first. This loop fills
    // the first 62 bytes' fields, and the loop after the block record adds the list part to the
    // same index.
    b.paraFormats.resize(formatCount);
    for (size_t i = 0; i < formatCount; ++i) {
        readParaDefMain(body.take<62>(Nth{"paragraph format", i}), b.paraFormats[i]);
    }

    reserveFor(b.rows, rowCount, 12, body);
    for (size_t i = 0; i < rowCount; ++i) {
        const Nth what{"row", i};
        const StreamRecord<12> r = body.take<12>(what);
        if (r.u16<0>() != kRowMarker) {
            throwStreamFault(r.offset(), what() + " begins with " + num(r.u16<0>()) + ", not 1");
        }
        DecodedRow row;
        row.cellCount = r.u16<2>();
        requireZero<12, 4, 8>(r, what);
        // The cells of a row follow it at once, before the next row, so rows differ in length.
        reserveFor(row.cells, row.cellCount, 18, body);
        for (size_t j = 0; j < row.cellCount; ++j) {
            const Nth cellWhat{"cell", j, "", "", &what};
            const StreamRecord<18> c = body.take<18>(cellWhat);
            DecodedCell cell;
            cell.first = c.u16<0>();
            cell.last = c.u16<2>();
            cell.x = c.u32<4>();
            cell.width = c.u32<8>();
            cell.formatNumber = c.u16<12>();
            // The empty pair has first above last and would fail the range test below, hence the
            // exception. Its format number and zero bytes are still checked.
            const bool empty = cell.first == kNoParagraph && cell.last == 0;
            if (!empty && (cell.first == 0 || cell.first > cell.last || cell.last > textEnd)) {
                throwStreamFault(c.offset(), cellWhat() + " spans " + num(cell.first) + ".." +
                                                 num(cell.last) + ", not a range in the " +
                                                 num(b.textLength) + " characters of the text");
            }
            requireNumber(cell.formatNumber, cellFormatCount, c.offset() + 12, cellWhat, "cell format");
            requireZero<18, 14, 4>(c, cellWhat);
            row.cells.push_back(cell);
        }
        b.rows.push_back(std::move(row));
    }

    reserveFor(b.cellFormats, cellFormatCount, 28, body);
    for (size_t i = 0; i < cellFormatCount; ++i) {
        b.cellFormats.push_back(readCellFormat(body.take<28>(Nth{"cell format", i})));
    }

    reserveFor(b.links, linkCount, 14, body);
    // Kept in step with b.links: both are pushed to together, and checkDocumentReferences reads
    // them with the same index.
    reserveFor(parsed.trace.linkOffsets, linkCount, 14, body);
    for (size_t i = 0; i < linkCount; ++i) {
        const Nth what{"link", i};
        const StreamRecord<14> r = body.take<14>(what);
        DecodedLink link;
        link.linkId = r.u16<0>();
        link.linkKind = r.u8<2>();
        link.urlBytes = r.u32<10>();
        requireZero<14, 3, 7>(r, what);
        // The URL stands between this link's record and the next one, so it has to be taken here
        // even if nobody needs it. A length of 0 takes no bytes.
        link.linkUrl = readCountedString(body, link.urlBytes, r.offset() + 10, Nth{"link", i, "URL of "});
        b.links.push_back(std::move(link));
        parsed.trace.linkOffsets.push_back(r.offset());
    }

    // Second pass over the fonts, in the same order, because the stream puts the extensions behind
    // the links.
    for (size_t i = 0; i < fontCount; ++i) {
        b.fonts[i].fontRecordExt = readFontRecordExt(body.take<80>(Nth{"font extension", i}));
    }

    body.take<20>("block record").copyTo<0>(b.blockRecord);

    for (size_t i = 0; i < formatCount; ++i) {
        readParaDefList(body.take<32>(Nth{"paragraph format", i, "list part of "}), b.paraFormats[i]);
    }

    // The flags alone decide whether this part is present. If they and the bytes disagree,
    // everything behind would be read from the wrong place. Run styles come before paragraph
    // styles.
    if (b.flags & kBlockFlagRunStyles) {
        parsed.trace.runStylesAt = body.offset();
        for (size_t i = 0; i < runCount; ++i) {
            const Nth what{"run", i, "style part of "};
            const StreamRecord<18> r = body.take<18>(what);
            // The number is not judged here: the style count lies after all the text blocks, so
            // checkDocumentReferences does it.
            b.runs[i].charStyleNumber = r.u16<0>();
            requireZero<18, 2, 16>(r, what);
        }
    }
    if (b.flags & kBlockFlagParagraphStyles) {
        parsed.trace.paragraphStylesAt = body.offset();
        for (size_t i = 0; i < paragraphCount; ++i) {
            const Nth what{"paragraph", i, "style part of "};
            const StreamRecord<18> r = body.take<18>(what);
            b.paragraphs[i].paraStyleNumber = r.u16<0>();
            requireZero<18, 2, 16>(r, what);
        }
    }

    const uint16_t nameCount = body.u16("number of font names");
    for (size_t i = 0; i < nameCount; ++i) {
        b.fontNames.push_back(readTerminatedString(body, Nth{"font name", i}));
    }
    // The outer cursor has already moved past the whole window, so without this check unread bytes
    // in a block would go unnoticed.
    if (body.remaining() != 0) {
        throwStreamFault(body.offset(), bytesText(body.remaining()) + " left over after the font names");
    }
}

// One text-block record from start; withTerminator says whether a NUL unit follows the text.
void parseTextBlock(const uint8_t* data, size_t size, size_t start, bool withTerminator,
                    ParsedBlock& parsed) {
    // decodeTextBlock may call this twice for one block, so what a failed first attempt left must
    // go as well as what an earlier stream left.
    clearBlock(parsed.block);
    clearTrace(parsed.trace);
    DecodedTextBlock& b = parsed.block;
    StreamCursor in(data, start, size, "the input");
    const StreamRecord<4> head = in.take<4>("text length and marker");
    b.textLength = head.u16<0>();
    if (head.u16<2>() != kTextBlockMarker) {
        throwStreamFault(head.offset() + 2,
                         "marker " + num(head.u16<2>()) + " after the text length is not 2");
    }
    // The text's name is a lambda, so its message is put together only if the bytes do not fit.
    readUnitsInto(
        b.text,
        in.takeBytes(size_t{b.textLength} * 2, [&b] { return "text of " + num(b.textLength) + " units"; }),
        b.textLength);
    if (withTerminator) {
        // Only stepped over: decodeTextBlock asks for a terminator only after it has seen two zero
        // bytes at this place.
        in.take<2>("terminating NUL");
        b.hasTerminator = true;
    }
    const size_t sizeOffset = in.offset();
    b.size = in.u32("size");
    // Tested here so that the fault points at the size field; the window's own check would report
    // the offset behind it.
    if (b.size > in.remaining()) {
        throwStreamFault(sizeOffset, "size " + num(b.size) + " runs past the end of the input (" +
                                         bytesText(in.remaining()) + " left)");
    }
    // Taking the window moves `in` behind the block, so its offset below is where the next block
    // or the end marker starts, while body cannot read beyond the announced size.
    StreamCursor body = in.window(b.size, "block", "the block");
    readBlockBody(body, parsed);
    parsed.end = in.offset();
}

// A NUL unit after the text is the block's terminator unless reading the block that way fails
// where reading it without succeeds: the low half of a size field may be zero as well.
void decodeTextBlock(const uint8_t* data, size_t size, size_t start, size_t index, ParsedBlock& parsed) {
    try {
        bool nulFollows = false;
        // The length is peeked at before any cursor exists, so the bounds are tested by hand. If
        // they do not hold, the plain reading runs and reports the fault in the usual way.
        if (start + 2 <= size) {
            // Start, 4 bytes of length and marker, then the text: a block at 14 with 3 units has
            // its text end at 14 + 4 + 6 = 24, so bytes 24 and 25 are looked at. A size of 65536
            // without a terminator would show zeros there too, as its bytes are 00 00 01 00.
            const size_t textEnd =
                start + 4 + 2 * size_t{static_cast<uint16_t>(data[start] | data[start + 1] << 8)};
            nulFollows = textEnd + 2 <= size && data[textEnd] == 0 && data[textEnd + 1] == 0;
        }
        if (!nulFollows) return parseTextBlock(data, size, start, false, parsed);
        try {
            return parseTextBlock(data, size, start, true, parsed);
        } catch (const StreamFault& withNul) {
            try {
                return parseTextBlock(data, size, start, false, parsed);
            } catch (const StreamFault& withoutNul) {
                // Both readings failed: the one that got further into the input gives the fault,
                // and on a tie the one with the terminator.
                throw withoutNul.offset > withNul.offset ? withoutNul : withNul;
            }
        }
    } catch (const StreamFault& fault) {
        // Puts the block's number in front of the message, once, whichever reading failed; the
        // offset stays as it was.
        throw StreamFault{fault.offset, nth("text block", index) + ": " + fault.message};
    }
}

// The fields of a style record that the checks of a style read.
struct StyleFields {
    // Lets the checks run on four numbers, so that a decode without styles does not fill a whole
    // DecodedStyleRecord for each style.
    uint32_t recordSize = 0;
    uint16_t parentNumber = 0;
    uint16_t nextNumber = 0;
    uint16_t nameBytes = 0;
};

StyleFields styleFields(const StreamRecord<kStyleRecordBytes>& r) {
    return {r.u32<0>(), r.u16<8>(), r.u16<244>(), r.u16<246>()};
}

// With keepStyles false the styles are checked alike but not kept.
void readDocumentPart(StreamCursor& part, DecodedDocument& doc, bool keepStyles) {
    const StreamRecord<kDocInfoBytes> info = part.take<kDocInfoBytes>("document record");
    doc.docInfo = readDocInfo(info);
    if (doc.docInfo.recordSize != kDocInfoBytes) {
        throwStreamFault(info.offset(), "document record size " + num(doc.docInfo.recordSize) + " is not 48");
    }
    // Title and path follow the record in this order, and their lengths are 16-bit fields at bytes
    // 28 and 30, which is where a bad length is reported.
    doc.title = readCountedString(part, doc.docInfo.titleBytes, info.offset() + 28, "title");
    doc.path = readCountedString(part, doc.docInfo.pathBytes, info.offset() + 30, "path");
    const uint16_t styleCount = doc.docInfo.styleCount;
    if (keepStyles) reserveFor(doc.styles, styleCount, kStyleRecordBytes, part);
    for (size_t i = 0; i < styleCount; ++i) {
        const Nth what{"style", i};
        const StreamRecord<kStyleRecordBytes> r = part.take<kStyleRecordBytes>(what);
        const StyleFields fields = styleFields(r);
        // The size counts the name: a name of 10 bytes, its NUL included, needs a record size of
        // 284.
        if (fields.recordSize != kStyleRecordBytes + fields.nameBytes) {
            throwStreamFault(r.offset(), what() + " record size " + num(fields.recordSize) +
                                             " is not 274 and the name's " + num(fields.nameBytes) +
                                             " bytes");
        }
        // Compared with the announced count and not with the styles read so far, so a style may
        // name a later one or itself.
        requireNumber(fields.parentNumber, styleCount, r.offset() + 8, Nth{"style", i, "", " parent"},
                      "style");
        requireNumber(fields.nextNumber, styleCount, r.offset() + 244, Nth{"style", i, "", " next style"},
                      "style");
        const Nth nameWhat{"style", i, "name of "};
        if (!keepStyles) {
            // The name is still checked and taken; otherwise the cursor would stand on it when the
            // next style is read.
            takeCountedString(part, fields.nameBytes, r.offset() + 246, nameWhat);
            continue;
        }
        DecodedStyle style;
        style.record = readStyleRecord(r);
        style.styleName = readCountedString(part, fields.nameBytes, r.offset() + 246, nameWhat);
        doc.styles.push_back(std::move(style));
    }
    // The part is a window of the announced document size, so this is what holds that size to the
    // styles actually read.
    if (part.remaining() != 0) {
        throwStreamFault(part.offset(), bytesText(part.remaining()) + " left over after the styles");
    }
}

// The numbers that refer to the style list or to link ids of any block; the first in stream order.
void checkDocumentReferences(const DecodedDocument& doc, const std::vector<BlockTrace>& traces) {
    // The checks below do not meet the faults in stream order: links come after style parts here,
    // and link ids of runs wait for a second pass. All are therefore collected and the one with
    // the lowest offset is thrown.
    std::vector<StreamFault> faults;
    // Every style was read, kept or not.
    const size_t styleCount = doc.docInfo.styleCount;
    // One map for the whole document, as ids must be unique across blocks and a run may use a link
    // of another block.
    std::map<uint16_t, size_t> linkIds;
    for (size_t k = 0; k < doc.textBlocks.size(); ++k) {
        const DecodedTextBlock& b = doc.textBlocks[k];
        const BlockTrace& t = traces[k];
        const auto prefix = [k] { return nth("text block", k) + ": "; };
        const bool styled = (b.flags & (kBlockFlagRunStyles | kBlockFlagParagraphStyles)) != 0;
        const bool bothStyled = (b.flags & (kBlockFlagRunStyles | kBlockFlagParagraphStyles)) ==
                                (kBlockFlagRunStyles | kBlockFlagParagraphStyles);
        // The two flags go with the style list: a document with styles needs both in every block,
        // and one without styles must have neither. Flags 0x10F with 3 styles is a fault, since
        // 0x10 is missing.
        if (styleCount != 0 && !bothStyled) {
            faults.push_back({t.flagsOffset, prefix() + "flags " + hex(b.flags) +
                                                 " lack 0x18 although the document has " + num(styleCount) +
                                                 " styles"});
        } else if (styleCount == 0 && styled) {
            faults.push_back({t.flagsOffset, prefix() + "flags " + hex(b.flags) +
                                                 " carry style parts but the document has no styles"});
        }
        // The optional stands in the loop's condition, so a block without this part is passed over
        // and runStyleOffset is not called.
        for (size_t i = 0; t.runStylesAt && i < b.runs.size(); ++i) {
            if (b.runs[i].charStyleNumber > styleCount) {
                faults.push_back({t.runStyleOffset(i), prefix() + nth("run", i) + " refers to style " +
                                                           num(b.runs[i].charStyleNumber) + " of " +
                                                           num(styleCount)});
            }
        }
        for (size_t i = 0; t.paragraphStylesAt && i < b.paragraphs.size(); ++i) {
            if (b.paragraphs[i].paraStyleNumber > styleCount) {
                faults.push_back({t.paragraphStyleOffset(i),
                                  prefix() + nth("paragraph", i) + " refers to style " +
                                      num(b.paragraphs[i].paraStyleNumber) + " of " + num(styleCount)});
            }
        }
        for (size_t i = 0; i < b.links.size(); ++i) {
            // emplace leaves an id that is already present alone and returns false, so the later
            // link is the one reported.
            if (!linkIds.emplace(b.links[i].linkId, t.linkOffsets[i]).second) {
                faults.push_back({t.linkOffsets[i],
                                  prefix() + nth("link", i) + " repeats link id " + num(b.links[i].linkId)});
            }
        }
    }
    // A second pass, because a run in the first block may refer to a link in the last: the map has
    // to be complete.
    for (size_t k = 0; k < doc.textBlocks.size(); ++k) {
        const DecodedTextBlock& b = doc.textBlocks[k];
        for (size_t i = 0; i < b.runs.size(); ++i) {
            const uint16_t id = b.runs[i].linkId;
            // 0 means the run refers to no link.
            if (id != 0 && linkIds.find(id) == linkIds.end()) {
                // The link id stands at byte 12 of the 20-byte run.
                faults.push_back({traces[k].runOffset(i) + 12, nth("text block", k) + ": " + nth("run", i) +
                                                                   " refers to link id " + num(id) +
                                                                   ", which no link of the document has"});
            }
        }
    }
    if (faults.empty()) return;
    throw *std::min_element(faults.begin(), faults.end(),
                            [](const StreamFault& a, const StreamFault& b) { return a.offset < b.offset; });
}

void readRest(const uint8_t* data, size_t size, size_t pos, uint16_t blockCount, bool keepStyles,
              DecodedDocument& doc);

}  // namespace

// The bytes after the text blocks of the last stream in which they proved sound, and what reading them
// gave. A host that measures cells is sent the importing document's styles with every cell: bytes equal
// to those are sound alike and read alike, so comparing them takes the place of reading them again.
struct DocumentPartMemo {
    // False until a first document part has been read without a fault.
    bool valid = false;
    // Part of the key: what was read without styles has an empty list and must not answer a decode
    // that wants them.
    bool keptStyles = false;
    // Everything from the end marker of the text blocks to the end of the stream, not just the
    // document part, so equality covers the section marker too.
    std::vector<uint8_t> bytes;
    uint32_t documentSize = 0;
    DecodedDocInfo docInfo;
    std::u16string title;
    std::u16string path;
    std::vector<DecodedStyle> styles;

    bool holds(const uint8_t* rest, size_t count, bool keepStyles) const {
        // The lengths are compared before the bytes, which also keeps memcmp inside both ranges.
        return valid && keptStyles == keepStyles && bytes.size() == count &&
               std::memcmp(bytes.data(), rest, count) == 0;
    }
    void restore(DecodedDocument& doc) const {
        // Must set every field that readRest sets. A field added there has to be added here and in
        // keep, or a decode served from the memo would lack it. The style count inside docInfo is
        // needed even without styles, by checkDocumentReferences.
        doc.documentSize = documentSize;
        doc.docInfo = docInfo;
        doc.title = title;
        doc.path = path;
        // The document comes here without styles, which only a decode that keeps them fills.
        if (!styles.empty()) doc.styles = styles;
    }
    void keep(const uint8_t* rest, size_t count, bool keepStyles, const DecodedDocument& doc) {
        // Not valid until every part is copied, should a copy run out of memory.
        valid = false;
        // The bytes are copied, as the caller's buffer need not outlive the decode.
        bytes.assign(rest, rest + count);
        keptStyles = keepStyles;
        documentSize = doc.documentSize;
        docInfo = doc.docInfo;
        title = doc.title;
        path = doc.path;
        styles = doc.styles;
        valid = true;
    }
};

namespace {

// Into a document and traces that may hold what an earlier stream left: their lists are emptied, their
// memory kept.
void decodeDocument(const uint8_t* data, size_t size, bool keepStyles, DecodedDocument& doc,
                    std::vector<BlockTrace>& traces, DocumentPartMemo& memo) {
    // Everything outside the blocks is reset before the first read can fail. The blocks are not:
    // each is cleared by parseTextBlock when it is read again.
    doc.version = 0;
    doc.documentSize = 0;
    doc.docInfo = {};
    doc.title.clear();
    doc.path.clear();
    doc.styles.clear();
    StreamCursor in(data, 0, size, "the input");
    const StreamRecord<14> header = in.take<14>("header");
    doc.version = header.u16<0>();
    const uint16_t blockCount = header.u16<2>();
    if (header.u32<4>() != kHeaderValue) {
        throwStreamFault(4, "header value " + num(header.u32<4>()) + " is not 14");
    }
    requireZero<14, 8, 6>(header, "header");

    // Blocks are added as they are read, not as many as the header announces: a count that the bytes
    // do not bear out makes nothing.
    size_t pos = in.offset();
    // Counts the blocks read in this stream; entries from there on may still belong to an earlier
    // one.
    size_t k = 0;
    for (; k < blockCount; ++k) {
        if (k == doc.textBlocks.size()) doc.textBlocks.emplace_back();
        if (k == traces.size()) traces.emplace_back();
        // Made after both lists have grown, since growth can move their elements and leave the
        // references dangling.
        ParsedBlock parsed{doc.textBlocks[k], traces[k]};
        decodeTextBlock(data, size, pos, k, parsed);
        pos = parsed.end;
    }
    // Drops blocks left by an earlier, longer stream. The traces may stay longer, as
    // checkDocumentReferences goes by the number of blocks.
    doc.textBlocks.resize(k);

    if (memo.holds(data + pos, size - pos, keepStyles)) {
        memo.restore(doc);
    } else {
        readRest(data, size, pos, blockCount, keepStyles, doc);
        // Reached only if readRest did not throw, so the memo holds parts that passed its checks.
        memo.keep(data + pos, size - pos, keepStyles, doc);
    }
    // Runs after a memo hit as well: equal document bytes say nothing about the blocks, whose
    // style numbers and link ids may be different this time.
    checkDocumentReferences(doc, traces);
}

// All that follows the text blocks: their end, the document part and the section marker, to the end.
void readRest(const uint8_t* data, size_t size, size_t pos, uint16_t blockCount, bool keepStyles,
              DecodedDocument& doc) {
    // Made over the whole input and not over a shifted pointer, so that offsets in faults still
    // count from the stream's first byte.
    StreamCursor rest(data, pos, size, "the input");
    const size_t endOffset = rest.offset();
    // If the header announces fewer blocks than the stream has, the next block's first bytes are
    // read here, which is why the message gives the announced count.
    const uint32_t endMarker = rest.u32("end of the text blocks");
    if (endMarker != 0) {
        throwStreamFault(endOffset, "end of the text blocks is " + hex(endMarker) + ", not 0 (" +
                                        num(blockCount) + " text blocks announced)");
    }
    const size_t sizeOffset = rest.offset();
    doc.documentSize = rest.u32("document size");
    if (doc.documentSize > rest.remaining()) {
        throwStreamFault(sizeOffset, "document size " + num(doc.documentSize) +
                                         " runs past the end of the input (" + bytesText(rest.remaining()) +
                                         " left)");
    }
    // As with a text block, the window leaves `rest` at the section marker however much of the
    // part is read.
    StreamCursor part = rest.window(doc.documentSize, "document part", "the document part");
    readDocumentPart(part, doc, keepStyles);
    const size_t sectionOffset = rest.offset();
    const uint16_t section = rest.u16("section marker");
    if (section != 0) {
        throwStreamFault(sectionOffset,
                         "section marker " + num(section) + ": the stream carries no sections");
    }
    if (rest.remaining() != 0) {
        throwStreamFault(rest.offset(), bytesText(rest.remaining()) + " after the section marker");
    }
}

}  // namespace

StreamDecoder::StreamDecoder() = default;
// Defined where DocumentPartMemo is a complete type, which destroying the memo needs.
StreamDecoder::~StreamDecoder() = default;

// True leaves the result in document_, false the reason in error_. After false, document_ may be
// partly filled and is not to be used. Only StreamFault is caught; running out of memory passes
// through to the caller. Null with size 0 is allowed in and fails as a header that does not fit.
bool StreamDecoder::decode(const uint8_t* data, size_t size, bool keepStyles) {
    if (data == nullptr && size != 0) {
        error_ = DecodeError{0, "no bytes given"};
        return false;
    }
    try {
        // Made at the first decode and kept, so that later decodes with this object can profit
        // from it.
        if (!memo_) memo_ = std::make_unique<DocumentPartMemo>();
        decodeDocument(data, size, keepStyles, document_, traces_, *memo_);
        return true;
    } catch (const StreamFault& fault) {
        error_ = DecodeError{fault.offset, fault.message};
        return false;
    }
}

// Expects what the last decode returned. It moves the document or the error out, so it is to be
// called once per decode.
DecodeResult StreamDecoder::result(bool decoded) {
    return decoded ? DecodeResult(std::move(document_)) : DecodeResult(std::move(error_));
}

// The decoder lives for this call alone, so neither list memory nor the memo carries over; to gain
// from them, keep a StreamDecoder and call decode on it.
DecodeResult decodeStream(const uint8_t* data, size_t size) {
    StreamDecoder decoder;
    return decoder.result(decoder.decode(data, size));
}

DecodeResult decodeStreamWithoutStyles(const uint8_t* data, size_t size) {
    StreamDecoder decoder;
    return decoder.result(decoder.decodeWithoutStyles(data, size));
}

}  // namespace qdhost
