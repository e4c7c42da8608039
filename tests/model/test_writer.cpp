/*
 * Builds small and large documents in memory, serialises them with QDFmtWriter and checks the
 * result in three ways: against fixed byte offsets, by decoding the stream again, and by writing
 * into outputs that must be told the length first. The two SizedOutput subclasses stand at the end
 * of the path from document through writer and std::ostream, and record the announced length and
 * the bytes that arrive. For these outputs, reserve has to come before the first byte, since it
 * creates the storage that is written to. The bytes from writeDocument or writeBlock serve as the
 * reference for the sized cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/char_style_def.h"
#include "model/fmt_exception.h"
#include "model/fmt_object.h"
#include "host/stream_decoder.h"
#include "model/writer/qd_fmt_writer.h"
#include "model/writer/sized_output.h"
#include "model_fixture.h"
#include "stream_bytes.h"

namespace {

// Takes ints so that character literals and numbers can be mixed in one list; each value is
// converted to the element type of Bytes, so it has to fit in a byte.
Bytes hex(std::initializer_list<int> values) {
    return Bytes(values.begin(), values.end());
}

// The range at to at + count must lie inside b, because the iterators are not checked. Tests that
// cut at fixed offsets therefore assert the total size first.
Bytes slice(const Bytes& b, std::size_t at, std::size_t count) {
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + count));
}

// A sized output over a string of the announced length, or one that has no room at all.
class StringSizedOutput : public SizedOutput {
  public:
    // With hasRoom false, reserve still records the request but never sets a put area.
    explicit StringSizedOutput(bool hasRoom) : hasRoom_(hasRoom) {}
    bool reserve(std::uint64_t bytes) override {
        // Recorded before the room check, so a refused request is counted too; the tests without
        // room rely on seeing exactly one entry.
        announced.push_back(bytes);
        if (!hasRoom_) return false;
        bytes_.assign(bytes, '\0');
        // The put area points straight into bytes_, so the string must not be resized or
        // reassigned while the stream is still writing.
        setp(bytes_.data(), bytes_.data() + bytes_.size());
        return true;
    }
    Bytes written() const {
        // pptr is null until a reserve has succeeded, which is how a refused output yields an
        // empty result. Otherwise it marks how far the writer got, so a short write shows up as
        // fewer bytes than were announced.
        const char* end = pptr();
        return end ? Bytes(bytes_.data(), end) : Bytes();
    }

    std::vector<std::uint64_t> announced;

  private:
    bool hasRoom_;
    std::string bytes_;
};

// Text alone comes to 12 blocks * 40 paragraphs * 300 units * 2 bytes = 288000 bytes, which is
// more than the 4 * 64 * 1024 = 262144 that the sized output test requires. Shrinking any of these
// counts can break that precondition.
std::unique_ptr<FmtObject> documentWithContent() {
    auto document = std::make_unique<FmtObject>(kFmtVersion);
    document->setTitle(u"My Document Title");
    StyleDefBase* style = addParaStyle(*document, u"p");
    for (int k = 0; k < 12; ++k) {
        TextBlock* block = document->newTextBlock();
        for (int p = 0; p < 40; ++p) {
            block->newParagraph(style);
            // The letter changes with each paragraph, so pieces written in the wrong order give
            // different bytes.
            block->append(std::u16string(300, static_cast<char16_t>(u'a' + p % 26)), style);
        }
        block->addLink(u"http://127.0.0.1/x");
        block->append(u"link", style);
    }
    return document;
}

// The sizes add up as 14 header bytes, two 4-byte fields, 342 bytes of content and 2 closing zero
// bytes: 14 + 8 + 342 + 2 = 366. The 342 is the document record of 48 plus the base style's 294,
// and the 294 is a fixed part of 274 plus 20 bytes of name.
TEST(DocumentStream, EmptyDocumentIs366Bytes) {
    FmtObject document(kFmtVersion);
    const Bytes b = writeDocument(document);
    // Stops the test on a wrong size, because the fixed offsets below would otherwise read past
    // the end.
    ASSERT_EQ(b.size(), 366u);
    EXPECT_EQ(slice(b, 0, 14), hex({0x08, 0x07, 0, 0, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(u32At(b, 14), 0u);
    EXPECT_EQ(u32At(b, 18), 342u);
    // The document record.
    EXPECT_EQ(u32At(b, 22), 48u);
    EXPECT_EQ(slice(b, 26, 16), Bytes(16, 0));
    EXPECT_EQ(u32At(b, 42), 0x80000000u);
    EXPECT_EQ(u32At(b, 46), 0u);
    EXPECT_EQ(u16At(b, 50), 0u);  // title bytes
    EXPECT_EQ(u16At(b, 52), 0u);  // path bytes
    EXPECT_EQ(u16At(b, 54), 1u);  // styles
    EXPECT_EQ(slice(b, 56, 14), Bytes(14, 0));
    // The base style's record, then its name.
    const std::size_t style = 70;
    EXPECT_EQ(u32At(b, style), 294u);
    // Compares the raw memory of the style record with the stream, so the in-memory layout of its
    // first 274 bytes has to be the stored layout.
    EXPECT_EQ(0, std::memcmp(&b[style], &document.baseStyle()->record(), 274));
    // "[Default]" is 9 units plus a terminator, 10 * 2 = 20 bytes.
    const Bytes name = slice(b, style + 274, 20);
    EXPECT_EQ(name, hex({'[', 0, 'D', 0, 'e', 0, 'f', 0, 'a', 0, 'u', 0, 'l', 0, 't', 0, ']', 0, 0, 0}));
    EXPECT_EQ(slice(b, 364, 2), hex({0, 0}));
}

// The title has 17 units; with its terminator that is 18 * 2 = 36 bytes. The same 36 must appear
// in the total, in the content length at offset 18 and in the title's own byte count at offset 50,
// while an empty path adds nothing.
TEST(DocumentStream, TitleAndPathCountInTheDocumentSize) {
    FmtObject document(kFmtVersion);
    document.setTitle(u"My Document Title");
    const Bytes b = writeDocument(document);
    EXPECT_EQ(b.size(), 366u + 36u);
    EXPECT_EQ(u32At(b, 18), 342u + 36u);
    EXPECT_EQ(u16At(b, 50), 36u);
    EXPECT_EQ(u16At(b, 52), 0u);
}

TEST(DocumentStream, RenamedStyleIsWrittenWithItsNewSizes) {
    FmtObject document(kFmtVersion);
    auto style = document.baseStyle()->deriveParaStyle(u"abc");
    // Fetched before the move, since style is empty afterwards; the document then owns the object
    // this pointer refers to.
    StyleDefBase* listed = style.get();
    document.addStyle(std::move(style));
    // Renaming after the style was added would expose a stale size: "abc" takes 8 bytes, "abcdef"
    // takes 14, so the record must grow from 282 to 288.
    listed->setStyleName(u"abcdef");
    const Bytes b = writeDocument(document);
    // The base style starts at 70 and takes 294 bytes, so the added style begins at 364.
    const std::size_t second = 70 + 294;
    EXPECT_EQ(u32At(b, second), 274u + 14u);
    EXPECT_EQ(u16At(b, second + 246), 14u);
    EXPECT_EQ(u32At(b, 18), 342u + 288u);
}

// An empty string writes nothing, not even a terminator, while any other string is followed by one
// zero unit.
TEST(DocumentStream, WriteStringRule) {
    struct Case {
        std::u16string text;
        Bytes expected;
    };
    // The explicit count of 3 keeps the unit after the embedded zero; built from the literal
    // alone, the string would end at "a".
    const Case cases[] = {
        {u"", {}},
        {u"abc", hex({'a', 0, 'b', 0, 'c', 0, 0, 0})},
        {std::u16string(u"a\0b", 3), hex({'a', 0, 0, 0, 'b', 0, 0, 0})},
    };
    for (const Case& c : cases) {
        std::ostringstream out(std::ios::binary);
        QDFmtWriter writer(out);
        writer.writeString(c.text);
        const std::string s = out.str();
        EXPECT_EQ(Bytes(s.begin(), s.end()), c.expected);
    }
}

// The length at offset 4 counts what follows the first 8 bytes: 16 + 2 + 20 + 2 + 12 = 52, and 8 +
// 52 = 60. The last 12 bytes are "Arial" with its terminator.
TEST(DocumentStream, EmptyBlockIs60Bytes) {
    FmtObject document(kFmtVersion);
    TextBlock* block = document.newTextBlock();
    const Bytes b = writeBlock(*block);
    ASSERT_EQ(b.size(), 60u);
    EXPECT_EQ(u16At(b, 0), 0u);
    EXPECT_EQ(u16At(b, 2), 2u);
    EXPECT_EQ(u32At(b, 4), 52u);
    EXPECT_EQ(slice(b, 8, 16), Bytes(16, 0));
    EXPECT_EQ(u16At(b, 24), 0x11Fu);
    EXPECT_EQ(slice(b, 26, 20), Bytes(20, 0));
    EXPECT_EQ(u16At(b, 46), 1u);
    EXPECT_EQ(slice(b, 48, 12), hex({'A', 0, 'r', 0, 'i', 0, 'a', 0, 'l', 0, 0, 0}));
}

// The sizes are running totals on one stream: 6 for the paragraph, 20 more for the run, 6 for "ab"
// with its terminator, then 274 + 4 for the style named "p", giving 310 before the block. Reading
// the stream after each visit shows that no bytes stay behind in the writer.
TEST(DocumentStream, EachVisitLeavesItsRecordsInTheStream) {
    FmtObject document(kFmtVersion);
    StyleDefBase* style = addParaStyle(document, u"p");
    TextBlock* block = document.newTextBlock();
    block->newParagraph(style);
    block->append(u"text", style);
    std::ostringstream out(std::ios::binary);
    QDFmtWriter writer(out);
    // Measured on its own beforehand, so the last step can be checked without fixing the block's
    // size here.
    const std::size_t blockBytes = writeBlock(*block).size();
    const struct {
        std::function<void()> visit;
        std::size_t size;
    } steps[] = {
        {[&] { writer.visitParagraph(*block->paragraphs()[0]); }, 6},
        {[&] { writer.visitCharRun(block->runs()[0]); }, 26},
        {[&] { writer.writeString(u"ab"); }, 32},
        {[&] { writer.visitStyle(*style); }, 32 + 274 + 4},
        {[&] { writer.visitTextBlock(*block); }, 310 + blockBytes},
    };
    int step = 0;
    for (const auto& s : steps) {
        s.visit();
        EXPECT_EQ(out.str().size(), s.size) << "after step " << ++step;
    }
}

TEST(DocumentStream, LargeDocumentDecodesBlockForBlock) {
    // Far more than the writer collects before it writes: the pieces must follow each other in order.
    FmtObject document(kFmtVersion);
    StyleDefBase* style = addParaStyle(document, u"p");
    std::vector<std::u16string> texts;
    for (int k = 0; k < 12; ++k) {
        TextBlock* block = document.newTextBlock();
        texts.emplace_back();
        for (int p = 0; p < 40; ++p) {
            block->newParagraph(style);
            // The letter depends on both block and paragraph, so neighbouring blocks differ at the
            // same position and swapped pieces are noticed.
            const std::u16string text(300, static_cast<char16_t>(u'a' + (k + p) % 26));
            block->append(text, style);
            texts.back() += text + u"\n";
        }
    }
    const Bytes bytes = writeDocument(document);
    ASSERT_GT(bytes.size(), 200000u);
    const qdhost::DecodeResult result = qdhost::decodeStream(bytes.data(), bytes.size());
    ASSERT_TRUE(result.ok()) << result.error().offset << ": " << result.error().message;
    ASSERT_EQ(result.document().textBlocks.size(), 12u);
    // The last block is left out because no following block has closed its final paragraph with a
    // break, so its text lacks the last newline expected in texts.
    for (std::size_t k = 0; k + 1 < texts.size(); ++k) {
        // Every block but the last was finished with a break when the next one began.
        EXPECT_EQ(result.document().textBlocks[k].text.substr(0, texts[k].size()), texts[k]) << "block " << k;
    }
    // The base style and "p".
    EXPECT_EQ(result.document().styles.size(), 2u);
}

TEST(DocumentStream, BlockWithMoreRecordsThanAPieceHoldsDecodesRecordForRecord) {
    // Run, run style and paragraph records each outnumber what the writer collects at a time.
    FmtObject document(kFmtVersion);
    StyleDefBase* para = addParaStyle(document, u"p");
    StyleDefBase* bold = addCharStyle(document, u"b");
    bold->record().fontRecord.lfWeight = 700;
    bold->record().charPresence |= CharPresence::kWeight;
    TextBlock* block = document.newTextBlock();
    block->limitOn = false;
    for (int p = 0; p < 12000; ++p) {
        block->newParagraph(para);
        // Changing style every few paragraphs keeps neighbouring text from sharing one run, so the
        // run count grows with the paragraph count.
        block->append(u"x", p % 3 == 0 ? bold : para);
    }
    block->finish(true);
    // 65536 / 18 is 3640 in integer division, and 3641 records of 18 bytes already take 65538
    // bytes. This guards the premise of the test.
    ASSERT_GT(block->runs().size(), 65536u / 18);
    const Bytes bytes = writeDocument(document);
    const qdhost::DecodeResult result = qdhost::decodeStream(bytes.data(), bytes.size());
    ASSERT_TRUE(result.ok()) << result.error().offset << ": " << result.error().message;
    const auto& decoded = result.document().textBlocks.at(0);
    // The counts must match before the loop, which indexes both lists with the same i.
    ASSERT_EQ(decoded.runs.size(), block->runs().size());
    for (std::size_t i = 0; i < decoded.runs.size(); ++i) {
        const CharRun& want = block->runs()[i];
        ASSERT_EQ(decoded.runs[i].first, want.first) << "run " << i;
        ASSERT_EQ(decoded.runs[i].runLength, want.runLength) << "run " << i;
        ASSERT_EQ(decoded.runs[i].fontNumber, want.fontNumber) << "run " << i;
        ASSERT_EQ(decoded.runs[i].charStyleNumber, want.charStyleNumber) << "run " << i;
    }
    ASSERT_EQ(decoded.paragraphs.size(), block->paragraphs().size());
    for (std::size_t i = 0; i < decoded.paragraphs.size(); ++i) {
        const Paragraph& want = *block->paragraphs()[i];
        ASSERT_EQ(decoded.paragraphs[i].first, want.first) << "paragraph " << i;
        ASSERT_EQ(decoded.paragraphs[i].last, want.last) << "paragraph " << i;
        ASSERT_EQ(decoded.paragraphs[i].formatNumber, want.formatNumber) << "paragraph " << i;
        ASSERT_EQ(decoded.paragraphs[i].paraStyleNumber, want.paraStyleNumber) << "paragraph " << i;
    }
}

TEST(DocumentStream, WriterReportsAFailedStreamAndKeepsWriting) {
    FmtObject document(kFmtVersion);
    std::ostringstream out(std::ios::binary);
    out.setstate(std::ios::badbit);
    QDFmtWriter writer(out);
    // The stream is already bad here, yet the writer reports failure only after a visit has tried
    // to write.
    EXPECT_TRUE(writer.good());
    EXPECT_FALSE(writer.visitFmtObject(document));
    EXPECT_FALSE(writer.good());
}

TEST(DocumentStream, ASizedOutputIsToldTheLengthFirstAndGetsTheSameBytes) {
    std::unique_ptr<FmtObject> document = documentWithContent();
    const Bytes expected = writeDocument(*document);
    ASSERT_GT(expected.size(), 4u * 64 * 1024) << "more than the writer collects at a time";
    StringSizedOutput output(true);
    std::ostream stream(&output);
    QDFmtWriter writer(stream);
    EXPECT_TRUE(writer.visitFmtObject(*document));
    // One entry, equal to the full length: the size is announced once for the whole document, not
    // piece by piece.
    EXPECT_EQ(output.announced, std::vector<std::uint64_t>{expected.size()});
    EXPECT_TRUE(output.written() == expected);
    EXPECT_TRUE(stream.good());
}

// A block visited on its own is announced with its record's length, short text or long, and written in
// place with the bytes it has on a plain stream; an output without room gets nothing of it.
TEST(DocumentStream, ABlockVisitedAloneIsAnnouncedToASizedOutput) {
    std::unique_ptr<FmtObject> document = documentWithContent();
    const TextBlock& longBlock = *document->textBlocks().front();
    FmtObject small(kFmtVersion);
    StyleDefBase* style = addParaStyle(small, u"td");
    TextBlock* shortBlock = small.newTextBlock();
    shortBlock->newParagraph(style);
    shortBlock->append(u"cell", style);
    shortBlock->finish(false);
    // The cast gives both list elements the type const TextBlock*, without which the list's
    // element type could not be deduced.
    for (const TextBlock* block : {&longBlock, static_cast<const TextBlock*>(shortBlock)}) {
        const Bytes expected = writeBlock(*block);
        StringSizedOutput output(true);
        std::ostream stream(&output);
        QDFmtWriter writer(stream);
        EXPECT_TRUE(writer.visitTextBlock(*block));
        EXPECT_EQ(output.announced, std::vector<std::uint64_t>{expected.size()});
        EXPECT_TRUE(output.written() == expected) << expected.size();

        StringSizedOutput full(false);
        std::ostream failing(&full);
        QDFmtWriter refused(failing);
        EXPECT_FALSE(refused.visitTextBlock(*block));
        EXPECT_FALSE(failing.good());
        EXPECT_TRUE(full.written().empty());
    }
}

// A sized output that keeps only part of what it is told, in its put area or (with none) in a string
// that its overflow fills.
class PartialSizedOutput : public SizedOutput {
  public:
    // kept limits how many bytes are stored; putArea chooses whether they arrive through the put
    // area or one at a time through overflow.
    PartialSizedOutput(std::size_t kept, bool putArea) : kept_(kept), putArea_(putArea) {}
    // Returns true even when less than the announced length is kept, so the shortage only shows
    // during writing.
    bool reserve(std::uint64_t bytes) override {
        bytes_.assign(std::min<std::uint64_t>(bytes, kept_), '\0');
        if (putArea_) setp(bytes_.data(), bytes_.data() + bytes_.size());
        return true;
    }
    Bytes written() const {
        // used_ counts only the bytes taken by overflow; with a put area the count comes from the
        // put pointer instead.
        const std::size_t count = putArea_ ? static_cast<std::size_t>(pptr() - pbase()) : used_;
        return Bytes(bytes_.begin(), bytes_.begin() + static_cast<long>(count));
    }

  protected:
    int_type overflow(int_type c) override {
        // Returning eof tells the stream that the byte was not stored. With a put area this
        // happens as soon as the area is full; without one, when used_ reaches the kept size,
        // which is at once if reserve was never called.
        if (putArea_ || traits_type::eq_int_type(c, traits_type::eof()) || used_ == bytes_.size())
            return traits_type::eof();
        bytes_[used_++] = traits_type::to_char_type(c);
        return c;
    }

  private:
    std::size_t kept_;
    bool putArea_;
    std::string bytes_;
    std::size_t used_ = 0;
};

TEST(DocumentStream, AnOutputThatKeepsLessGetsTheStreamsFirstBytesInOrderAndFails) {
    std::unique_ptr<FmtObject> document = documentWithContent();
    const Bytes expected = writeDocument(*document);
    struct Case {
        std::size_t kept;
        bool putArea;
    };
    // Cut inside the first block's text, inside its records, and one byte short of the end; once
    // without a put area, where every byte goes through the stream.
    const Case cases[] = {{1000, true},
                          {expected.size() / 12 - 100, true},
                          {expected.size() - 1, true},
                          {expected.size() - 1, false}};
    // The document has twelve similar blocks, so a twelfth of its length falls near the end of the
    // first one. Comparing with the first kept bytes checks both that the output was filled
    // completely and that nothing was skipped before the cut.
    for (const Case& c : cases) {
        PartialSizedOutput output(c.kept, c.putArea);
        std::ostream stream(&output);
        QDFmtWriter writer(stream);
        EXPECT_FALSE(writer.visitFmtObject(*document)) << c.kept;
        EXPECT_FALSE(stream.good()) << c.kept;
        EXPECT_TRUE(output.written() == slice(expected, 0, c.kept)) << c.kept;
    }
}

TEST(DocumentStream, AnOutputWithoutAPutAreaGetsTheSameBytesThroughTheStream) {
    std::unique_ptr<FmtObject> document = documentWithContent();
    const Bytes expected = writeDocument(*document);
    PartialSizedOutput output(expected.size(), false);
    std::ostream stream(&output);
    QDFmtWriter writer(stream);
    EXPECT_TRUE(writer.visitFmtObject(*document));
    EXPECT_TRUE(output.written() == expected);
}

TEST(DocumentStream, ASizedOutputWithoutRoomGetsNothing) {
    std::unique_ptr<FmtObject> document = documentWithContent();
    StringSizedOutput output(false);
    std::ostream stream(&output);
    QDFmtWriter writer(stream);
    EXPECT_FALSE(writer.visitFmtObject(*document));
    EXPECT_FALSE(writer.good());
    EXPECT_FALSE(stream.good());
    // The length was announced once and not tried again after the refusal.
    EXPECT_EQ(output.announced.size(), 1u);
    EXPECT_TRUE(output.written().empty());
}

TEST(DocumentStream, ADocumentThatDoesNotFitIsRefusedBeforeAnyLengthIsAnnounced) {
    FmtObject document(kFmtVersion);
    // The title would need (40000 + 1) * 2 = 80002 bytes, more than the 65535 that its 16-bit byte
    // count can hold.
    document.setTitle(std::u16string(40000, u't'));
    StringSizedOutput output(true);
    std::ostream stream(&output);
    QDFmtWriter writer(stream);
    EXPECT_THROW(writer.visitFmtObject(document), FmtException);
    // The exception has to come before reserve, so an output is never prepared for a document that
    // cannot be written.
    EXPECT_TRUE(output.announced.empty());
    EXPECT_TRUE(output.written().empty());
}

TEST(DocumentStream, DeletingThroughTheVisitorRunsTheWriterDestructor) {
    std::ostringstream out(std::ios::binary);
    // Declared after out, so it is destroyed first, while the stream it writes to still exists.
    // Deletion goes through FmtVisitor, which is undefined behaviour unless that base has a
    // virtual destructor.
    std::unique_ptr<FmtVisitor> visitor = std::make_unique<QDFmtWriter>(out);
    EXPECT_TRUE(visitor->good());
    static_assert(!std::is_copy_constructible_v<FmtVisitor>);
    static_assert(!std::is_copy_assignable_v<QDFmtWriter>);
    static_assert(std::has_virtual_destructor_v<FmtVisitor>);
}

}  // namespace
