#include "model/fmt_object.h"

#include <utility>

#include "model/fmt_exception.h"

FmtObject::FmtObject(std::uint16_t version) : version_(version) {
    DocInfoRecord& r = docInfo_.record;
    r.recordSize = sizeof(DocInfoRecord);
    r.field20 = 0x80000000;
    std::unique_ptr<NullStyleDef> base = createDefaultStyle(this);
    baseStyle_ = base.get();
    addStyle(std::move(base));
}

FmtObject::~FmtObject() {
    while (!textBlocks_.empty()) textBlocks_.pop_back();
    while (!docInfo_.styles.empty()) docInfo_.styles.pop_back();
}

void FmtObject::setTitle(std::u16string title) {
    docInfo_.title = std::move(title);
    // Stored in 16 bits; the writer refuses a title whose length does not fit.
    docInfo_.record.titleBytes = static_cast<std::uint16_t>(streamBytes(docInfo_.title.size()));
}

void FmtObject::setPath(std::u16string path) {
    docInfo_.path = std::move(path);
    docInfo_.record.pathBytes = static_cast<std::uint16_t>(streamBytes(docInfo_.path.size()));
}

void FmtObject::addStyle(StyleDefPtr style) {
    if (!style) return;
    docInfo_.styles.emplace_back();
    adopt(docInfo_.styles.back(), style.release());
}

void FmtObject::adoptStyle(StyleDefBase* style) {
    if (style == nullptr) return;
    // The slot is made first: should that fail, the style is still only its maker's.
    docInfo_.styles.emplace_back();
    adopt(docInfo_.styles.back(), style);
}

void FmtObject::adopt(StyleDefPtr& slot, StyleDefBase* style) {
    slot.reset(style);
    style->listed_ = true;
    docInfo_.record.styleCount = static_cast<std::uint16_t>(docInfo_.styles.size());
}

const std::vector<std::size_t>* FmtObject::positionsNamed(const std::u16string& name) const {
    const StyleList& list = docInfo_.styles;
    const std::uint64_t renames = listedStyleRenames();
    if (renames != renamesSeen_ || indexed_ > list.size()) {
        byName_.clear();
        indexed_ = 0;
        renamesSeen_ = renames;
    }
    // One entry at a time, so that an allocation failing half-way leaves a consistent index.
    for (; indexed_ < list.size(); ++indexed_) byName_[list[indexed_]->styleName()].push_back(indexed_);
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &it->second;
}

int FmtObject::findStyle(const StyleDefBase* style) const {
    if (style == nullptr) return -1;
    const std::vector<std::size_t>* positions = positionsNamed(style->styleName());
    if (positions == nullptr) return -1;
    for (const std::size_t i : *positions) {
        if (isSameStyle(*docInfo_.styles[i], *style)) return static_cast<int>(i);
    }
    return -1;
}

StyleDefBase* FmtObject::findStyleByName(const std::u16string& name) const {
    const std::vector<std::size_t>* positions = positionsNamed(name);
    return positions == nullptr ? nullptr : docInfo_.styles[positions->front()].get();
}

TextBlock* FmtObject::newTextBlock() {
    if (!textBlocks_.empty()) textBlocks_.back()->finish(true);
    auto block = std::make_unique<TextBlock>(*this, linkCounter_);
    TextBlock* result = block.get();
    add(std::move(block));
    return result;
}

void FmtObject::add(TextBlockPtr block) {
    if (!block) throw FmtException("FmtObject::add(TextBlockPtr) : Can't add null pointer");
    textBlocks_.push_back(std::move(block));
}

StyleList FmtObject::takeStyles() {
    StyleList taken = std::move(docInfo_.styles);
    docInfo_.styles.clear();
    docInfo_.record.styleCount = 0;
    baseStyle_ = nullptr;
    byName_.clear();
    indexed_ = 0;
    return taken;
}
