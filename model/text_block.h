// One stretch of document text in UTF-16 with the records that format it: runs, fonts, paragraph
// formats, paragraphs, cell formats, table rows and links. Text is only ever appended; fonts, paragraph
// formats and cell formats are kept without duplicates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/byte_key.h"
#include "model/cell_format.h"
#include "model/char_run.h"
#include "model/chunked_list.h"
#include "model/font_def.h"
#include "model/link.h"
#include "model/para_def.h"
#include "model/paragraph.h"
#include "model/paragraph_pool.h"
#include "model/style_record.h"
#include "model/table_row.h"
#include "model/text_overflow_exception.h"

class FmtObject;
class StyleDefBase;

// The 20-byte block record; it stays all zero.
struct __attribute__((packed)) BlockRecord {
    std::uint8_t bytes[20];
};
static_assert(sizeof(BlockRecord) == 20);

inline constexpr std::uint32_t kBlockLimit = 15000;
inline constexpr std::uint32_t kTableBlockLimit = 65000;

// Chunks of 4 KB: a block of a few hundred runs and paragraphs needs one or two of each.
using RunList = ChunkedList<CharRun, 128>;
using ParagraphList = ChunkedList<ParagraphPtr, 256>;

class TextBlock {
  public:
    TextBlock(FmtObject& owner, std::uint16_t& linkCounter);
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;
    ~TextBlock();

    // Back to the state of a new block of the same owner, keeping the memory of its text and lists: for
    // a block that is filled again and again.
    void clear();
    // Takes the memory that a finished block's appends remembered with, for this block's appends to
    // fill: a block's memo is several pages, and a heap that gave its free pages back mostly hands a
    // new one fresh pages, each costing a fault, although the last block's just went free.
    void takeSpareMemo(TextBlock& finished) {
        if (!memo_ && !spareMemo_ && finished.finished_) spareMemo_ = std::move(finished.spareMemo_);
    }

    // Appends to the active paragraph, extending the active run or starting a new one. Raises
    // TextOverflowException past the limit while it is on; does nothing once finished.
    void append(std::u16string_view text, StyleDefBase* charStyle);
    // Whether appending that many units with that style would raise TextOverflowException: lets a
    // caller that spreads text over blocks decide before appending instead of unwinding.
    // Inline: asked before every append of the reader.
    bool overflows(std::size_t units, const StyleDefBase* charStyle) const {
        // The same order as append: a finished block takes nothing, unstyled text is refused first.
        if (finished_) return false;
        const bool styled =
            charStyle != nullptr || (activeParagraph_ != nullptr && activeParagraph_->style != nullptr);
        return styled && pastLimit(units);
    }
    // Whether appending an empty text with that style would change nothing: the block is finished, or
    // the active run goes on with no limit passed. Otherwise append decides what the empty text does.
    bool appendsNothing(StyleDefBase* charStyle) const;
    // Appends the whole text and counts it; no limit, runs or paragraphs.
    void setText(std::u16string_view text);
    // Closes the active run and starts a new one with the given values.
    CharRun& addRun(const FontDef* font, std::uint16_t first, std::uint16_t length,
                    std::uint16_t charStyleNumber);

    // The kept font equal to the given parts (an existing one, or a new entry).
    FontDef* addFont(const FontRecord& record, const FontRecordExt& ext, std::uint32_t colour,
                     std::uint32_t background);
    // 0-based position of the first font with an equal record and colours, -1 when none or absent.
    int fontIndex(const FontDef* font) const;
    // Bytes 0-61 from `main` (with the default tab stops), bytes 62-93 from `listPart`.
    ParaDef* addParaFormat(const ParaDef& main, const ParaDef& listPart);
    // 0-based position of the first equal format (tab stops and byte 75 ignored), -1 when none.
    // Inline for the kept format handed out last, which each new paragraph asks for.
    int paraFormatIndex(const ParaDef* format) const {
        // Kept formats differ from each other, so a kept one is the first of its content.
        if (format != nullptr && format == keptFormat_) return static_cast<int>(keptFormatAt_);
        return searchParaFormat(format);
    }
    // Enters the style's font and its format (both parts from the style's own): the kept format.
    const ParaDef* addStyleFormats(const StyleDefBase& style);

    // Enters the style in the document, closes the active paragraph and opens a new one.
    Paragraph* newParagraph(StyleDefBase* style);
    // A paragraph without style with the given range; it becomes active, the previous one stays open.
    Paragraph* insertParagraph(const ParaDef* format, std::uint16_t first, std::uint16_t last,
                               std::uint16_t styleNumber);
    // Ends the paragraph on a line feed (added unless its text already ends in one).
    void close(Paragraph& paragraph);
    // Ends the paragraph on the block's terminating NUL.
    void terminate(Paragraph& paragraph);
    // Closes the last paragraph (with a break: and adds a null paragraph), sorts the rows, drops unused
    // fonts. A table block is always finished with a break.
    void finish(bool withBreak);
    // Drops the last paragraph when there are two or more; the last one becomes active.
    Paragraph* dropLastParagraph();

    // The kept format equal to the given values (low 16 bits of each box value; none leaves zeros).
    const CellFormat* addCellFormat(std::uint32_t colour, std::uint8_t valign, const Box* borderBox,
                                    const Box* paddingBox, std::uint16_t height);
    // 0-based position of the first format equal in all 28 bytes, -1 when none or absent.
    int cellFormatIndex(const CellFormat* format) const;
    // The row is appended; the block owns it.
    void addRow(std::unique_ptr<TableRow> row);

    // A new link with the next document-wide id; it becomes the active link.
    Link* addLink(std::u16string_view url);

    FmtObject& owner() const { return *owner_; }
    const std::u16string& blockText() const { return blockText_; }
    std::uint32_t textLength() const { return textLength_; }
    const RunList& runs() const { return runs_; }
    const std::vector<std::unique_ptr<FontDef>>& fonts() const { return fonts_; }
    const std::vector<std::unique_ptr<ParaDef>>& paraFormats() const { return paraFormats_; }
    const ParagraphList& paragraphs() const { return paragraphs_; }
    const std::vector<std::unique_ptr<CellFormat>>& cellFormats() const { return cellFormats_; }
    const std::vector<std::unique_ptr<TableRow>>& rows() const { return rows_; }
    const std::vector<std::unique_ptr<Link>>& links() const { return links_; }
    const std::vector<std::u16string>& fontNames() const { return fontNames_; }
    const BlockRecord& blockRecord() const { return blockRecord_; }
    Paragraph* activeParagraph() const { return activeParagraph_; }
    CharRun* activeRun() { return activeRun_; }
    // The font of the last text appended, or none.
    const FontDef* activeFont() const { return activeFont_ ? &*activeFont_ : nullptr; }
    StyleDefBase* runStyle() const { return runStyle_; }
    bool finished() const { return finished_; }

    bool inTable = false;
    bool limitOn = true;
    Link* activeLink = nullptr;

  private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    using FontKey = ByteKey<sizeof(FontRecord) + 8>;
    using ParaKey = ByteKey<sizeof(ParaDef)>;
    // The part of a style record that a styled append's fonts come from: the font record and its
    // extension, the character option and the two colours.
    using FontPart =
        std::array<unsigned char, offsetof(StyleRecord, paraDef) - offsetof(StyleRecord, fontRecord)>;

    // What a styled append with a character style on a paragraph style enters: the fonts follow from
    // the two records alone, so while neither changes, the next such append enters nothing new. Text
    // mostly switches between a few pairs (a paragraph's own style and those of its inline elements):
    // a paragraph with half a dozen kinds of inline element, nested ones among them, still finds all.
    struct StyledFonts {
        const StyleDefBase* charStyle = nullptr;  // none: an empty entry
        const StyleDefBase* paraStyle = nullptr;
        // Written when the entry is made, and read only for an entry of the same styles.
        FontPart charPart;
        FontPart paraPart;
        // The stamps the two records had when their bytes were last seen equal to the parts.
        std::uint64_t charStamp = 0;
        std::uint64_t paraStamp = 0;
        std::uint32_t charPresence = 0;
        std::size_t charFont = 0;    // position of the character style's own font
        std::size_t mergedFont = 0;  // position of the merged font
        FontDef merged{FontRecord{}, FontRecordExt{}, 0, 0};
    };
    // Entries are kept in sets of two, the entries of a pair of styles always in the pair's own set: a
    // document with dozens of kinds of inline element finds its fonts in two looks.
    static constexpr std::size_t kStyledFontsWays = 2;
    static constexpr std::size_t kStyledFontsSets = 16;
    static constexpr std::size_t kStyledFontsKept = kStyledFontsWays * kStyledFontsSets;

    // The part of a style record that its paragraphs' font and format come from.
    using FormatPart =
        std::array<unsigned char, offsetof(StyleRecord, nextNumber) - offsetof(StyleRecord, fontRecord)>;
    // What a paragraph style entered last: paragraphs mostly take one of a few styles in turn.
    struct StyleFormats {
        const StyleDefBase* style = nullptr;  // none: an empty entry
        FormatPart part{};
        std::uint64_t stamp = 0;  // the record's when its bytes were last seen equal to the part
        std::size_t format = 0;   // position of the kept format
    };
    static constexpr std::size_t kStyleFormatsKept = 4;

    // The format number a new paragraph of a style took, and the stamp the style's record had then:
    // paragraphs mostly take one of a few styles in turn (a document's blocks and the inline elements
    // that no stylesheet makes inline), and one of a style seen before enters nothing new.
    struct ParagraphFormat {
        const StyleDefBase* style = nullptr;  // none: an empty entry
        std::uint64_t stamp = 0;
        std::uint16_t formatNumber = 0;
    };
    static constexpr std::size_t kParagraphFormatsKept = 8;

    // What appends and new paragraphs remember from one to the next. Only the block that text goes to
    // needs it: a finished block gives it up, and the next block takes the same memory (see
    // takeSpareMemo).
    struct AppendMemo {
        std::array<StyledFonts, kStyledFontsKept> styledFonts;
        std::array<std::uint8_t, kStyledFontsSets> lastWay{};  // each set's entry found or made last
        std::size_t activeStyledFonts = kNone;  // the entry whose merged font is the active font
        std::array<StyleFormats, kStyleFormatsKept> styleFormats{};
        std::size_t nextStyleFormats = 0;
        std::array<ParagraphFormat, kParagraphFormatsKept> paragraphFormats{};
        std::size_t nextParagraphFormat = 0;
    };
    // Made when first needed, in the memory of a spare one when there is one; none remembers nothing.
    AppendMemo& memo() {
        if (!memo_) renewMemo();
        return *memo_;
    }
    [[gnu::noinline]] void renewMemo();
    // Forgets all that appends remembered, keeping the memory for the next memo.
    void forgetMemo() {
        if (memo_) spareMemo_ = std::move(memo_);
    }

    bool pastLimit(std::size_t units) const {
        if (!limitOn) return false;
        const std::uint32_t limit = inTable ? kTableBlockLimit : kBlockLimit;
        return static_cast<std::uint32_t>(textLength_ + units) > limit;
    }
    // Inline: asked on every append, and almost never true.
    void checkLimit(std::size_t units) const {
        if (pastLimit(units)) throwOverflow();
    }
    [[noreturn]] static void throwOverflow();
    void startRun(std::uint16_t fontNumber, std::uint32_t colour, std::uint32_t background,
                  std::uint16_t charStyleNumber, std::size_t units);
    bool runContinues() const;
    // The style whose font text with the character style starts from: the active paragraph's, else its own.
    StyleDefBase* paraStyleFor(StyleDefBase* charStyle) const {
        return activeParagraph_ != nullptr && activeParagraph_->style != nullptr ? activeParagraph_->style
                                                                                 : charStyle;
    }
    // Whether an append of the character style on the paragraph style only extends the active run.
    bool continuesRunOf(const StyleDefBase* charStyle, const StyleDefBase& paraStyle) const;
    // Extends the active run (while open) and the text.
    void extendRun(std::u16string_view text);
    void appendText(std::u16string_view text);
    // The set of entries that the two styles' entries are kept in.
    static std::size_t styledFontsSet(const StyleDefBase& charStyle, const StyleDefBase& paraStyle);
    // The entry for the two styles as their records are now, or kNone.
    std::size_t findStyledFonts(const StyleDefBase& charStyle, const StyleDefBase& paraStyle) const;
    // append past its checks: finds or enters the fonts and continues or starts the run. Out of line,
    // so that the common continuing append stays small.
    [[gnu::noinline]] void appendWithStyles(std::u16string_view text, StyleDefBase* charStyle,
                                            StyleDefBase* paraStyle);
    // Whether the active entry is for the two styles with their records unchanged since it was seen,
    // and the active run goes on under the active link: then a styled append only extends the run.
    bool continuesStyledRun(const StyleDefBase& charStyle, const StyleDefBase& paraStyle) const;
    // Keeps the fonts just entered for the two styles, the merged one being the active font.
    std::size_t rememberStyledFonts(const StyleDefBase& charStyle, const StyleDefBase& paraStyle,
                                    std::size_t charFont, std::size_t mergedFont);
    // paraFormatIndex by content.
    int searchParaFormat(const ParaDef* format) const;
    // Position of the kept format made of the two parts, entering it when there is none.
    std::size_t enterParaFormat(const ParaDef& main, const ParaDef& listPart);
    // Position of the kept font equal to the given parts, entering it when there is none.
    std::size_t enterFont(const FontRecord& record, const FontRecordExt& ext, std::uint32_t colour,
                          std::uint32_t background);
    void dropUnusedFonts();
    // close, inline in newParagraph.
    void closeParagraph(Paragraph& paragraph);
    // Appends a closing break past the block's limit. Out of line: most breaks only extend a run.
    [[gnu::noinline]] void appendBreak(StyleDefBase* style);

    FmtObject* owner_;
    std::uint16_t& linkCounter_;
    Paragraph* activeParagraph_ = nullptr;
    CharRun* activeRun_ = nullptr;  // runs never move once made
    RunList runs_;
    std::vector<std::unique_ptr<FontDef>> fonts_;
    std::vector<std::unique_ptr<ParaDef>> paraFormats_;
    ParagraphPool paragraphPool_;  // before the paragraphs, which give their slots back to it
    ParagraphList paragraphs_;
    std::vector<std::unique_ptr<CellFormat>> cellFormats_;
    std::vector<std::unique_ptr<TableRow>> rows_;
    std::vector<std::unique_ptr<Link>> links_;
    std::vector<std::u16string> fontNames_;
    BlockRecord blockRecord_{};
    std::u16string blockText_;
    std::uint32_t textLength_ = 0;
    bool finished_ = false;
    StyleDefBase* runStyle_ = nullptr;
    std::optional<FontDef> activeFont_;
    std::unique_ptr<AppendMemo> memo_;
    std::unique_ptr<AppendMemo> spareMemo_;  // a forgotten memo's memory
    // Indexes of the de-duplicated lists by record bytes: position of the entry of each content.
    ContentIndex<sizeof(FontRecord) + 8> fontIndex_;
    ContentIndex<sizeof(ParaDef)> paraIndex_;
    ContentIndex<sizeof(CellFormat)> cellIndex_;
    // Entries that clearing took from the lists, for the next entries to take instead of new memory: a
    // block filled again and again (a table cell's) enters the same few each time.
    std::vector<std::unique_ptr<FontDef>> spareFonts_;
    std::vector<std::unique_ptr<ParaDef>> spareFormats_;
    // The last font and format looked for: text mostly asks for the same ones again and again.
    FontKey lastFontKey_{};
    std::size_t lastFont_ = kNone;
    ParaKey lastParaKey_{};
    std::size_t lastPara_ = kNone;
    // The kept format handed out last, which asking for its position mostly follows.
    const ParaDef* keptFormat_ = nullptr;
    std::size_t keptFormatAt_ = 0;
};
