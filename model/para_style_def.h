// A paragraph style (type 1): derived styles start from its whole record.
#pragma once

#include "model/style_def_base.h"

class ParaStyleDef : public StyleDefBase {
  public:
    ParaStyleDef(FmtObject* owner, std::u16string name, const ParaDef* paraDef, const FontDef* fontDef,
                 StyleDefBase* parent, StyleDefBase* next);
    // A copy of any style's record, name, parent, next and owner, as a paragraph style.
    explicit ParaStyleDef(const StyleDefBase& source);

    StyleDefPtr deriveStyle(const std::u16string& name) override;
    StyleDefPtr deriveStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                const FontDef* fontDef) override;
    StyleDefPtr deriveParaStyle(const std::u16string& name) override;
    StyleDefPtr deriveParaStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                    const FontDef* fontDef) override;
    StyleDefPtr deriveCharStyle(const std::u16string& name) override;
    void setParaDef(const ParaDef* paraDef) override;
    ParaDefPtr getParaDef() const override;
    void registerIn(FmtObject& document) override;
    std::uint16_t registerNumberIn(FmtObject& document) override;
    const ParaDef* registerFormatsIn(TextBlock& block) override;
    void adoptParent(StyleDefBase* parent) override;

  protected:
    // Base construction with type 1 only, for the base style.
    ParaStyleDef(FmtObject* owner, std::u16string name);
    // A copy of this style named `name`, with this style as its parent when it has an owner.
    std::unique_ptr<ParaStyleDef> childCopy(const std::u16string& name);
};
