// The writer of the document stream: a visitor that serialises a document, packed and little-endian,
// into an output byte stream (opened in binary mode). It writes every record even when the stream
// fails and keeps the stream's state, which `good` reports. A document whose counts or lengths do not
// fit the stream's 16-bit fields raises FmtException before anything of it is written. A stream over a
// SizedOutput is told the document's length first (a text block's, for a block visited on its own); when
// that output has no room, the visit writes nothing, otherwise the visit puts the bytes straight into its
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "common/fmt_visitor.h"

class SizedOutput;

class QDFmtWriter : public FmtVisitor {
  public:
    explicit QDFmtWriter(std::ostream& stream) : stream_(stream) {}
    // Hands the stream what a visit that failed half-way left unwritten.
    ~QDFmtWriter() override;

    bool good() const final { return ok_; }
    bool visitSection(const Section& section) final;
    bool visitObjectEntry(const ObjectEntry& entry) final;
    bool visitEmbeddedObject(const EmbeddedObject& object) final;
    bool visitLink(const Link& link) final;
    bool visitObjectData(const ObjectData& data) final;
    bool visitCellFormat(const CellFormat& format) final;
    bool visitCell(const TableCell& cell) final;
    bool visitRow(const TableRow& row) final;
    bool visitStyle(const StyleDefBase& style) final;
    bool visitParagraph(const Paragraph& paragraph) final;
    bool visitParaDef(const ParaDef& format) final;
    bool visitCharRun(const CharRun& run) final;
    bool visitFontDef(const FontDef& font) final;
    bool visitTextBlock(const TextBlock& block) final;
    // The one visit left open: the frame calls it once per document, and wrappers that watch a
    // whole import hook in here. Every visit the writer makes of its own records is final.
    bool visitFmtObject(FmtObject& document) override;
    bool visitString(const std::string& text) final;
    bool visitParaDefExt(const ParaDef& format) final;
    bool visitFontDefExt(const FontDef& font) final;
    bool visitParagraphStyle(const Paragraph& paragraph) final;
    bool visitCharRunStyle(const CharRun& run) final;

    // A stream begins with a header of kHeaderBytes that holds its number of text blocks (16 bits) at
    // kBlockCountAt; the blocks follow it, and the document part with the styles follows them.
    static constexpr std::size_t kHeaderBytes = 14;
    static constexpr std::size_t kBlockCountAt = 2;

    // The exact number of bytes visitFmtObject writes for `document`, after the same checks (it raises
    // FmtException likewise). Brings the styles' sizes up to date, as the visit does.
    static std::uint64_t measure(FmtObject& document);

    // Every unit of the string, then one NUL unit when at least one unit was written.
    void writeString(const std::u16string& text);

  private:
    class Nested;
    class InPlace;

    void writeBytes(const void* bytes, std::size_t count);
    // Passes the collected records on, then the bytes, without collecting them.
    void writeDirectly(const void* bytes, std::size_t count);
    // Room for `count` bytes (less than a piece) at the end of the collected records.
    char* room(std::size_t count);
    // room when the collected records must go first or there is no memory for them yet.
    char* roomAfterFlush(std::size_t count);
    // Room for `count` bytes straight in the sized output while a document visit writes there, or none.
    char* inPlace(std::size_t count);
    std::size_t unusedWindow() const { return static_cast<std::size_t>(windowEnd_ - window_); }
    template <class Record>
    void put(const Record& record);
    // writeBytes of a size known when compiling, for the small fixed records.
    template <std::size_t N>
    void putBytes(const void* bytes);
    // Passes the collected records on, unless a visit that writes nested records is still at work.
    bool settle();
    void flush();

    std::ostream& stream_;
    bool ok_ = true;
    // Most records are a few bytes long and a stream write costs the same for few or many: the records
    // of a visit and its nested visits reach the stream together.
    std::unique_ptr<char[]> pending_;
    std::size_t pendingBytes_ = 0;
    int nesting_ = 0;
    // The sized output that a document visit fills in place; then nothing is collected. The visit
    // takes the whole put area at once and fills it from `window_` on: each record costs a bounds check,
    // and what is left at the visit's end is given back.
    SizedOutput* inPlace_ = nullptr;
    char* window_ = nullptr;
    char* windowEnd_ = nullptr;
};
