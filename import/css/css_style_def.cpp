/*
 * Makes a CSS rule a mere carrier of formats among the style definitions: the derive methods
 * return null, and registering it or giving it a parent has no effect. Its paragraph format goes
 * in through setParaDef and comes out as a copy through getParaDef.
 */
#include "import/css/css_style_def.h"

#include <cstring>

CCSSStyleDef::CCSSStyleDef(FmtObject* owner, std::u16string name)
    : StyleDefBase(owner, kParagraphStyle, std::move(name), nullptr, nullptr) {}

StyleDefPtr CCSSStyleDef::deriveStyle(const std::u16string&) {
    return nullptr;
}

StyleDefPtr CCSSStyleDef::deriveStyleWith(const std::u16string&, const ParaDef*, const FontDef*) {
    return nullptr;
}

StyleDefPtr CCSSStyleDef::deriveParaStyle(const std::u16string&) {
    return nullptr;
}

StyleDefPtr CCSSStyleDef::deriveParaStyleWith(const std::u16string&, const ParaDef*, const FontDef*) {
    return nullptr;
}

StyleDefPtr CCSSStyleDef::deriveCharStyle(const std::u16string&) {
    return nullptr;
}

// Null leaves the format as it was. The record's presence bits are not touched, so they do not
// follow what is copied in.
void CCSSStyleDef::setParaDef(const ParaDef* paraDef) {
    if (paraDef != nullptr) std::memcpy(&record().paraDef, paraDef, sizeof(ParaDef));
}

// The caller gets a copy of its own, so changing it does not reach the rule. Its tab stops are the
// defaults, whatever the record holds.
ParaDefPtr CCSSStyleDef::getParaDef() const {
    auto paraDef = std::make_shared<ParaDef>(record().paraDef);
    std::memcpy(paraDef->tabStops, defaultTabStops, sizeof(paraDef->tabStops));
    return paraDef;
}

void CCSSStyleDef::registerIn(FmtObject&) {}

const ParaDef* CCSSStyleDef::registerFormatsIn(TextBlock&) {
    return nullptr;
}

void CCSSStyleDef::adoptParent(StyleDefBase*) {}
