// The documents that cells are measured with, kept from one cell to the next instead of made for each:
// a cell's document differs from the last one in its text block, and in its styles only when the
// importing document's style list has changed in between.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/doc_info.h"
#include "model/style_record.h"

class FmtObject;
class QdCssFormatter;

class CellDocuments {
  public:
    CellDocuments();
    CellDocuments(const CellDocuments&) = delete;
    CellDocuments& operator=(const CellDocuments&) = delete;
    ~CellDocuments();

    // A document equal to the reader's extractRange (from, to), valid until the next call.
    FmtObject& extract(const QdCssFormatter& reader, std::uint16_t from, std::uint16_t to);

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

    // Whether range_'s list still copies `styles`, style by style.
    bool stillCopies(const StyleList& styles);
    void copyStyles(const StyleList& styles);

    // An empty range's document: the base style only, and no text block.
    std::unique_ptr<FmtObject> empty_;
    // Any other range's: a copy of the document's style list and the range's text block.
    std::unique_ptr<FmtObject> range_;
    std::vector<CopiedStyle> copied_;
};
