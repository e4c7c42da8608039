#include "import/tables/cell_measuring.h"

#include <cstring>
#include <streambuf>
#include <string_view>
#include <utility>

#include "import/reader/qd_css_formatter.h"
#include "model/fmt_object.h"
#include "model/text_block.h"
#include "model/writer/qd_fmt_writer.h"
#include "model/writer/sized_output.h"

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

// A cell's stream straight into its global block: told the length of the block record, it makes the
// block for the record and the parts kept around it, which it copies in, and holds it locked while the
// writer puts the record in place. The block is freed unless it is handed over.
class CellBlockOutput : public SizedOutput {
  public:
    CellBlockOutput(std::string_view head, std::string_view tail) : head_(head), tail_(tail) {}
    ~CellBlockOutput() override {
        if (block_ == nullptr) return;
        if (data_ != nullptr) GlobalUnlock(block_);
        GlobalFree(block_);
    }
    CellBlockOutput(const CellBlockOutput&) = delete;
    CellBlockOutput& operator=(const CellBlockOutput&) = delete;

    bool reserve(std::uint64_t bytes) override {
        if (block_ != nullptr) return false;
        block_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                             static_cast<SIZE_T>(head_.size() + bytes + tail_.size()));
        if (block_ == nullptr) return false;
        data_ = static_cast<char*>(GlobalLock(block_));
        if (data_ == nullptr) return false;
        char* record = data_ + head_.size();
        std::memcpy(data_, head_.data(), head_.size());
        // An empty view may have no address, which memcpy must not be given.
        if (!tail_.empty()) std::memcpy(record + bytes, tail_.data(), tail_.size());
        setp(record, record + bytes);
        return true;
    }
    // The block, unlocked, once the record has filled its room; none otherwise.
    HGLOBAL release() {
        if (data_ == nullptr || pptr() != epptr()) return nullptr;
        GlobalUnlock(block_);
        data_ = nullptr;
        return std::exchange(block_, nullptr);
    }

  private:
    std::string_view head_;
    std::string_view tail_;
    HGLOBAL block_ = nullptr;
    char* data_ = nullptr;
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
        return blockOf(emptyStream_);
    }
    extract(reader, from, to);
    if (head_.empty()) return nullptr;
    CellBlockOutput output(head_, tail_);
    if (!writeInto(output, [&](QDFmtWriter& writer) { writer.visitTextBlock(*block_); })) return nullptr;
    return output.release();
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
    return writeInto(output, visit);
}

template <class Visit>
bool CellMeasuring::writeInto(std::streambuf& output, Visit visit) {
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

HGLOBAL CellMeasuring::blockOf(std::string_view bytes) {
    // A block of the bytes alone: an output with no room between them.
    CellBlockOutput output(bytes, {});
    return output.reserve(0) ? output.release() : nullptr;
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
