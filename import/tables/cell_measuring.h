// What cells are measured with, kept from one cell to the next instead of made for each: the documents
// their characters are copied into, their text block, and the stream those are written by. A cell's
// document differs from the last one in its text block's content, and in its styles only when the
// importing document's style list has changed in between; so the bytes before and after the block are
// written when the styles are copied, and for each cell only its block is. An empty range's document
// never changes: its stream is written once.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "model/doc_info.h"
#include "model/style_record.h"
#include "qdplatform/windows.h"

class FmtObject;
class QDFmtWriter;
class QdCssFormatter;
class TextBlock;

class CellMeasuring {
  public:
    CellMeasuring();
    CellMeasuring(const CellMeasuring&) = delete;
    CellMeasuring& operator=(const CellMeasuring&) = delete;
    ~CellMeasuring();

    // The stream of the reader's extractRange (from, to) in a new movable, zeroed block exactly as long,
    // which the caller owns; none when the block cannot be made or locked.
    HGLOBAL stream(const QdCssFormatter& reader, std::uint16_t from, std::uint16_t to);

  private:
    // A style of the document as range_'s list last copied it.
    struct CopiedStyle {
        // The stamp its record had when it was last seen equal to the copy: while the stamp stays, so do
        // the record and the name. Stamps are never reused, but reading a record through a pointer that
        // may write takes a new one, so a new stamp is only a reason to compare.
        std::uint64_t stamp = 0;
        StyleRecord record{};
        std::u16string name;
    };

    // Fills range_'s block with the range, copying the styles first when they have changed.
    void extract(const QdCssFormatter& reader, std::uint16_t from, std::uint16_t to);
    // What the visit of a writer appends to `bytes`, or puts into `output`; false when the writing failed.
    template <class Visit>
    bool writeInto(std::string& bytes, Visit visit);
    template <class Visit>
    bool writeInto(std::streambuf& output, Visit visit);
    // A new block as stream makes it, holding the bytes.
    static HGLOBAL blockOf(std::string_view bytes);

    // Whether range_'s list still copies `styles`, style by style.
    bool stillCopies(const StyleList& styles);
    // Copies the list and writes the parts of range_'s stream around its block.
    void copyStyles(const StyleList& styles);

    // The stream of an empty range's document (the base style only, and no text block), once written.
    std::string emptyStream_;
    // Any other range's: a copy of the document's style list and the range's text block, which is
    // emptied for the next range rather than made again.
    std::unique_ptr<FmtObject> range_;
    TextBlock* block_ = nullptr;
    std::vector<CopiedStyle> copied_;
    // range_'s stream before its block (the header of a document of one block) and after it (the
    // document part); both empty until written for the styles copied.
    std::string head_;
    std::string tail_;
    // The stream that writes is not made for each writing, since making one sets up its locale, which
    // costs more than writing a cell.
    std::ostream stream_{nullptr};
    // Nor is the writer, whose buffer for the records is larger than a cell's stream.
    std::unique_ptr<QDFmtWriter> writer_;
};
