#include "model/writer/qd_fmt_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>

#include "model/cell_format.h"
#include "model/char_run.h"
#include "model/fmt_exception.h"
#include "model/fmt_object.h"
#include "model/font_def.h"
#include "model/link.h"
#include "model/para_def.h"
#include "model/paragraph.h"
#include "model/style_def_base.h"
#include "model/table_row.h"
#include "model/text_block.h"
#include "model/writer/record_buffer.h"
#include "model/writer/sized_output.h"
#include "model/writer/text_block_parts.h"

namespace {

constexpr std::uint32_t kHeaderWord = 14;
constexpr std::uint16_t kBlockMarker = 2;
constexpr std::uint16_t kBlockFlags = 0x107;
constexpr std::uint16_t kStyleFlags = 0x18;  // run and paragraph style parts follow
constexpr std::size_t kRunBytes = 20;
constexpr std::size_t kRunStyleBytes = 18;
constexpr std::size_t kParagraphBytes = 6;
constexpr std::size_t kParagraphStyleBytes = 18;
constexpr std::size_t kRowBytes = 12;
constexpr std::size_t kCellBytes = 18;
constexpr std::size_t kLinkBytes = 14;
constexpr std::size_t kDocumentPartBytes = 8;  // a reserved word and the document part's size
constexpr std::size_t kEndMarkerBytes = 2;
// A block's text length and marker come before its text, its size field after it.
constexpr std::size_t kBlockLeadBytes = 4;
constexpr std::size_t kBlockSizeFieldBytes = 4;
constexpr std::uint64_t kMax16 = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
// Records are collected up to this many bytes before they go to the stream.
constexpr std::size_t kPieceBytes = 64 * 1024;
// A block's text shorter than this is collected with its records: copying it costs less than a
// stream write of its own (a table cell's block then reaches the stream in one write).
constexpr std::size_t kCollectedTextBytes = 4 * 1024;

// The records a block holds one of per run and per paragraph, in the stream's layout (this machine's
// byte order is the stream's, as the model's records check).
struct __attribute__((packed)) RunRecord {
    std::uint16_t fontNumber;
    std::uint16_t first;
    std::uint16_t runLength;
    std::uint16_t reserved6;
    std::uint32_t colour;
    std::uint16_t linkId;
    std::uint8_t reserved14;
    std::uint8_t inLink;
    std::uint32_t background;
};
// Records are copied to the stream byte for byte, so the member order and packing are the stream
// format itself. The assertions stop the build when an edit to the struct would shift a field.
static_assert(sizeof(RunRecord) == kRunBytes);
static_assert(offsetof(RunRecord, fontNumber) == 0);
static_assert(offsetof(RunRecord, first) == 2);
static_assert(offsetof(RunRecord, runLength) == 4);
static_assert(offsetof(RunRecord, reserved6) == 6);
static_assert(offsetof(RunRecord, colour) == 8);
static_assert(offsetof(RunRecord, linkId) == 12);
static_assert(offsetof(RunRecord, reserved14) == 14);
static_assert(offsetof(RunRecord, inLink) == 15);
static_assert(offsetof(RunRecord, background) == 16);

// Shared by runs and paragraphs, whose style parts have the same shape: the style number, then 16
// bytes carried over from the model.
struct __attribute__((packed)) StyleNumberRecord {
    std::uint16_t styleNumber;
    std::uint8_t reserved[16];
};
static_assert(sizeof(StyleNumberRecord) == kRunStyleBytes &&
              sizeof(StyleNumberRecord) == kParagraphStyleBytes);
static_assert(offsetof(StyleNumberRecord, styleNumber) == 0);
static_assert(offsetof(StyleNumberRecord, reserved) == 2);

struct __attribute__((packed)) ParagraphRecord {
    std::uint16_t formatNumber;
    std::uint16_t first;
    std::uint16_t last;
};
static_assert(sizeof(ParagraphRecord) == kParagraphBytes);
static_assert(offsetof(ParagraphRecord, formatNumber) == 0);
static_assert(offsetof(ParagraphRecord, first) == 2);
static_assert(offsetof(ParagraphRecord, last) == 4);

// The values follow the member order of RunRecord. Several neighbours have the same type, so a
// swapped pair would still compile and only show up in the output.
RunRecord runRecord(const CharRun& run) {
    return RunRecord{run.fontNumber, run.first,      run.runLength, run.reserved6, run.colour,
                     run.linkId,     run.reserved14, run.inLink,    run.background};
}

StyleNumberRecord runStyleRecord(const CharRun& run) {
    StyleNumberRecord r;
    r.styleNumber = run.charStyleNumber;
    // The record starts uninitialised; the number and these 16 bytes together fill all 18, so no
    // indeterminate byte reaches the stream.
    std::memcpy(r.reserved, run.reserved, sizeof r.reserved);
    return r;
}

ParagraphRecord paragraphRecord(const Paragraph& paragraph) {
    return ParagraphRecord{paragraph.formatNumber, paragraph.first, paragraph.last};
}

StyleNumberRecord paragraphStyleRecord(const Paragraph& paragraph) {
    StyleNumberRecord r;
    r.styleNumber = paragraph.paraStyleNumber;
    std::memcpy(r.reserved, paragraph.reserved, sizeof r.reserved);
    return r;
}

[[noreturn, gnu::cold, gnu::noinline]] void refuse(const char* reason, const char* what) {
    throw FmtException(std::string("QDFmtWriter : ") + reason + what);
}

// The stream holds these in 16 bits (32 for sizes): a wrapped value would make it inconsistent. The
// checks are inline and the refusal out of line, since a block's size checks a dozen counts.
void require16(std::uint64_t value, const char* what) {
    if (value > kMax16) [[unlikely]]
        refuse("too many or too long ", what);
}

void require32(std::uint64_t value, const char* what) {
    if (value > kMax32) [[unlikely]]
        refuse("too large ", what);
}

// Depends on the document, not on the block: once the document has one style, each block writes
// style parts for all its runs and paragraphs, styled or not. blockSize and visitTextBlock both
// ask here, so the size and the records agree.
bool hasStyleParts(const TextBlock& block) {
    return !block.owner().styles().empty();
}

// Size of the block record after its size field, checking every 16-bit count on the way.
std::uint64_t blockSize(const TextBlock& block) {
    const std::uint64_t runs = block.runs().size();
    const std::uint64_t fonts = block.fonts().size();
    const std::uint64_t paragraphs = block.paragraphs().size();
    const std::uint64_t formats = block.paraFormats().size();
    require16(block.textLength(), "block text");
    // A paragraph reaches one past the counted text (the NUL once finished), which must fit as well.
    if (paragraphs != 0) require16(std::uint64_t{block.textLength()} + 1, "block text");
    require16(runs, "runs");
    require16(fonts, "fonts");
    require16(paragraphs, "paragraphs");
    require16(formats, "paragraph formats");
    require16(block.rows().size(), "table rows");
    require16(block.cellFormats().size(), "cell formats");
    require16(block.links().size(), "links");
    require16(block.fontNames().size(), "font names");
    // The 18 bytes are eight 16-bit counts and the 16-bit flags that follow the size field.
    // Summing in 64 bits lets the check at the end see the true total. A block without records or
    // document styles comes to 18 + 20 for the block record + 2 for the font name count = 40; two
    // runs in a document with styles add 2 * (20 + 18) = 76.
    std::uint64_t size = 18 + kRunBytes * runs + sizeof(FontRecord) * fonts + kParagraphBytes * paragraphs +
                         kParaDefMainBytes * formats;
    for (const auto& row : block.rows()) {
        require16(row->cells.size(), "cells");
        // A row with three cells takes 12 + 3 * 18 = 66 bytes.
        size += kRowBytes + kCellBytes * row->cells.size();
    }
    size += sizeof(CellFormat) * block.cellFormats().size();
    for (const auto& link : block.links()) {
        require32(streamBytes(link->linkUrl.size()), "link");
        size += kLinkBytes + streamBytes(link->linkUrl.size());
    }
    size += sizeof(FontRecordExt) * fonts + sizeof(BlockRecord) + kParaDefListBytes * formats;
    if (hasStyleParts(block)) size += kRunStyleBytes * runs + kParagraphStyleBytes * paragraphs;
    // The 16-bit count of font names, which comes after the style parts and right before the
    // names.
    size += 2;
    for (const std::u16string& name : block.fontNames()) size += streamBytes(name.size());
    require32(size, "text block");
    return size;
}

// Size of the document part after the block records, checking the 16-bit fields on the way.
std::uint64_t documentSize(const FmtObject& document) {
    require16(document.styles().size(), "styles");
    require16(streamBytes(document.title().size()), "title");
    require16(streamBytes(document.path().size()), "path");
    std::uint64_t size =
        sizeof(DocInfoRecord) + streamBytes(document.title().size()) + streamBytes(document.path().size());
    for (const StyleDefPtr& style : document.styles()) {
        require16(streamBytes(style->styleName().size()), "style name");
        // Relies on the size stored in the style's own record, so recomputeSize must have run
        // since the style last changed; measure sees to that before calling here.
        size += style->record().recordSize;
    }
    require32(size, "document");
    return size;
}

}  // namespace

// Marks the records that a visit writes for its parts, which reach the stream when the visit ends.
class QDFmtWriter::Nested {
  public:
    // Nesting is counted rather than flagged because visits contain each other: a row in a block
    // in a document runs at depth 3, and leaving it returns to 2, so the row's closing settle
    // still flushes nothing.
    explicit Nested(QDFmtWriter& writer) : writer_(writer) { ++writer_.nesting_; }
    ~Nested() { --writer_.nesting_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

  private:
    QDFmtWriter& writer_;
};

// A document visit writes in place from the sized output's reservation to the visit's end.
class QDFmtWriter::InPlace {
  public:
    InPlace(QDFmtWriter& writer, SizedOutput* output) : writer_(writer) {
        writer_.inPlace_ = output;
        if (output == nullptr) return;
        writer_.ok_ = true;
        const std::size_t room = output->room();
        writer_.window_ = output->take(room);
        writer_.windowEnd_ = writer_.window_ + room;
    }
    ~InPlace() {
        if (writer_.inPlace_ != nullptr) writer_.inPlace_->giveBack(writer_.unusedWindow());
        writer_.inPlace_ = nullptr;
        writer_.window_ = writer_.windowEnd_ = nullptr;
    }
    InPlace(const InPlace&) = delete;
    InPlace& operator=(const InPlace&) = delete;

  private:
    QDFmtWriter& writer_;
};

// Bytes can still be pending here when an exception left a visit before its closing settle.
QDFmtWriter::~QDFmtWriter() {
    try {
        flush();
    } catch (...) {
        // A stream that raises keeps what it had; a destructor must not throw.
    }
}

// Tries the reserved memory first, then sends data of a whole piece or more straight to the
// stream, and collects the rest. The caller's bytes are copied or written before this returns, so
// temporary buffers are fine.
void QDFmtWriter::writeBytes(const void* bytes, std::size_t count) {
    if (count == 0) return;
    const char* data = static_cast<const char*>(bytes);
    if (char* at = inPlace(count)) {
        std::memcpy(at, data, count);
        return;
    }
    if (count >= kPieceBytes) {
        writeDirectly(data, count);
        return;
    }
    std::memcpy(room(count), data, count);
}

void QDFmtWriter::writeDirectly(const void* bytes, std::size_t count) {
    if (count == 0) return;
    if (char* at = inPlace(count)) {
        std::memcpy(at, bytes, count);
        return;
    }
    // Records collected earlier come before these bytes in the stream, so they have to go out
    // first.
    flush();
    stream_.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

// Inline: every record of a document visit asks it for its room.
[[gnu::always_inline]] inline char* QDFmtWriter::inPlace(std::size_t count) {
    if (inPlace_ == nullptr) return nullptr;
    if (count <= unusedWindow()) {
        char* at = window_;
        window_ += count;
        return at;
    }
    // Bytes that do not fit go the stream's way, which fails it; so do all after them, to keep their order.
    inPlace_->giveBack(unusedWindow());
    inPlace_ = nullptr;
    return nullptr;
}

// Inline: every record collected asks it for its room, which is mostly there.
[[gnu::always_inline]] inline char* QDFmtWriter::room(std::size_t count) {
    if (char* at = inPlace(count)) return at;
    if (!pending_ || pendingBytes_ + count > kPieceBytes) return roomAfterFlush(count);
    char* at = pending_.get() + pendingBytes_;
    pendingBytes_ += count;
    return at;
}

char* QDFmtWriter::roomAfterFlush(std::size_t count) {
    if (pendingBytes_ + count > kPieceBytes) flush();
    if (!pending_) pending_ = std::make_unique_for_overwrite<char[]>(kPieceBytes);
    char* at = pending_.get() + pendingBytes_;
    pendingBytes_ += count;
    return at;
}

// Inline, so that the copy is a few moves of known size.
template <std::size_t N>
[[gnu::always_inline]] inline void QDFmtWriter::putBytes(const void* bytes) {
    static_assert(N < kPieceBytes);
    std::memcpy(room(N), bytes, N);
}

template <class Record>
void QDFmtWriter::put(const Record& record) {
    putBytes<sizeof(Record)>(&record);
}

void QDFmtWriter::flush() {
    // With nothing pending the stream is left alone, as after a visit that wrote in place.
    if (pendingBytes_ == 0) return;
    stream_.write(pending_.get(), static_cast<std::streamsize>(pendingBytes_));
    pendingBytes_ = 0;
}

[[gnu::always_inline]] inline bool QDFmtWriter::settle() {
    // Records written in place leave the stream as it was when the visit found it good.
    if (inPlace_ != nullptr) return ok_;
    if (nesting_ == 0) flush();
    ok_ = stream_.good();
    return ok_;
}

void QDFmtWriter::writeString(const std::u16string& text) {
    if (text.empty()) return;
    // Units are stored little-endian, which is this machine's order (checked with the records).
    writeBytes(text.data(), text.size() * sizeof(char16_t));
    const char nul[2] = {0, 0};
    putBytes<sizeof nul>(nul);
    if (nesting_ == 0) flush();
}

// The model makes none of these records, so there is nothing to write for them.
bool QDFmtWriter::visitSection(const Section&) {
    return settle();
}
bool QDFmtWriter::visitObjectEntry(const ObjectEntry&) {
    return settle();
}
bool QDFmtWriter::visitEmbeddedObject(const EmbeddedObject&) {
    return settle();
}
bool QDFmtWriter::visitObjectData(const ObjectData&) {
    return settle();
}
bool QDFmtWriter::visitString(const std::string&) {
    return settle();
}

bool QDFmtWriter::visitLink(const Link& link) {
    require32(streamBytes(link.linkUrl.size()), "link");
    RecordBuffer<kLinkBytes> r;
    r.u16(link.linkId).u8(link.linkKind).u8(link.reserved3).u32(link.reserved4).u16(link.reserved8);
    r.u32(static_cast<std::uint32_t>(streamBytes(link.linkUrl.size())));
    putBytes<decltype(r)::kBytes>(r.full());
    writeString(link.linkUrl);
    return settle();
}

bool QDFmtWriter::visitCellFormat(const CellFormat& format) {
    putBytes<sizeof format>(&format);
    return settle();
}

bool QDFmtWriter::visitCell(const TableCell& cell) {
    RecordBuffer<kCellBytes> r;
    r.u16(cell.first).u16(cell.last).u32(static_cast<std::uint32_t>(cell.x));
    r.u32(static_cast<std::uint32_t>(cell.width)).u16(cell.formatNumber).bytes(cell.reserved, 4);
    putBytes<decltype(r)::kBytes>(r.full());
    return settle();
}

bool QDFmtWriter::visitRow(const TableRow& row) {
    require16(row.cells.size(), "cells");
    RecordBuffer<kRowBytes> r;
    r.u16(row.field0)
        .u16(static_cast<std::uint16_t>(row.cells.size()))
        .u16(row.reserved4)
        .bytes(row.reserved6, 6);
    {
        Nested nested(*this);
        putBytes<decltype(r)::kBytes>(r.full());
        settle();
        for (const auto& cell : row.cells) visitCell(*cell);
    }
    return settle();
}

bool QDFmtWriter::visitStyle(const StyleDefBase& style) {
    require16(streamBytes(style.styleName().size()), "style name");
    // The fixed record goes out as it stands, including its stored size, which this visit does not
    // refresh; a document visit has done so in measure.
    writeBytes(&style.record(), sizeof(StyleRecord));
    writeString(style.styleName());
    return settle();
}

bool QDFmtWriter::visitParagraph(const Paragraph& paragraph) {
    put(paragraphRecord(paragraph));
    return settle();
}

bool QDFmtWriter::visitParaDef(const ParaDef& format) {
    putBytes<kParaDefMainBytes>(&format);
    return settle();
}

bool QDFmtWriter::visitCharRun(const CharRun& run) {
    put(runRecord(run));
    return settle();
}

bool QDFmtWriter::visitFontDef(const FontDef& font) {
    putBytes<sizeof(FontRecord)>(&font.fontRecord);
    return settle();
}

bool QDFmtWriter::visitTextBlock(const TextBlock& block) {
    const std::uint64_t size = blockSize(block);
    const bool styleParts = hasStyleParts(block);
    const std::size_t textBytes = block.blockText().size() * sizeof(char16_t);

    // A block visited on its own, not as part of a document, is told to a sized output like a document.
    SizedOutput* sized = nesting_ == 0 ? dynamic_cast<SizedOutput*>(stream_.rdbuf()) : nullptr;
    if (sized && !sized->reserve(kBlockLeadBytes + textBytes + kBlockSizeFieldBytes + size)) {
        stream_.setstate(std::ios::badbit);
        ok_ = false;
        return false;
    }
    {
        std::optional<InPlace> inPlace;
        if (sized) inPlace.emplace(*this, stream_.good() ? sized : nullptr);
        Nested nested(*this);
        RecordBuffer<kBlockLeadBytes> head;
        head.u16(static_cast<std::uint16_t>(block.textLength())).u16(kBlockMarker);
        putBytes<decltype(head)::kBytes>(head.full());
        // A long text is most of a block's bytes: it goes to the stream without a copy of its own.
        if (textBytes < kCollectedTextBytes) {
            writeBytes(block.blockText().data(), textBytes);
        } else {
            writeDirectly(block.blockText().data(), textBytes);
        }

        RecordBuffer<22> counts;
        counts.u32(static_cast<std::uint32_t>(size));
        counts.u16(static_cast<std::uint16_t>(block.runs().size()));
        counts.u16(static_cast<std::uint16_t>(block.fonts().size()));
        counts.u16(static_cast<std::uint16_t>(block.paragraphs().size()));
        counts.u16(static_cast<std::uint16_t>(block.paraFormats().size()));
        counts.u16(0);  // embedded objects: the model makes none
        counts.u16(static_cast<std::uint16_t>(block.rows().size()));
        counts.u16(static_cast<std::uint16_t>(block.cellFormats().size()));
        counts.u16(static_cast<std::uint16_t>(block.links().size()));
        counts.u16(static_cast<std::uint16_t>(kBlockFlags | (styleParts ? kStyleFlags : 0)));
        putBytes<decltype(counts)::kBytes>(counts.full());
        settle();

        visitTextBlockParts(*this, block, styleParts, [this](const BlockRecord& record) { put(record); });
        RecordBuffer<2> names;
        names.u16(static_cast<std::uint16_t>(block.fontNames().size()));
        putBytes<decltype(names)::kBytes>(names.full());
        for (const std::u16string& name : block.fontNames()) writeString(name);
    }
    return settle();
}

// Returns the exact number of bytes the document visit will write, which is what a sized output is
// asked to reserve. The fixed parts come to 14 + 8 + 2 = 24 bytes; a block with no text, records
// or document styles adds 4 + 4 + 40 = 48.
std::uint64_t QDFmtWriter::measure(FmtObject& document) {
    // Everything that the stream holds in 16 bits is checked before the first byte is written.
    require16(document.textBlocks().size(), "text blocks");
    std::uint64_t links = 0;
    std::uint64_t bytes = kHeaderBytes + kDocumentPartBytes + kEndMarkerBytes;
    for (const auto& block : document.textBlocks()) {
        bytes += kBlockLeadBytes + block->blockText().size() * sizeof(char16_t) + kBlockSizeFieldBytes +
                 blockSize(*block);
        links += block->links().size();
    }
    // Link ids are 16-bit and count from 1: more links would repeat an id.
    if (links > kMax16) throw FmtException("QDFmtWriter : too many links for unique ids");
    // Must come before documentSize, which adds up the stored sizes. This is also why the document
    // is not taken as const.
    for (const StyleDefPtr& style : document.styles()) style->recomputeSize();
    return bytes + documentSize(document);
}

bool QDFmtWriter::visitFmtObject(FmtObject& document) {
    const std::uint64_t bytes = measure(document);
    // Has to follow measure, which has just refreshed the style sizes that this sum reads.
    const std::uint64_t size = documentSize(document);
    auto* sized = dynamic_cast<SizedOutput*>(stream_.rdbuf());
    // An output that cannot reserve the whole size fails the stream before the first byte, so no
    // partial document is left in it. Streams with another kind of buffer skip this step.
    if (sized && !sized->reserve(bytes)) {
        stream_.setstate(std::ios::badbit);
        ok_ = false;
        return false;
    }

    {
        // The records need not be collected when the output's own memory takes them.
        InPlace inPlace(*this, sized != nullptr && stream_.good() ? sized : nullptr);
        Nested nested(*this);
        RecordBuffer<kHeaderBytes> header;
        header.u16(document.version()).u16(static_cast<std::uint16_t>(document.textBlocks().size()));
        header.u32(kHeaderWord).u16(0).u32(0);
        writeBytes(header.data(), header.size());
        settle();
        for (const auto& block : document.textBlocks()) visitTextBlock(*block);

        RecordBuffer<kDocumentPartBytes> part;
        // Covers the info record, title, path and styles; the eight bytes of this part itself and
        // the end marker are not included.
        part.u32(0).u32(static_cast<std::uint32_t>(size));
        writeBytes(part.data(), part.size());
        writeBytes(&document.docInfo().record, sizeof(DocInfoRecord));
        writeString(document.title());
        writeString(document.path());
        settle();
        for (const StyleDefPtr& style : document.styles()) visitStyle(*style);
        RecordBuffer<kEndMarkerBytes> marker;
        marker.u16(0);
        writeBytes(marker.data(), marker.size());
    }
    // In-place writing has ended and the depth is back to the caller's, so whatever was collected
    // goes to the stream now and the result reflects the whole document.
    return settle();
}

bool QDFmtWriter::visitParaDefExt(const ParaDef& format) {
    putBytes<kParaDefListBytes>(reinterpret_cast<const unsigned char*>(&format) + kParaDefMainBytes);
    return settle();
}

bool QDFmtWriter::visitFontDefExt(const FontDef& font) {
    putBytes<sizeof(FontRecordExt)>(&font.fontRecordExt);
    return settle();
}

// Writes one record on its own. A block visit writes the same records in bulk through
// paragraphStyleRecord, so both ways give the same bytes.
bool QDFmtWriter::visitParagraphStyle(const Paragraph& paragraph) {
    put(paragraphStyleRecord(paragraph));
    return settle();
}

bool QDFmtWriter::visitCharRunStyle(const CharRun& run) {
    put(runStyleRecord(run));
    return settle();
}
