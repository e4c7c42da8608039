#include "import/tables/cell_measuring.h"

#include <cstring>
#include <streambuf>
#include <utility>

#include "import/reader/qd_css_formatter.h"
#include "model/fmt_object.h"
#include "model/text_block.h"
#include "model/writer/qd_fmt_writer.h"

namespace {

constexpr std::size_t kHeaderBytes = QDFmtWriter::kHeaderBytes;
constexpr std::size_t kBlockCountAt = QDFmtWriter::kBlockCountAt;

// An output that appends to a string, which keeps its memory from one stream to the next.
class StringOutput : public std::streambuf {
  public:
    explicit StringOutput(std::string& bytes) : bytes_(bytes) {}

  protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        bytes_.append(bytes, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) bytes_.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

  private:
    std::string& bytes_;
};

}  // namespace

CellMeasuring::CellMeasuring() = default;
CellMeasuring::~CellMeasuring() = default;

HGLOBAL CellMeasuring::stream(const QdCssFormatter& reader, std::uint16_t from, std::uint16_t to) {
    if (from >= to) {
        if (emptyStream_.empty()) {
            // Kept only once written whole: a writing that fails or raises may leave some bytes.
            FmtObject empty(kFmtVersion);
            std::string written;
            if (!writeInto(written, [&](QDFmtWriter& writer) { writer.visitFmtObject(empty); }))
                return nullptr;
            emptyStream_ = std::move(written);
        }
        return blockOf({emptyStream_});
    }
    extract(reader, from, to);
    if (head_.empty()) return nullptr;
    blockBytes_.clear();
    if (!writeInto(blockBytes_, [&](QDFmtWriter& writer) { writer.visitTextBlock(*block_); })) return nullptr;
    return blockOf({head_, blockBytes_, tail_});
}

void CellMeasuring::extract(const QdCssFormatter& reader, std::uint16_t from, std::uint16_t to) {
    if (!range_) range_ = std::make_unique<FmtObject>(kFmtVersion);
    const StyleList& styles = reader.fmtObject->styles();
    if (head_.empty() || !stillCopies(styles)) {
        // The parts are written from the document without its block.
        range_->removeTextBlocks();
        block_ = nullptr;
        copyStyles(styles);
    }
    if (block_ == nullptr) {
        block_ = range_->newTextBlock();
    } else {
        block_->clear();
    }
    reader.copyRange(*block_, from, to);
}

template <class Visit>
bool CellMeasuring::writeInto(std::string& bytes, Visit visit) {
    StringOutput output(bytes);
    // The stream leaves the output before the output goes, on every way out.
    struct Detach {
        std::ostream& stream;
        ~Detach() { stream.rdbuf(nullptr); }
    } detach{stream_};
    // A new buffer also clears what the last writing left in the stream's state.
    stream_.rdbuf(&output);
    if (!writer_) writer_ = std::make_unique<QDFmtWriter>(stream_);
    try {
        visit(*writer_);
    } catch (...) {
        // What a visit that raised left unwritten goes with its writer, into this output only.
        writer_.reset();
        throw;
    }
    return stream_ && writer_->good();
}

HGLOBAL CellMeasuring::blockOf(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (block == nullptr) return nullptr;
    auto* data = static_cast<char*>(GlobalLock(block));
    if (data == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    for (std::string_view part : parts) {
        std::memcpy(data, part.data(), part.size());
        data += part.size();
    }
    GlobalUnlock(block);
    return block;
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
    // Nothing counts as copied, nor are the parts kept, until both are done.
    copied_.clear();
    head_.clear();
    tail_.clear();
    rebuildStyleDefs(*range_, styles);
    std::string stream;
    if (!writeInto(stream, [&](QDFmtWriter& writer) { writer.visitFmtObject(*range_); }) ||
        stream.size() < kHeaderBytes)
        return;
    // The header of the same document with one block, and all that follows the blocks.
    head_.assign(stream, 0, kHeaderBytes);
    head_[kBlockCountAt] = 1;
    head_[kBlockCountAt + 1] = 0;
    tail_.assign(stream, kHeaderBytes);
    copied_.reserve(styles.size());
    for (const StyleDefPtr& listed : styles) {
        const StyleDefBase& style = *listed;
        copied_.push_back(CopiedStyle{style.recordStamp(), style.record(), style.styleName()});
    }
}
