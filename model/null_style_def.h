// The document's base style "[Default]": a paragraph style whose children mark no character attribute
// as present, plus the building of a base style and the rebuilding of a style list.
#pragma once

#include <memory>
#include <vector>

#include "model/doc_info.h"
#include "model/para_style_def.h"

class NullStyleDef : public ParaStyleDef {
  public:
    StyleDefPtr deriveStyle(const std::u16string& name) override;
    StyleDefPtr deriveStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                const FontDef* fontDef) override;
    StyleDefPtr deriveParaStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                    const FontDef* fontDef) override;

  private:
    friend std::unique_ptr<NullStyleDef> createDefaultStyle(FmtObject* owner);
    friend void rebuildStyleDefs(FmtObject& document, const StyleList& source);
    NullStyleDef(FmtObject* owner, std::u16string name, const ParaDef* paraDef, const FontDef* fontDef);
};

// The base style "[Default]" (Arial 12, default tab stops), in no list yet.
std::unique_ptr<NullStyleDef> createDefaultStyle(FmtObject* owner);

// Replaces the document's style list by copies of the styles of `source` (which begins with its base
// style): a new base style, then a paragraph or character style per further entry, each a child of the
// new base style; entries of other types are skipped.
void rebuildStyleDefs(FmtObject& document, const StyleList& source);
