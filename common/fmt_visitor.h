// The visitor over a formatted-text document and its records. The stream writer implements it; the
// frame and the table measurement each let one visit a whole document. Every visit returns true while
// the visitor's output is still good.
#pragma once

#include <string>

#include "common/noncopyable.h"

class FmtObject;
class TextBlock;
class StyleDefBase;
class Paragraph;
class CharRun;
class FontDef;
struct ParaDef;
struct CellFormat;
class TableCell;
class TableRow;
class Link;
// Record kinds the model never makes: a document holds no sections and a block no embedded objects.
struct Section;
struct ObjectEntry;
struct EmbeddedObject;
struct ObjectData;

class FmtVisitor : public noncopyable {
  public:
    virtual ~FmtVisitor() = default;

    virtual bool good() const = 0;
    virtual bool visitSection(const Section& section) = 0;
    virtual bool visitObjectEntry(const ObjectEntry& entry) = 0;
    virtual bool visitEmbeddedObject(const EmbeddedObject& object) = 0;
    virtual bool visitLink(const Link& link) = 0;
    virtual bool visitObjectData(const ObjectData& data) = 0;
    virtual bool visitCellFormat(const CellFormat& format) = 0;
    virtual bool visitCell(const TableCell& cell) = 0;
    virtual bool visitRow(const TableRow& row) = 0;
    virtual bool visitStyle(const StyleDefBase& style) = 0;
    virtual bool visitParagraph(const Paragraph& paragraph) = 0;
    virtual bool visitParaDef(const ParaDef& format) = 0;
    virtual bool visitCharRun(const CharRun& run) = 0;
    virtual bool visitFontDef(const FontDef& font) = 0;
    virtual bool visitTextBlock(const TextBlock& block) = 0;
    virtual bool visitFmtObject(FmtObject& document) = 0;
    virtual bool visitString(const std::string& text) = 0;
    virtual bool visitParaDefExt(const ParaDef& format) = 0;
    virtual bool visitFontDefExt(const FontDef& font) = 0;
    virtual bool visitParagraphStyle(const Paragraph& paragraph) = 0;
    virtual bool visitCharRunStyle(const CharRun& run) = 0;

  protected:
    FmtVisitor() = default;
};
