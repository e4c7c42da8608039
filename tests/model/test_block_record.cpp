/*
 * Writes text blocks and whole documents into memory and checks the bytes that come out, then
 * checks which contents the writer refuses. The layout tests build a block through its own
 * methods, write it with the stream helpers and step an offset through the records in the order
 * they are written. The limit tests fill a block or document up to or past what 16 bits can hold
 * and expect either success or an FmtException with the stream left empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "model/fmt_exception.h"
#include "model/fmt_object.h"
#include "model_fixture.h"
#include "stream_bytes.h"

namespace {

// Offsets inside a block record whose text has `units` UTF-16 units.
struct Layout {
    std::size_t units;
    // Two 16-bit fields come before the text, hence the 4. With 4 units the record size stands at
    // 12, the counts at 16, the flags at 32 and the first record at 34.
    std::size_t size() const { return 4 + 2 * units; }
    // The 32-bit size covers the bytes from here on, not itself or the text.
    std::size_t counts() const { return size() + 4; }
    std::size_t flags() const { return counts() + 16; }
    std::size_t records() const { return flags() + 2; }
};

TEST(BlockRecord, OneParagraphBlockIs362) {
    BlockFixture f;
    f.block->newParagraph(f.para);
    f.block->append(u"ab", f.para);
    // finish(true) adds the line feed and the NUL, and with the NUL a null paragraph, so one
    // newParagraph ends up as two paragraphs.
    f.block->finish(true);
    ASSERT_EQ(f.block->runs().size(), 1u);
    ASSERT_EQ(f.block->fonts().size(), 1u);
    ASSERT_EQ(f.block->paragraphs().size(), 2u);
    ASSERT_EQ(f.block->paraFormats().size(), 1u);
    const Bytes b = writeBlock(*f.block);
    const Layout l{4};
    EXPECT_EQ(u16At(b, 0), 3u);  // "ab" and the line feed; the NUL is written but not counted
    EXPECT_EQ(u16At(b, 2), 2u);
    EXPECT_EQ(u16At(b, 4), u'a');
    EXPECT_EQ(u16At(b, 8), u'\n');
    EXPECT_EQ(u16At(b, 10), 0u);
    // The sum is 18 for counts and flags, 20 for the run, 50 for the font, 12 for the paragraphs,
    // 62 + 32 for their format, 80 for the font extension, 20 zeros, 18 + 36 for the second
    // records and 14 at the end.
    EXPECT_EQ(u32At(b, l.size()), 362u);
    EXPECT_EQ(b.size(), l.counts() + 362u);
    const std::uint16_t counts[8] = {1, 1, 2, 1, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(u16At(b, l.counts() + 2 * i), counts[i]) << i;
    EXPECT_EQ(u16At(b, l.flags()), 0x11Fu);

    std::size_t at = l.records();
    // The run's first record.
    EXPECT_EQ(u16At(b, at), 1u);
    // Positions count from 1, so 1 to 3 covers "a", "b" and the line feed, and the NUL at 4 lies
    // outside the run.
    EXPECT_EQ(u16At(b, at + 2), 1u);
    EXPECT_EQ(u16At(b, at + 4), 3u);
    EXPECT_EQ(u32At(b, at + 8), 0x40000000u);
    EXPECT_EQ(u32At(b, at + 16), 0x50000000u);
    at += 20;
    // The font record.
    EXPECT_EQ(0, std::memcmp(&b[at], &f.block->fonts()[0]->fontRecord, 50));
    at += 50;
    // The paragraphs' first records: format 1, 1..3, then the null paragraph on the NUL at 4.
    const std::uint16_t paragraphs[6] = {1, 1, 3, 1, 4, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(u16At(b, at + 2 * i), paragraphs[i]) << i;
    at += 12;
    // The format goes out in two parts: bytes 0 to 61 here, and the 32 bytes after them once the
    // font extension and 20 zero bytes have been written.
    EXPECT_EQ(0, std::memcmp(&b[at], f.block->paraFormats()[0].get(), 62));
    at += 62;
    EXPECT_EQ(0, std::memcmp(&b[at], &f.block->fonts()[0]->fontRecordExt, 80));
    at += 80;
    EXPECT_EQ(Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 20)), Bytes(20, 0));
    at += 20;
    EXPECT_EQ(
        0, std::memcmp(&b[at], reinterpret_cast<const unsigned char*>(f.block->paraFormats()[0].get()) + 62,
                       32));
    at += 32;
    // The second records of run and paragraphs: style numbers and zeros.
    EXPECT_EQ(u16At(b, at), 2u);
    at += 18;
    EXPECT_EQ(u16At(b, at), 2u);
    // The null paragraph carries the same style number as the real one.
    EXPECT_EQ(u16At(b, at + 18), 2u);
    at += 36;
    EXPECT_EQ(u16At(b, at), 1u);
    at += 2;
    // The closing 12 bytes are checked by their number alone.
    EXPECT_EQ(at + 12, b.size());
}

TEST(BlockRecord, TablesLinksAndCellFormats) {
    BlockFixture f;
    auto row = std::make_unique<TableRow>(*f.block, 0);
    for (int i = 0; i < 3; ++i) {
        TableCell* c = row->addCell();
        c->first = static_cast<std::uint16_t>(i + 1);
        c->last = static_cast<std::uint16_t>(i + 1);
        c->x = 100 * i;
        // A negative width has to survive: -5 is written as the 32-bit pattern 0xFFFFFFFB.
        c->width = -5;
        c->formatNumber = 1;
    }
    f.block->addRow(std::move(row));
    const Box border{1, 2, 3, 4};
    f.block->addCellFormat(0xABCDEF, 1, &border, nullptr, 9);
    f.block->addLink(u"");
    f.block->addLink(u"http://x");
    const Bytes b = writeBlock(*f.block);
    const Layout l{0};
    const std::uint32_t expected = 52 + 66 + 28 + 14 + (14 + 18);
    EXPECT_EQ(u32At(b, l.size()), expected);
    EXPECT_EQ(b.size(), l.counts() + expected);
    const std::uint16_t counts[8] = {0, 0, 0, 0, 0, 1, 1, 2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(u16At(b, l.counts() + 2 * i), counts[i]) << i;
    std::size_t at = l.records();
    // Row record, then its cells.
    EXPECT_EQ(u16At(b, at), 1u);
    EXPECT_EQ(u16At(b, at + 2), 3u);
    EXPECT_EQ(Bytes(b.begin() + static_cast<long>(at + 4), b.begin() + static_cast<long>(at + 12)),
              Bytes(8, 0));
    at += 12;
    for (int i = 0; i < 3; ++i, at += 18) {
        EXPECT_EQ(u16At(b, at), i + 1);
        EXPECT_EQ(u16At(b, at + 2), i + 1);
        EXPECT_EQ(u32At(b, at + 4), static_cast<std::uint32_t>(100 * i));
        EXPECT_EQ(u32At(b, at + 8), static_cast<std::uint32_t>(-5));
        EXPECT_EQ(u16At(b, at + 12), 1u);
        EXPECT_EQ(u32At(b, at + 14), 0u);
    }
    // Cell format.
    EXPECT_EQ(u16At(b, at), 1u);
    EXPECT_EQ(u16At(b, at + 6), 4u);
    EXPECT_EQ(u32At(b, at + 16), 0xABCDEFu);
    EXPECT_EQ(b.at(at + 20), 1u);
    EXPECT_EQ(u16At(b, at + 22), 9u);
    at += 28;
    // Links: the empty URL writes its record only.
    EXPECT_EQ(u16At(b, at), 1u);
    EXPECT_EQ(b.at(at + 2), 1u);
    EXPECT_EQ(u32At(b, at + 10), 0u);
    at += 14;
    EXPECT_EQ(u16At(b, at), 2u);
    EXPECT_EQ(u32At(b, at + 10), 18u);
    EXPECT_EQ(u16At(b, at + 14), u'h');
    EXPECT_EQ(u16At(b, at + 14 + 16), 0u);
}

TEST(BlockRecord, RunRecordCarriesTheLink) {
    BlockFixture f;
    f.block->newParagraph(f.para);
    f.block->addLink(u"http://a");
    // The run picks up the link added just before it, so addLink has to come first.
    f.block->append(u"x", nullptr);
    const Bytes b = writeBlock(*f.block);
    // The block isn't finished, so its text is the single unit "x" and the run record starts at
    // 28.
    const std::size_t run = Layout{1}.records();
    EXPECT_EQ(u16At(b, run + 12), 1u);
    EXPECT_EQ(b.at(run + 14), 0u);
    EXPECT_EQ(b.at(run + 15), 1u);
}

TEST(BlockRecord, DocumentWithBlocks) {
    BlockFixture f;
    f.block->newParagraph(f.para);
    f.block->append(u"ab", f.para);
    f.document.newTextBlock();
    const Bytes b = writeDocument(f.document);
    EXPECT_EQ(u16At(b, 2), 2u);
    const std::size_t first = 14;
    // The first block takes 12 + 4 + 362 bytes, so the second starts at 392. The test doesn't call
    // finish, yet the text is measured with 4 units: the line feed and the NUL are there by the
    // time the document is written.
    const std::size_t second = first + (4 + 2 * 4) + 4 + 362;
    EXPECT_EQ(u32At(b, second + 4), 52u);
    // An empty block takes 4 bytes before its size, 4 for the size and 52 after it, which puts the
    // tail at 452.
    const std::size_t tail = second + 60;
    EXPECT_EQ(u32At(b, tail), 0u);
    EXPECT_EQ(u32At(b, tail + 4), 48u + 294u + 278u);
    EXPECT_EQ(b.size(), tail + 8 + 48 + 294 + 278 + 2);
}

// Counts and lengths that the stream holds in 16 bits are never written wrapped.
TEST(StreamLimits, OverflowingDocumentsAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(BlockFixture&)> build;
        bool refused;
    };
    // A fresh block has no runs, so n is the exact count, and 65535 and 65536 sit on either side
    // of the limit.
    auto manyRuns = [](int n) {
        return [n](BlockFixture& f) {
            for (int i = 0; i < n; ++i) f.block->addRun(nullptr, 1, 0, 0);
        };
    };
    const Case cases[] = {
        {"65535 runs", manyRuns(65535), false},
        {"65536 runs", manyRuns(65536), true},
        {"text of 65536 units",
         [](BlockFixture& f) {
             f.block->newParagraph(f.para);
             f.block->limitOn = false;
             f.block->append(std::u16string(65536, u'x'), nullptr);
         },
         true},
        {"text of 65535 units", [](BlockFixture& f) { f.block->setText(std::u16string(65535, u'x')); },
         false},
        // A paragraph ends one past its text (on the NUL once finished): that position needs 16 bits too.
        {"paragraph text of 65535 units",
         [](BlockFixture& f) {
             // The units stand at 1 to 65535, so the paragraph ends at 65536, which doesn't fit,
             // though the same length passes through setText without a paragraph.
             f.block->newParagraph(f.para);
             f.block->limitOn = false;
             f.block->append(std::u16string(65535, u'x'), nullptr);
         },
         true},
        {"paragraph text of 65534 units, finished",
         [](BlockFixture& f) {
             f.block->newParagraph(f.para);
             f.block->limitOn = false;
             f.block->append(std::u16string(65534, u'x'), nullptr);
             // The NUL lands at 65535, the last position that fits.
             f.block->finish(false);
         },
         false},
        {"paragraph text of 65534 units and its closing break",
         [](BlockFixture& f) {
             f.block->newParagraph(f.para);
             f.block->limitOn = false;
             f.block->append(std::u16string(65534, u'x'), nullptr);
             // The line feed makes 65535 units and pushes the NUL to 65536.
             f.block->finish(true);
         },
         true},
        {"fonts",
         [](BlockFixture& f) {
             FontRecord r{};
             // The third argument differs each time, so no two requests are equal and the count
             // reaches 65536 even if equal fonts are shared.
             for (std::uint32_t i = 0; i < 65536; ++i) f.block->addFont(r, FontRecordExt{}, i, 0);
         },
         true},
        {"paragraphs",
         [](BlockFixture& f) {
             for (int i = 0; i < 65536; ++i) f.block->insertParagraph(nullptr, 1, 1, 0);
         },
         true},
        {"paragraph formats",
         [](BlockFixture& f) {
             ParaDef p{};
             for (int i = 0; i < 65536; ++i) {
                 // i runs through all 65536 values of a 16-bit indent, with 65535 stored as -1, so
                 // every format differs from the others. i >> 16 stays 0 in this range.
                 p.leftIndent = static_cast<std::int16_t>(i);
                 p.rightIndent = static_cast<std::int16_t>(i >> 16);
                 f.block->addParaFormat(p, p);
             }
         },
         true},
        {"rows",
         [](BlockFixture& f) {
             for (int i = 0; i < 65536; ++i) f.block->addRow(std::make_unique<TableRow>(*f.block, 0));
         },
         true},
        {"cells of a row",
         [](BlockFixture& f) {
             auto row = std::make_unique<TableRow>(*f.block, 0);
             for (int i = 0; i < 65536; ++i) row->addCell();
             f.block->addRow(std::move(row));
         },
         true},
        {"cell formats",
         [](BlockFixture& f) {
             for (std::uint32_t i = 0; i < 65536; ++i) f.block->addCellFormat(i, 0, nullptr, nullptr, 0);
         },
         true},
        {"links of a block",
         [](BlockFixture& f) {
             for (int i = 0; i < 65536; ++i) f.block->addLink(u"");
         },
         true},
        {"link ids of a document",
         [](BlockFixture& f) {
             // Each block alone stays within 16 bits, but the ids run on through the document, and
             // 80000 of them don't fit.
             for (int i = 0; i < 40000; ++i) f.block->addLink(u"");
             TextBlock* next = f.document.newTextBlock();
             for (int i = 0; i < 40000; ++i) next->addLink(u"");
         },
         true},
        {"styles",
         [](BlockFixture& f) {
             // The base style and "p" are already in the document, so 65534 more make 65536.
             for (int i = 0; i < 65534; ++i)
                 f.document.addStyle(std::make_unique<CharStyleDef>(nullptr, u"c", nullptr, nullptr));
         },
         true},
        {"style name of 32767 units",
         [](BlockFixture& f) { f.para->setStyleName(std::u16string(32767, u'n')); }, true},
        {"style name of 32766 units",
         [](BlockFixture& f) { f.para->setStyleName(std::u16string(32766, u'n')); }, false},
        {"title", [](BlockFixture& f) { f.document.setTitle(std::u16string(32767, u't')); }, true},
        {"path", [](BlockFixture& f) { f.document.setPath(std::u16string(32767, u'p')); }, true},
        {"text blocks",
         [](BlockFixture& f) {
             // Static, so that it outlives the blocks should they keep a reference to it. With the
             // fixture's own block the 65535 added here make 65536.
             static std::uint16_t counter = 1;
             for (int i = 0; i < 65535; ++i) f.document.add(std::make_unique<TextBlock>(f.document, counter));
         },
         true},
    };
    // Each case gets its own fixture, because the builders count on a document that holds just the
    // base style, "p" and one block.
    for (const Case& c : cases) {
        BlockFixture f;
        c.build(f);
        std::ostringstream out(std::ios::binary);
        QDFmtWriter writer(out);
        if (c.refused) {
            EXPECT_THROW(writer.visitFmtObject(f.document), FmtException) << c.what;
            // An empty stream shows that the limits are checked ahead of the first byte, not when
            // the field in question is reached, so a refusal never leaves half a document behind.
            EXPECT_TRUE(out.str().empty()) << c.what;
        } else {
            EXPECT_TRUE(writer.visitFmtObject(f.document)) << c.what;
        }
    }
}

TEST(StreamLimits, SingleVisitsRefuseWrappedValuesToo) {
    BlockFixture f;
    f.block->setText(std::u16string(65536, u'x'));
    std::ostringstream out(std::ios::binary);
    QDFmtWriter writer(out);
    EXPECT_THROW(writer.visitTextBlock(*f.block), FmtException);
    // The limit for names fits a byte length that includes the NUL: 32766 units give 65534 bytes,
    // 32767 give 65536, and these 40000 give 80002.
    f.para->setStyleName(std::u16string(40000, u'n'));
    EXPECT_THROW(writer.visitStyle(*f.para), FmtException);
    // Covers both visits at once; the same writer is used again after its first exception.
    EXPECT_TRUE(out.str().empty());
}

}  // namespace
