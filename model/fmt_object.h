// One converted document: its format version, text blocks, document information with the style list,
// and the counter from which links take their ids.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/name_hash.h"
#include "model/doc_info.h"
#include "model/null_style_def.h"
#include "model/text_block.h"

using TextBlockPtr = std::unique_ptr<TextBlock>;

inline constexpr std::uint16_t kFmtVersion = 1800;

class FmtObject {
  public:
    // The base style "[Default]" is the only style; no text block yet; link ids count from 1.
    explicit FmtObject(std::uint16_t version);
    FmtObject(const FmtObject&) = delete;
    FmtObject& operator=(const FmtObject&) = delete;
    // Blocks from the last to the first, then styles from the last to the first.
    ~FmtObject();

    std::uint16_t version() const { return version_; }
    const std::vector<TextBlockPtr>& textBlocks() const { return textBlocks_; }
    const DocInfo& docInfo() const { return docInfo_; }
    const StyleList& styles() const { return docInfo_.styles; }
    const std::u16string& title() const { return docInfo_.title; }
    const std::u16string& path() const { return docInfo_.path; }
    // The first entry of the style list.
    StyleDefBase* baseStyle() const { return baseStyle_; }
    std::uint16_t linkCounter() const { return linkCounter_; }

    // Set the string and its byte length in the record together.
    void setTitle(std::u16string title);
    void setPath(std::u16string path);

    // Appends without searching for an equal style; none is ignored. The document owns it from then on.
    void addStyle(StyleDefPtr style);
    // The same for a style its maker holds by a plain pointer: should the append fail, the style stays
    // with its maker.
    void adoptStyle(StyleDefBase* style);
    // 0-based position of the first style equal to `style` (isSameStyle), -1 when none or absent.
    // Inline for a listed style that no earlier entry can equal, which text asks for all the time.
    int findStyle(const StyleDefBase* style) const {
        if (style != nullptr && style->listedIn_ == this && style->firstOfName_)
            return static_cast<int>(style->listPosition_);
        return searchStyle(style);
    }
    // The position of the first equal style, adopting the style at the end when there is none.
    int registerStyle(StyleDefBase* style) {
        const int position = findStyle(style);
        return position >= 0 ? position : adoptAtEnd(style);
    }
    // The first style whose name equals `name` exactly, or none.
    StyleDefBase* findStyleByName(const std::u16string& name) const;
    // Changes, unique in the process, whenever the style that a name finds first may change: on a
    // rename of a listed style and when the list is taken. Appending never changes it, so while the
    // stamp is the one seen, a style found by name is still found (a name that found none may not be).
    std::uint64_t nameIndexStamp() const { return nameIndexStamp_; }

    // Finishes the last block with a break, then appends a new empty block and returns it.
    TextBlock* newTextBlock();
    // Appends an existing block; a null block raises FmtException.
    void add(TextBlockPtr block);
    // Destroys the blocks from the last to the first; the next block is then the first again.
    void removeTextBlocks();

  private:
    friend class StyleDefBase;
    // findStyle by name and content.
    int searchStyle(const StyleDefBase* style) const;
    // Adopts the style as the last entry; its position.
    int adoptAtEnd(StyleDefBase* style);
    friend void rebuildStyleDefs(FmtObject& document, const StyleList& source);
    // Appends the style in a new last slot of the list; should that fail, the style stays its maker's.
    void adopt(StyleDefBase* style);
    // Takes the styles out of the list, leaving it empty (record count included).
    StyleList takeStyles();
    // Rebuilds the name index from the list; a listed style calls it when it is renamed.
    void indexStyleNames();

    std::uint16_t version_;
    std::vector<TextBlockPtr> textBlocks_;
    DocInfo docInfo_;
    StyleDefBase* baseStyle_ = nullptr;
    std::uint16_t linkCounter_ = 1;
    using StyleNames = std::unordered_map<std::u16string, std::vector<std::size_t>, NameHash>;

    // Positions in the style list by name, ascending. Equal styles have equal names, so a search by
    // content only compares the entries of one name, however long the list grows.
    StyleNames styleNames_;
    std::uint64_t nameIndexStamp_;
};
