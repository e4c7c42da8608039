#include "model/fmt_object.h"

#include <atomic>
#include <utility>

#include "model/fmt_exception.h"

namespace {

std::uint64_t nextNameIndexStamp() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

FmtObject::FmtObject(std::uint16_t version) : version_(version), nameIndexStamp_(nextNameIndexStamp()) {
    DocInfoRecord& r = docInfo_.record;
    r.recordSize = sizeof(DocInfoRecord);
    r.field20 = 0x80000000;
    std::unique_ptr<NullStyleDef> base = createDefaultStyle(this);
    baseStyle_ = base.get();
    addStyle(std::move(base));
}

FmtObject::~FmtObject() {
    removeTextBlocks();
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
    adopt(style.get());
    // Released only after adopt returns: if adopt throws, the unique_ptr still owns the style.
    style.release();
}

void FmtObject::adoptStyle(StyleDefBase* style) {
    if (style == nullptr) return;
    adopt(style);
}

void FmtObject::adopt(StyleDefBase* style) {
    StyleList& list = docInfo_.styles;
    // A failed append can leave an empty position list under this name, which is why
    // findStyleByName tests for one.
    std::vector<std::size_t>& positions = styleNames_[style->styleName()];
    positions.push_back(list.size());
    try {
        list.emplace_back();
    } catch (...) {
        positions.pop_back();
        throw;
    }
    // Ownership passes here; nothing after this line can throw.
    list.back().reset(style);
    style->listedIn_ = this;
    style->listPosition_ = list.size() - 1;
    style->firstOfName_ = positions.size() == 1;
    docInfo_.record.styleCount = static_cast<std::uint16_t>(list.size());
}

int FmtObject::adoptAtEnd(StyleDefBase* style) {
    adopt(style);
    return static_cast<int>(docInfo_.styles.size() - 1);
}

int FmtObject::searchStyle(const StyleDefBase* style) const {
    if (style == nullptr) return -1;
    auto named = styleNames_.find(style->styleName());
    if (named == styleNames_.end()) return -1;
    // Positions ascend, so the first match is the lowest. With names A, B, A, a search for A
    // compares entries 0 and 2 only.
    for (std::size_t i : named->second) {
        if (isSameStyle(*docInfo_.styles[i], *style)) return static_cast<int>(i);
    }
    return -1;
}

StyleDefBase* FmtObject::findStyleByName(const std::u16string& name) const {
    auto named = styleNames_.find(name);
    if (named == styleNames_.end() || named->second.empty()) return nullptr;
    return docInfo_.styles[named->second.front()].get();
}

void FmtObject::indexStyleNames() {
    nameIndexStamp_ = nextNameIndexStamp();
    StyleNames index;
    const StyleList& list = docInfo_.styles;
    for (std::size_t i = 0; i < list.size(); ++i) index[list[i]->styleName()].push_back(i);
    styleNames_.swap(index);
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i]->listPosition_ = i;
        list[i]->firstOfName_ = styleNames_.find(list[i]->styleName())->second.front() == i;
    }
}

TextBlock* FmtObject::newTextBlock() {
    if (!textBlocks_.empty()) textBlocks_.back()->finish(true);
    auto block = std::make_unique<TextBlock>(*this, linkCounter_);
    if (!textBlocks_.empty()) block->takeSpareMemo(*textBlocks_.back());
    TextBlock* result = block.get();
    add(std::move(block));
    return result;
}

void FmtObject::add(TextBlockPtr block) {
    if (!block) throw FmtException("FmtObject::add(TextBlockPtr) : Can't add null pointer");
    textBlocks_.push_back(std::move(block));
}

void FmtObject::removeTextBlocks() {
    while (!textBlocks_.empty()) textBlocks_.pop_back();
}

StyleList FmtObject::takeStyles() {
    StyleList taken = std::move(docInfo_.styles);
    docInfo_.styles.clear();
    styleNames_.clear();
    nameIndexStamp_ = nextNameIndexStamp();
    for (const StyleDefPtr& style : taken) style->listedIn_ = nullptr;
    docInfo_.record.styleCount = 0;
    baseStyle_ = nullptr;
    return taken;
}
