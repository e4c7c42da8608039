// A character style (type 2): it formats runs and carries no paragraph format of its own.
#pragma once

#include "model/style_def_base.h"

// Fills in the derivation and registration steps of StyleDefBase for a style whose only format is
// a font. The derive methods return a new style that refers back to this one as parent, and they
// leave registering it to a separate call.
class CharStyleDef : public StyleDefBase {
  public:
    CharStyleDef(FmtObject* owner, std::u16string name, const FontDef* fontDef, StyleDefBase* parent);

    StyleDefPtr deriveStyle(const std::u16string& name) override;
    StyleDefPtr deriveStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                const FontDef* fontDef) override;
    StyleDefPtr deriveParaStyle(const std::u16string& name) override;
    StyleDefPtr deriveParaStyleWith(const std::u16string& name, const ParaDef* paraDef,
                                    const FontDef* fontDef) override;
    StyleDefPtr deriveCharStyle(const std::u16string& name) override;
    ParaDefPtr getParaDef() const override;
    void registerIn(FmtObject& document) override;
    std::uint16_t registerNumberIn(FmtObject& document) override;
    // Null tells the caller there is no paragraph format; the font is registered all the same.
    const ParaDef* registerFormatsIn(TextBlock& block) override;
    void adoptParent(StyleDefBase* parent) override;
};
