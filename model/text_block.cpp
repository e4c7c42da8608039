#include "model/text_block.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include "model/fmt_exception.h"
#include "model/fmt_object.h"
#include "model/style_def_base.h"

namespace {

static_assert(ContentIndex<1>::kNone == static_cast<std::size_t>(-1), "one value for no position");

template <std::size_t N>
void putBytes(ByteKey<N>& key, std::size_t at, const void* bytes, std::size_t count) {
    // Unchecked: at + count must not exceed N.
    std::memcpy(key.data() + at, bytes, count);
}

// The font's extension is not part of the key, so fonts that differ only there share one entry,
// and the first one entered is kept.
ByteKey<sizeof(FontRecord) + 8> fontKey(const FontRecord& record, std::uint32_t colour,
                                        std::uint32_t background) {
    // Left uninitialised because the three parts below fill it completely; a longer key needs a
    // further part, or comparisons would read undefined bytes.
    ByteKey<sizeof(FontRecord) + 8> key;
    putBytes(key, 0, &record, sizeof(FontRecord));
    putBytes(key, sizeof(FontRecord), &colour, 4);
    putBytes(key, sizeof(FontRecord) + 4, &background, 4);
    return key;
}

ByteKey<sizeof(FontRecord) + 8> fontKey(const FontDef& font) {
    return fontKey(font.fontRecord, font.colour, font.background);
}

// Formats compare without their tab stops and the byte at 75.
ByteKey<sizeof(ParaDef)> paraKey(const ParaDef& format) {
    ByteKey<sizeof(ParaDef)> key;
    putBytes(key, 0, &format, sizeof format);
    std::memset(key.data() + offsetof(ParaDef, tabStops), 0, sizeof format.tabStops);
    key[offsetof(ParaDef, field75)] = 0;
    return key;
}

// Every byte of the format takes part, so two formats match only if the bytes nobody set agree
// too.
ByteKey<sizeof(CellFormat)> cellKey(const CellFormat& format) {
    ByteKey<sizeof(CellFormat)> key{};
    putBytes(key, 0, &format, sizeof format);
    return key;
}

// Parts start at byte 10 of the record, behind its size, type and parent number, so a part can
// hold at most 274 - 10 = 264 bytes.
constexpr std::size_t kPartAt = offsetof(StyleRecord, fontRecord);

// The bytes of a style record from its font record on that a remembered part was copied from.
template <std::size_t N>
bool samePart(const StyleRecord& record, const std::array<unsigned char, N>& part) {
    return std::memcmp(reinterpret_cast<const unsigned char*>(&record) + kPartAt, part.data(), N) == 0;
}

template <std::size_t N>
void copyPart(std::array<unsigned char, N>& part, const StyleRecord& record) {
    std::memcpy(part.data(), reinterpret_cast<const unsigned char*>(&record) + kPartAt, N);
}

template <std::size_t N>
int lookup(const ContentIndex<N>& index, const ByteKey<N>& key) {
    const std::size_t at = index.find(key);
    return at == ContentIndex<N>::kNone ? -1 : static_cast<int>(at);
}

// An entry with the value, in the memory of a spare one when there is one.
template <class T>
std::unique_ptr<T> reuse(std::vector<std::unique_ptr<T>>& spare, const T& value) {
    if (spare.empty()) return std::make_unique<T>(value);
    std::unique_ptr<T> entry = std::move(spare.back());
    spare.pop_back();
    *entry = value;
    return entry;
}

// Moves the entries to the spare ones, as far as the spare list has room already: clearing allocates
// nothing.
template <class T>
void putAside(std::vector<std::unique_ptr<T>>& entries, std::vector<std::unique_ptr<T>>& spare) {
    if (spare.empty()) {
        entries.swap(spare);
        return;
    }
    for (std::unique_ptr<T>& entry : entries) {
        if (spare.size() == spare.capacity()) break;
        spare.push_back(std::move(entry));
    }
    entries.clear();
}

}  // namespace

TextBlock::TextBlock(FmtObject& owner, std::uint16_t& linkCounter)
    : owner_(&owner), linkCounter_(linkCounter), fontNames_{u"Arial"} {}

TextBlock::~TextBlock() {
    paragraphPool_.close();
}

void TextBlock::clear() {
    // Every member but the owner, the link counter, the paragraph pool (which gets its slots back) and the
    // spare entries (which get the entries).
    inTable = false;
    limitOn = true;
    activeLink = nullptr;
    activeParagraph_ = nullptr;
    activeRun_ = nullptr;
    paragraphs_.clear();
    runs_.clear();
    putAside(fonts_, spareFonts_);
    putAside(paraFormats_, spareFormats_);
    cellFormats_.clear();
    rows_.clear();
    links_.clear();
    fontNames_.assign(1, u"Arial");
    blockRecord_ = {};
    blockText_.clear();
    textLength_ = 0;
    finished_ = false;
    runStyle_ = nullptr;
    activeFont_.reset();
    forgetMemo();
    fontIndex_.clear();
    paraIndex_.clear();
    cellIndex_.clear();
    // The last keys are only read while a position goes with them.
    lastFont_ = kNone;
    lastPara_ = kNone;
    keptFormat_ = nullptr;
    keptFormatAt_ = 0;
}

void TextBlock::renewMemo() {
    // Not zeroed as a whole: each member has its own initializer but the parts of an entry, which are
    // only read once written.
    if (!spareMemo_) {
        memo_ = std::make_unique_for_overwrite<AppendMemo>();
        return;
    }
    memo_ = std::move(spareMemo_);
    std::destroy_at(memo_.get());
    ::new (static_cast<void*>(memo_.get())) AppendMemo;
}

void TextBlock::throwOverflow() {
    throw TextOverflowException();
}

[[gnu::always_inline]] inline bool TextBlock::runContinues() const {
    if (activeRun_ == nullptr) return false;
    // A change of the active link starts a new run, so no run mixes linked and unlinked text.
    const CharRun& run = *activeRun_;
    const std::uint16_t linkId = activeLink != nullptr ? activeLink->linkId : 0;
    const std::uint8_t kind = activeLink != nullptr ? activeLink->linkKind : 0;
    return run.linkId == linkId && run.inLink == kind;
}

// Inline, as is findStyledFonts: both serve every styled append that starts a run, and an exported
// function that is not inline is always called, since loading may replace it.
inline void TextBlock::startRun(std::uint16_t fontNumber, std::uint32_t colour, std::uint32_t background,
                                std::uint16_t charStyleNumber, std::size_t units) {
    if (activeRun_ != nullptr) activeRun_->closed = true;
    CharRun& run = runs_.emplace_back(
        *this, fontNumber, static_cast<std::uint16_t>(textLength_ + 1), static_cast<std::uint16_t>(units),
        colour, activeLink != nullptr ? activeLink->linkId : std::uint16_t{0},
        activeLink != nullptr ? activeLink->linkKind : std::uint8_t{0}, background, charStyleNumber);
    activeRun_ = &run;
}

[[gnu::always_inline]] inline void TextBlock::appendText(std::u16string_view text) {
    // An empty text (an empty element's) changes neither the text nor any range.
    if (text.empty()) return;
    // Blocks mostly fill up to their limit: room for all of it at once instead of a copy per doubling.
    if (blockText_.empty()) blockText_.reserve(kBlockLimit + 2);
    // The line feed that closes a paragraph is most appends of one unit.
    if (text.size() == 1) {
        blockText_.push_back(text.front());
    } else {
        blockText_.append(text);
    }
    if (activeParagraph_ != nullptr && !activeParagraph_->closed) {
        activeParagraph_->last = static_cast<std::uint16_t>(activeParagraph_->last + text.size());
    }
    textLength_ += static_cast<std::uint32_t>(text.size());
}

inline std::size_t TextBlock::findStyledFonts(const StyleDefBase& charStyle,
                                              const StyleDefBase& paraStyle) const {
    if (!memo_) return kNone;
    auto matches = [&](StyledFonts& known) {
        if (known.charStyle != &charStyle || known.paraStyle != &paraStyle) return false;
        // Records not written to since they were last seen are as they were then.
        if (known.charStamp == charStyle.recordStamp() && known.paraStamp == paraStyle.recordStamp()) {
            return true;
        }
        // Text mostly takes its paragraph's own style, which needs one comparison.
        const bool same = charStyle.record().charPresence == known.charPresence &&
                          samePart(paraStyle.record(), known.paraPart) &&
                          (&charStyle == &paraStyle || samePart(charStyle.record(), known.charPart));
        if (same) {
            known.charStamp = charStyle.recordStamp();
            known.paraStamp = paraStyle.recordStamp();
        }
        return same;
    };
    const std::size_t set = styledFontsSet(charStyle, paraStyle);
    for (std::size_t way = 0; way < kStyledFontsWays; ++way) {
        const std::size_t entry = set * kStyledFontsWays + way;
        if (matches(memo_->styledFonts[entry])) {
            memo_->lastWay[set] = static_cast<std::uint8_t>(way);
            return entry;
        }
    }
    return kNone;
}

std::size_t TextBlock::styledFontsSet(const StyleDefBase& charStyle, const StyleDefBase& paraStyle) {
    // Both addresses mixed into the high bits, which pick the set.
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
    constexpr int kSetBits = std::countr_zero(kStyledFontsSets);
    static_assert(std::has_single_bit(kStyledFontsSets));
    const std::uint64_t mixed =
        (reinterpret_cast<std::uintptr_t>(&charStyle) * kMix) ^ reinterpret_cast<std::uintptr_t>(&paraStyle);
    return static_cast<std::size_t>((mixed * kMix) >> (64 - kSetBits));
}

inline bool TextBlock::continuesStyledRun(const StyleDefBase& charStyle,
                                          const StyleDefBase& paraStyle) const {
    if (!memo_ || memo_->activeStyledFonts == kNone) return false;
    const StyledFonts& known = memo_->styledFonts[memo_->activeStyledFonts];
    return known.charStyle == &charStyle && known.paraStyle == &paraStyle &&
           known.charStamp == charStyle.recordStamp() && known.paraStamp == paraStyle.recordStamp() &&
           runContinues();
}

std::size_t TextBlock::rememberStyledFonts(const StyleDefBase& charStyle, const StyleDefBase& paraStyle,
                                           std::size_t charFont, std::size_t mergedFont) {
    AppendMemo& kept = memo();
    // The entry of the set not found or made last gives way.
    const std::size_t set = styledFontsSet(charStyle, paraStyle);
    const auto way = static_cast<std::uint8_t>((kept.lastWay[set] + 1) % kStyledFontsWays);
    kept.lastWay[set] = way;
    const std::size_t entry = set * kStyledFontsWays + way;
    StyledFonts& known = kept.styledFonts[entry];
    known.charStyle = &charStyle;
    known.paraStyle = &paraStyle;
    copyPart(known.charPart, charStyle.record());
    copyPart(known.paraPart, paraStyle.record());
    known.charPresence = charStyle.record().charPresence;
    known.charStamp = charStyle.recordStamp();
    known.paraStamp = paraStyle.recordStamp();
    known.charFont = charFont;
    known.mergedFont = mergedFont;
    known.merged = *activeFont_;
    kept.activeStyledFonts = entry;
    return entry;
}

void TextBlock::append(std::u16string_view text, StyleDefBase* charStyle) {
    if (finished_) return;
    // Text takes its base font from the active paragraph's style. Without one (an inserted paragraph,
    // or none at all) a styled append starts from its own style's font, and unstyled text is refused.
    StyleDefBase* paraStyle = paraStyleFor(charStyle);
    if (paraStyle == nullptr) throw FmtException("TextBlock::append : no paragraph style for unstyled text");
    // Text mostly goes on in the run of the append before it, with the same styles on records as they
    // were: the run grows and nothing else changes, as the general path would find too.
    if (continuesRunOf(charStyle, *paraStyle)) {
        checkLimit(text.size());
        extendRun(text);
        return;
    }
    appendWithStyles(text, charStyle, paraStyle);
}

[[gnu::always_inline]] inline bool TextBlock::continuesRunOf(const StyleDefBase* charStyle,
                                                             const StyleDefBase& paraStyle) const {
    return charStyle != nullptr && charStyle == runStyle_ && continuesStyledRun(*charStyle, paraStyle);
}

bool TextBlock::appendsNothing(StyleDefBase* charStyle) const {
    // As append decides it: a finished block takes nothing, and a continuing run grows by none.
    if (finished_) return true;
    return charStyle != nullptr && !pastLimit(0) && continuesRunOf(charStyle, *paraStyleFor(charStyle));
}

[[gnu::always_inline]] inline void TextBlock::extendRun(std::u16string_view text) {
    CharRun& run = *activeRun_;
    if (!run.closed) run.runLength = static_cast<std::uint16_t>(run.runLength + text.size());
    appendText(text);
}

void TextBlock::appendWithStyles(std::u16string_view text, StyleDefBase* charStyle, StyleDefBase* paraStyle) {
    const std::size_t n = text.size();
    if (charStyle != nullptr) {
        // Made before anything changes, so that failing to make it leaves the block as it was.
        AppendMemo& kept = memo();
        // Appends mostly repeat the styles of a recent one: then their fonts are in already.
        std::size_t entry = findStyledFonts(*charStyle, *paraStyle);
        if (entry == kNone) {
            const StyleRecord& own = std::as_const(*charStyle).record();
            const std::size_t charFont =
                enterFont(own.fontRecord, own.fontRecordExt, own.colour, own.background);
            checkLimit(n);
            kept.activeStyledFonts = kNone;
            activeFont_ = paraStyle->recordFont();
            charStyle->applyCharAttributes(*activeFont_);
            const std::size_t mergedFont = enterFont(activeFont_->fontRecord, activeFont_->fontRecordExt,
                                                     activeFont_->colour, activeFont_->background);
            entry = rememberStyledFonts(*charStyle, *paraStyle, charFont, mergedFont);
        } else {
            checkLimit(n);
            if (entry != kept.activeStyledFonts) {
                activeFont_ = kept.styledFonts[entry].merged;
                kept.activeStyledFonts = entry;
            }
        }
        if (runStyle_ != nullptr && runContinues() &&
            (charStyle == runStyle_ || isSameStyle(*charStyle, *runStyle_))) {
            CharRun& run = *activeRun_;
            if (!run.closed) run.runLength = static_cast<std::uint16_t>(run.runLength + n);
        } else {
            runStyle_ = charStyle;
            const std::uint16_t number = charStyle->registerNumberIn(*owner_);
            const StyleRecord& own = std::as_const(*charStyle).record();
            const bool ownFace = (own.charPresence & CharPresence::kFaceName) != 0;
            const StyledFonts& fonts = kept.styledFonts[entry];
            const std::size_t position = ownFace ? fonts.charFont : fonts.mergedFont;
            startRun(static_cast<std::uint16_t>(position + 1), own.colour, own.background, number, n);
        }
    } else {
        checkLimit(n);
        const FontDef paraFont = paraStyle->recordFont();
        if (activeFont_ && runContinues() && sameFont(paraFont, *activeFont_)) {
            CharRun& run = *activeRun_;
            if (!run.closed) run.runLength = static_cast<std::uint16_t>(run.runLength + n);
        } else {
            activeFont_ = paraFont;
            if (memo_) memo_->activeStyledFonts = kNone;
            runStyle_ = nullptr;
            const int position = fontIndex(&*activeFont_);
            startRun(static_cast<std::uint16_t>(position + 1), kNoColour, kNoBackground, 0, n);
        }
    }
    appendText(text);
}

// Adds behind any text already there, then recounts from the whole buffer. Runs and paragraph
// ranges are not touched.
void TextBlock::setText(std::u16string_view text) {
    blockText_.append(text);
    textLength_ = static_cast<std::uint32_t>(blockText_.size());
}

// The range is the caller's and no text is added. The font must already be in the block, otherwise
// the run gets font number 0.
CharRun& TextBlock::addRun(const FontDef* font, std::uint16_t first, std::uint16_t length,
                           std::uint16_t charStyleNumber) {
    if (activeRun_ != nullptr) activeRun_->closed = true;
    CharRun& run = runs_.emplace_back(
        *this, static_cast<std::uint16_t>(fontIndex(font) + 1), first, length, kNoColour,
        activeLink != nullptr ? activeLink->linkId : std::uint16_t{0},
        activeLink != nullptr ? activeLink->linkKind : std::uint8_t{0}, kNoBackground, charStyleNumber);
    activeRun_ = &run;
    return run;
}

FontDef* TextBlock::addFont(const FontRecord& record, const FontRecordExt& ext, std::uint32_t colour,
                            std::uint32_t background) {
    // The list holds pointers to fonts, so the result stays valid while the list grows, until
    // finishing drops the font as unused.
    return fonts_[enterFont(record, ext, colour, background)].get();
}

std::size_t TextBlock::enterFont(const FontRecord& record, const FontRecordExt& ext, std::uint32_t colour,
                                 std::uint32_t background) {
    const FontKey key = fontKey(record, colour, background);
    if (lastFont_ != kNone && key == lastFontKey_) return lastFont_;
    std::size_t at = fontIndex_.find(key);
    if (at == kNone) {
        at = fonts_.size();
        fonts_.push_back(reuse(spareFonts_, FontDef(record, ext, colour, background)));
        try {
            fontIndex_.add(key);
        } catch (...) {
            // The list must not hold an entry the index never got.
            fonts_.pop_back();
            throw;
        }
    }
    lastFontKey_ = key;
    lastFont_ = at;
    return lastFont_;
}

// Compares by content, so the font passed in need not be the block's own object.
int TextBlock::fontIndex(const FontDef* font) const {
    if (font == nullptr) return -1;
    const FontKey key = fontKey(*font);
    if (lastFont_ != kNone && key == lastFontKey_) return static_cast<int>(lastFont_);
    return lookup(fontIndex_, key);
}

ParaDef* TextBlock::addParaFormat(const ParaDef& main, const ParaDef& listPart) {
    return paraFormats_[enterParaFormat(main, listPart)].get();
}

std::size_t TextBlock::enterParaFormat(const ParaDef& main, const ParaDef& listPart) {
    ParaDef format;
    std::memcpy(&format, &main, kParaDefMainBytes);
    std::memcpy(format.tabStops, defaultTabStops, sizeof format.tabStops);
    std::memcpy(reinterpret_cast<unsigned char*>(&format) + kParaDefMainBytes,
                reinterpret_cast<const unsigned char*>(&listPart) + kParaDefMainBytes, kParaDefListBytes);
    const ParaKey key = paraKey(format);
    if (lastPara_ == kNone || key != lastParaKey_) {
        std::size_t at = paraIndex_.find(key);
        if (at == kNone) {
            at = paraFormats_.size();
            paraFormats_.push_back(reuse(spareFormats_, format));
            try {
                paraIndex_.add(key);
            } catch (...) {
                paraFormats_.pop_back();
                throw;
            }
        }
        lastParaKey_ = key;
        lastPara_ = at;
    }
    keptFormat_ = paraFormats_[lastPara_].get();
    keptFormatAt_ = lastPara_;
    return lastPara_;
}

// A search by content that enters nothing and leaves keptFormat_ as it is; null and absent both
// give -1.
int TextBlock::searchParaFormat(const ParaDef* format) const {
    if (format == nullptr) return -1;
    const ParaKey key = paraKey(*format);
    if (lastPara_ != kNone && key == lastParaKey_) return static_cast<int>(lastPara_);
    return lookup(paraIndex_, key);
}

const ParaDef* TextBlock::addStyleFormats(const StyleDefBase& style) {
    const StyleRecord& record = style.record();
    // Made before anything changes, so that failing to make it leaves the block as it was.
    AppendMemo& kept = memo();
    for (StyleFormats& known : kept.styleFormats) {
        // Both were entered when the entry was made, and neither list loses entries but the fonts on
        // finishing, which forgets the entries.
        if (known.style != &style) continue;
        if (known.stamp == style.recordStamp() || samePart(record, known.part)) {
            known.stamp = style.recordStamp();
            keptFormat_ = paraFormats_[known.format].get();
            keptFormatAt_ = known.format;
            return keptFormat_;
        }
    }
    enterFont(record.fontRecord, record.fontRecordExt, record.colour, record.background);
    const std::size_t format = enterParaFormat(record.paraDef, record.paraDef);
    StyleFormats& known = kept.styleFormats[kept.nextStyleFormats];
    kept.nextStyleFormats = (kept.nextStyleFormats + 1) % kStyleFormatsKept;
    known.style = &style;
    copyPart(known.part, record);
    known.stamp = style.recordStamp();
    known.format = format;
    return paraFormats_[format].get();
}

// Inline, since every new paragraph closes the one before: the closing break mostly only extends the
// run of the paragraph's own text.
[[gnu::always_inline]] inline void TextBlock::closeParagraph(Paragraph& paragraph) {
    if (paragraph.closed) return;
    // An empty paragraph, the cheaper test, needs its break whatever the text ends in.
    if (paragraph.first == paragraph.last || blockText_.empty() || blockText_.back() != u'\n') {
        // The closing break never overflows the block. It mostly goes on in the run of the paragraph's
        // own text, which it then only extends, as append would.
        const StyleDefBase* paraStyle = paraStyleFor(paragraph.style);
        if (!finished_ && paraStyle != nullptr && continuesRunOf(paragraph.style, *paraStyle)) {
            extendRun(u"\n");
        } else {
            appendBreak(paragraph.style);
        }
    }
    paragraph.last = static_cast<std::uint16_t>(paragraph.last - 1);
    paragraph.closed = true;
}

void TextBlock::appendBreak(StyleDefBase* style) {
    const bool limit = limitOn;
    limitOn = false;
    try {
        append(u"\n", style);
    } catch (...) {
        limitOn = limit;
        throw;
    }
    limitOn = limit;
}

void TextBlock::close(Paragraph& paragraph) {
    closeParagraph(paragraph);
}

Paragraph* TextBlock::newParagraph(StyleDefBase* style) {
    // Closing the active paragraph only adds styles at the end of the list, so the number stays.
    const std::uint16_t number = style != nullptr ? style->registerNumberIn(*owner_) : std::uint16_t{0};
    if (activeParagraph_ != nullptr) closeParagraph(*activeParagraph_);
    if (style == nullptr) {
        activeParagraph_ = paragraphPool_.makeAtEnd<Paragraph>(paragraphs_, *this, nullptr, number);
        return activeParagraph_;
    }
    AppendMemo& kept = memo();
    // The block's formats and fonts only grow while the memo lives: what the style entered then is
    // in still, and its format has the same number.
    for (const ParagraphFormat& known : kept.paragraphFormats) {
        if (known.style == style && known.stamp == style->recordStamp()) {
            activeParagraph_ =
                paragraphPool_.makeAtEnd<Paragraph>(paragraphs_, *this, style, number, known.formatNumber,
                                                    static_cast<std::uint16_t>(textLength_ + 1));
            return activeParagraph_;
        }
    }
    activeParagraph_ = paragraphPool_.makeAtEnd<Paragraph>(paragraphs_, *this, style, number);
    kept.paragraphFormats[kept.nextParagraphFormat] = {style, style->recordStamp(),
                                                       activeParagraph_->formatNumber};
    kept.nextParagraphFormat = (kept.nextParagraphFormat + 1) % kParagraphFormatsKept;
    return activeParagraph_;
}

// Leaves the earlier active paragraph open and adds no text. The new one has no style, so a later
// unstyled append to it throws; a format the block does not hold gives number 0.
Paragraph* TextBlock::insertParagraph(const ParaDef* format, std::uint16_t first, std::uint16_t last,
                                      std::uint16_t styleNumber) {
    ParagraphPtr paragraph = paragraphPool_.make<Paragraph>(*this, nullptr);
    paragraph->first = first;
    paragraph->last = last;
    paragraph->paraStyleNumber = styleNumber;
    paragraph->formatNumber = static_cast<std::uint16_t>(paraFormatIndex(format) + 1);
    paragraphs_.push_back(std::move(paragraph));
    activeParagraph_ = paragraphs_.back().get();
    return activeParagraph_;
}

void TextBlock::terminate(Paragraph& paragraph) {
    if (paragraph.closed) return;
    // Pushed directly and not through append, so the NUL counts neither in textLength_ nor in the
    // range: for "abc" from 1, last stays 4, where the NUL stands.
    blockText_.push_back(u'\0');
    paragraph.closed = true;
}

void TextBlock::finish(bool withBreak) {
    withBreak = withBreak || inTable;
    if (finished_) return;
    if (activeParagraph_ != nullptr) {
        if (withBreak) {
            close(*activeParagraph_);
            ParagraphPtr closing = paragraphPool_.make<NullParagraph>(*this, activeParagraph_->style);
            terminate(*closing);
            paragraphs_.push_back(std::move(closing));
        } else {
            terminate(*activeParagraph_);
        }
    }
    if (!rows_.empty()) {
        // Of rows with the same span, a row holding only a nested table and that table's row, the outer
        // one comes first, as it does for every other nested row.
        std::stable_sort(rows_.begin(), rows_.end(),
                         [](const std::unique_ptr<TableRow>& a, const std::unique_ptr<TableRow>& b) {
                             if (compareRowSpans(*a, *b)) return true;
                             if (compareRowSpans(*b, *a)) return false;
                             return a->level < b->level;
                         });
    }
    dropUnusedFonts();
    finished_ = true;
    // No text comes any more: what appends remember is of no use from here on.
    forgetMemo();
}

void TextBlock::dropUnusedFonts() {
    // One pass over the runs and one over the fonts: the same result as removing unused fonts from the
    // last to the first and lowering the numbers above each.
    const std::size_t count = fonts_.size();
    if (count <= 64) {
        // Mostly every font is in use, which a mask of bits shows without a list of its own.
        std::uint64_t mask = 0;
        for (const CharRun& run : runs_) {
            if (run.fontNumber >= 1 && run.fontNumber <= count)
                mask |= std::uint64_t{1} << (run.fontNumber - 1);
        }
        if (mask == (count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1)) return;
    }
    std::vector<bool> used(count + 1, false);
    for (const CharRun& run : runs_) {
        if (run.fontNumber >= 1 && run.fontNumber <= count) used[run.fontNumber] = true;
    }
    if (std::find(used.begin() + 1, used.end(), false) == used.end()) return;
    std::vector<std::uint16_t> renumber(count + 1, 0);
    std::vector<std::unique_ptr<FontDef>> kept;
    for (std::size_t i = 1; i <= count; ++i) {
        if (used[i]) {
            kept.push_back(std::move(fonts_[i - 1]));
            renumber[i] = static_cast<std::uint16_t>(kept.size());
        }
    }
    for (CharRun& run : runs_) {
        if (run.fontNumber >= 1 && run.fontNumber <= count) run.fontNumber = renumber[run.fontNumber];
    }
    fonts_ = std::move(kept);
    lastFont_ = kNone;
    // The font positions kept for styled appends and paragraph styles are out of date.
    forgetMemo();
    fontIndex_.clear();
    for (const std::unique_ptr<FontDef>& font : fonts_) fontIndex_.add(fontKey(*font));
}

// A sole paragraph stays. Text and runs are not cut back, and pointers to the dropped paragraph
// become invalid because its slot can be used again.
Paragraph* TextBlock::dropLastParagraph() {
    if (paragraphs_.size() >= 2) paragraphs_.pop_back();
    activeParagraph_ = paragraphs_.empty() ? nullptr : paragraphs_.back().get();
    return activeParagraph_;
}

const CellFormat* TextBlock::addCellFormat(std::uint32_t colour, std::uint8_t valign, const Box* borderBox,
                                           const Box* paddingBox, std::uint16_t height) {
    CellFormat format;
    std::memset(&format, 0, sizeof format);
    // A missing box leaves zeros; only the low 16 bits of each value are kept.
    auto fill = [](const Box* box) {
        std::array<std::uint16_t, 4> out{};
        if (box != nullptr) {
            out = {static_cast<std::uint16_t>(box->left), static_cast<std::uint16_t>(box->top),
                   static_cast<std::uint16_t>(box->right), static_cast<std::uint16_t>(box->bottom)};
        }
        return out;
    };
    const auto border = fill(borderBox);
    const auto padding = fill(paddingBox);
    std::memcpy(format.borderBox, border.data(), sizeof format.borderBox);
    std::memcpy(format.paddingBox, padding.data(), sizeof format.paddingBox);
    format.background = colour;
    format.valign = valign;
    format.height = height;
    const auto key = cellKey(format);
    const std::size_t at = cellIndex_.find(key);
    if (at != kNone) return cellFormats_[at].get();
    cellFormats_.push_back(std::make_unique<CellFormat>(format));
    try {
        cellIndex_.add(key);
    } catch (...) {
        // The list must not hold a format the index never got.
        cellFormats_.pop_back();
        throw;
    }
    return cellFormats_.back().get();
}

int TextBlock::cellFormatIndex(const CellFormat* format) const {
    if (format == nullptr) return -1;
    return lookup(cellIndex_, cellKey(*format));
}

// Takes ownership and ignores null; rows stay in the order they were added until finish sorts
// them.
void TextBlock::addRow(std::unique_ptr<TableRow> row) {
    if (row) rows_.push_back(std::move(row));
}

Link* TextBlock::addLink(std::u16string_view url) {
    // The target ends at the first NUL; when there is none, find returns npos and min takes the
    // whole string.
    const std::u16string_view target = url.substr(0, std::min(url.find(u'\0'), url.size()));
    links_.push_back(std::make_unique<Link>(linkCounter_, std::u16string(target)));
    linkCounter_ = static_cast<std::uint16_t>(linkCounter_ + 1);
    // From here on the next append starts a new run, as runContinues finds a different link in the
    // old one.
    activeLink = links_.back().get();
    return activeLink;
}
