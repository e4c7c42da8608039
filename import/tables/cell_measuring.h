// What cells are measured with, kept from one cell to the next instead of made for each: the documents
// their characters are copied into, their text block, and the stream those are written by. A cell's
// document differs from the last one in its text block's content, and in its styles only when the
// importing document's style list has changed in between. An empty range's document never changes,
// and its stream is written once and copied for every empty range after.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model/doc_info.h"
#include "model/style_record.h"
#include "qdplatform/windows.h"

class FmtObject;
class QdCssFormatter;
class TextBlock;

class CellMeasuring {
  public:
    CellMeasuring();
    CellMeasuring(const CellMeasuring&) = delete;
    CellMeasuring& operator=(const CellMeasuring&) = delete;
    ~CellMeasuring();

    // A document equal to the reader's extractRange (from, to), valid until the next call.
    FmtObject& extract(const QdCssFormatter& reader, std::uint16_t from, std::uint16_t to);
    // The document's stream in a new movable, zeroed block exactly as long, which the caller owns; none
    // when the block cannot be made or locked.
    HGLOBAL write(FmtObject& document);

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

    HGLOBAL writeStream(FmtObject& document);
    // A new block as write makes it, holding a stream written before.
    static HGLOBAL copyOf(const std::string& stream);
    // The stream a block holds, unless the block does not lock.
    static void keep(HGLOBAL block, std::string& stream);

    // Whether range_'s list still copies `styles`, style by style.
    bool stillCopies(const StyleList& styles);
    void copyStyles(const StyleList& styles);

    // An empty range's document: the base style only, and no text block; and its stream, once written.
    std::unique_ptr<FmtObject> empty_;
    std::string emptyStream_;
    // Any other range's: a copy of the document's style list and the range's text block, which is
    // emptied for the next range rather than made again.
    std::unique_ptr<FmtObject> range_;
    TextBlock* block_ = nullptr;
    std::vector<CopiedStyle> copied_;
    // Each block's output is new; the stream that writes into it is not, since making one sets up its
    // locale, which costs more than writing a cell.
    std::ostream stream_{nullptr};
};
