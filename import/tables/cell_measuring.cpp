#include "import/tables/cell_measuring.h"

#include <cstring>

#include "frame/global_block_output.h"
#include "import/reader/qd_css_formatter.h"
#include "model/fmt_object.h"
#include "model/text_block.h"
#include "model/writer/qd_fmt_writer.h"

CellMeasuring::CellMeasuring() = default;
CellMeasuring::~CellMeasuring() = default;

FmtObject& CellMeasuring::extract(const QdCssFormatter& reader, std::uint16_t from, std::uint16_t to) {
    if (from >= to) {
        if (!empty_) empty_ = std::make_unique<FmtObject>(kFmtVersion);
        return *empty_;
    }
    if (!range_) {
        range_ = std::make_unique<FmtObject>(kFmtVersion);
        block_ = range_->newTextBlock();
    } else {
        block_->clear();
    }
    const StyleList& styles = reader.fmtObject->styles();
    if (!stillCopies(styles)) copyStyles(styles);
    reader.copyRange(*block_, from, to);
    return *range_;
}

HGLOBAL CellMeasuring::write(FmtObject& document) {
    const bool empty = &document == empty_.get();
    if (empty && !emptyStream_.empty()) return copyOf(emptyStream_);
    const HGLOBAL block = writeStream(document);
    if (empty && block != nullptr) keep(block, emptyStream_);
    return block;
}

HGLOBAL CellMeasuring::writeStream(FmtObject& document) {
    GlobalBlockOutput output;
    // The stream leaves the output before the output goes, on every way out.
    struct Detach {
        std::ostream& stream;
        ~Detach() { stream.rdbuf(nullptr); }
    } detach{stream_};
    // A new buffer also clears what the last block's writing left in the stream's state.
    stream_.rdbuf(&output);
    bool written = false;
    {
        QDFmtWriter writer(stream_);
        writer.visitFmtObject(document);
        written = stream_ && writer.good();
    }
    return written ? output.release() : nullptr;
}

HGLOBAL CellMeasuring::copyOf(const std::string& stream) {
    GlobalBlockOutput output;
    if (!output.reserve(stream.size())) return nullptr;
    output.sputn(stream.data(), static_cast<std::streamsize>(stream.size()));
    return output.release();
}

void CellMeasuring::keep(HGLOBAL block, std::string& stream) {
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    // A block that does not lock now is simply not kept: the next stream is written again.
    if (bytes == nullptr) return;
    stream.assign(bytes, GlobalSize(block));
    GlobalUnlock(block);
}

bool CellMeasuring::stillCopies(const StyleList& styles) {
    if (copied_.size() != styles.size()) return false;
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const StyleDefBase& style = *styles[i];
        CopiedStyle& copy = copied_[i];
        if (copy.stamp == style.recordStamp()) continue;
        if (std::memcmp(&copy.record, &style.record(), sizeof(StyleRecord)) != 0 ||
            copy.name != style.styleName())
            return false;
        copy.stamp = style.recordStamp();
    }
    return true;
}

void CellMeasuring::copyStyles(const StyleList& styles) {
    // Nothing counts as copied until the list is.
    copied_.clear();
    rebuildStyleDefs(*range_, styles);
    copied_.reserve(styles.size());
    for (const StyleDefPtr& listed : styles) {
        const StyleDefBase& style = *listed;
        copied_.push_back(CopiedStyle{style.recordStamp(), style.record(), style.styleName()});
    }
}
