// Small documents for the model tests: a document with a paragraph style and a block.
#pragma once

#include <memory>
#include <string>

#include "model/char_style_def.h"
#include "model/fmt_object.h"

// Enters a style derived from `parent` as a paragraph (or character) style and returns it.
inline StyleDefBase* addParaStyle(FmtObject& d, const std::u16string& name, StyleDefBase* parent = nullptr) {
    StyleDefPtr s = (parent != nullptr ? parent : d.baseStyle())->deriveParaStyle(name);
    StyleDefBase* listed = s.get();
    d.addStyle(std::move(s));
    return listed;
}

inline StyleDefBase* addCharStyle(FmtObject& d, const std::u16string& name, StyleDefBase* parent = nullptr) {
    StyleDefPtr s = (parent != nullptr ? parent : d.baseStyle())->deriveCharStyle(name);
    StyleDefBase* listed = s.get();
    d.addStyle(std::move(s));
    return listed;
}

// A character style that makes its text bold, and marks the weight as its own.
inline StyleDefBase* addBoldCharStyle(FmtObject& d, const std::u16string& name) {
    StyleDefBase* s = addCharStyle(d, name);
    s->record().fontRecord.lfWeight = 700;
    s->record().charPresence |= CharPresence::kWeight;
    return s;
}

struct BlockFixture {
    FmtObject document{kFmtVersion};
    StyleDefBase* para = addParaStyle(document, u"p");
    TextBlock* block = document.newTextBlock();
};
