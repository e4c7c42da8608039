/*
 * Drives the filter's convert step directly, with a recording reader in front and a counting
 * writer behind it, so that what the frame passes to each side can be read back. The fixture
 * builds the filter and the reader on one log. Most tests go through convertWithPath, which gives
 * the filter a parameter record first and converts with the same record. They then compare the
 * folder name, the document's path and title, and the byte count with what the log and the writer
 * kept. The refusal test calls convert itself, since it has to leave out one part at a time.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/code_page.h"
#include "frame/throw_code.h"
#include "test_reader.h"

namespace {

// Counts the documents it visits and nothing else.
class CountingVisitor : public FmtVisitor {
  public:
    int documents = 0;
    bool good() const override { return true; }
    bool visitSection(const Section&) override { return true; }
    bool visitObjectEntry(const ObjectEntry&) override { return true; }
    bool visitEmbeddedObject(const EmbeddedObject&) override { return true; }
    bool visitLink(const Link&) override { return true; }
    bool visitObjectData(const ObjectData&) override { return true; }
    bool visitCellFormat(const CellFormat&) override { return true; }
    bool visitCell(const TableCell&) override { return true; }
    bool visitRow(const TableRow&) override { return true; }
    bool visitStyle(const StyleDefBase&) override { return true; }
    bool visitParagraph(const Paragraph&) override { return true; }
    bool visitParaDef(const ParaDef&) override { return true; }
    bool visitCharRun(const CharRun&) override { return true; }
    bool visitFontDef(const FontDef&) override { return true; }
    bool visitTextBlock(const TextBlock&) override { return true; }
    bool visitFmtObject(FmtObject&) override {
        // This count is the only trace a visit leaves. Zero after a refused or failed conversion
        // shows that the writer was never reached.
        ++documents;
        return false;  // not looked at by the frame
    }
    bool visitString(const std::string&) override { return true; }
    bool visitParaDefExt(const ParaDef&) override { return true; }
    bool visitFontDefExt(const FontDef&) override { return true; }
    bool visitParagraphStyle(const Paragraph&) override { return true; }
    bool visitCharRunStyle(const CharRun&) override { return true; }
};

class Convert : public ::testing::Test {
  protected:
    // Declared before filter and reader because both are built from it, and members are
    // constructed in the order they are declared.
    ReaderLog log;
    TestFilter filter{log};
    TestReader reader{log, nullptr};
    CountingVisitor writer;
    const BYTE bytes[4] = {'<', 'a', '/', '>'};
    HGLOBAL result = nullptr;

    // The record is all zero except for the path, so a null sourcePath means a record that names
    // no source. keepParams has to run before convert, and both get the same record. A null count
    // is passed on as it is.
    FilterResult convertWithPath(const WCHAR* sourcePath, DWORD* count) {
        FilterParams params{};
        params.sourcePath = sourcePath;
        filter.keepParams(&params);
        return filter.convert(&reader, &writer, bytes, &result, &params, count, true);
    }
};

struct FolderCase {
    const WCHAR* sourcePath;
    const char* folder;  // what the reader is named
    const WCHAR* path;   // the document's path
    std::uint16_t pathBytes;
};

const FolderCase folderCases[] = {
    {u"C:\\docs\\report.xml", "C:\\docs\\", u"C:\\docs\\", 18},
    {u"\\report.xml", "\\", u"\\", 4},
    {u"C:\\docs\\", "C:\\docs\\", u"C:\\docs\\", 18},
    {u"Z:\\a/b\\c/d.xml", "Z:\\a/b\\", u"Z:\\a/b\\", 16},
    // Without a backslash the folder is cut at the last slash; without either it is empty.
    {u"http://host/dir/doc.xml", "http://host/dir/", u"http://host/dir/", 34},
    {u"docs/report.xml", "docs/", u"docs/", 12},
    {u"report.xml", "", u"", 0},
    {u"", "", u"", 0},
    // The path keeps characters the ANSI code page lacks; the reader's narrow name cannot.
    {u"Z:\\caf\u00e9\\x.xml", "Z:\\caf\xe9\\", u"Z:\\caf\u00e9\\", 18},
    {u"Z:\\\u4e2d\u6587\\x.xml", "Z:\\??\\", u"Z:\\\u4e2d\u6587\\", 14},
};

TEST_F(Convert, FolderOfTheSourcePathNamesTheReaderAndTheDocument) {
    for (const FolderCase& c : folderCases) {
        DWORD count = 4;
        ASSERT_EQ(convertWithPath(c.sourcePath, &count), ResultOk);
        EXPECT_EQ(log.name, c.folder);
        ASSERT_TRUE(log.document);
        EXPECT_EQ(log.document->path(), c.path);
        EXPECT_EQ(log.document->docInfo().record.pathBytes, c.pathBytes);
    }
}

TEST_F(Convert, WithoutSourcePathTheFolderIsTheCurrentDirectory) {
    DWORD count = 4;
    ASSERT_EQ(convertWithPath(nullptr, &count), ResultOk);
    const std::string directory = currentDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(log.name, directory);
    // A std::string can carry a NUL that counts in its size. The comparison above would miss one
    // if both strings had it.
    EXPECT_NE(log.name.back(), '\0');
    std::u16string wide = toWide(directory, CP_ACP);
    // Drops the terminator that toWide leaves at the end, which the document's path does not have.
    // The byte count below adds it again, so a six-character path gives 14.
    wide.pop_back();
    EXPECT_EQ(log.document->path(), wide);
    EXPECT_EQ(log.document->docInfo().record.pathBytes, (wide.size() + 1) * 2);
}

TEST_F(Convert, EveryDocumentIsTitledAndVisitedOnce) {
    DWORD count = 4;
    ASSERT_EQ(convertWithPath(u"Z:\\a.xml", &count), ResultOk);
    EXPECT_EQ(log.document->title(), u"My Document Title");
    // The title has 17 characters, and with the terminator that makes 18 * 2 = 36 bytes.
    EXPECT_EQ(log.document->docInfo().record.titleBytes, 36);
    EXPECT_EQ(writer.documents, 1);
    // The call's own share is gone; the reader still holds its own.
    EXPECT_EQ(log.document.use_count(), 2);
}

TEST_F(Convert, CountGoesInAndComesBackAsLoaded) {
    // The reader takes three of the four bytes, so the count going in and the one coming back
    // differ and cannot be mixed up.
    log.loadAtMost = 3;
    DWORD count = 4;
    ASSERT_EQ(convertWithPath(nullptr, &count), ResultOk);
    EXPECT_EQ(log.offered, 4u);
    EXPECT_EQ(count, 3u);
    // Compares addresses, not contents: the reader must get the caller's buffer itself and not a
    // copy.
    EXPECT_EQ(log.bytes, bytes);
    EXPECT_TRUE(log.fromBuffer);
}

TEST_F(Convert, WithoutCountTheReaderIsOfferedEverything) {
    ASSERT_EQ(convertWithPath(nullptr, nullptr), ResultOk);
    // With no count the largest DWORD stands for no limit.
    EXPECT_EQ(log.offered, 0xFFFFFFFFu);
}

TEST_F(Convert, MissingPartsAreRefusedBeforeTheReaderRuns) {
    struct Case {
        const char* name;
        bool reader, writer, bytes, result;
        FilterResult expected;
    };
    // The third case fixes the order of the checks: with both reader and writer gone the missing
    // source is reported, so the source is looked at before the target.
    const Case cases[] = {
        {"no reader", false, true, true, true, ResultNoSource},
        {"no bytes", true, true, false, true, ResultNoSource},
        {"no reader and no writer", false, false, true, true, ResultNoSource},
        {"no writer", true, false, true, true, ResultNoTarget},
        {"no result", true, true, true, false, ResultNoTarget},
    };
    for (const Case& c : cases) {
        // Any value but zero would do: a refused call has to set the count to 0, as nothing was
        // loaded.
        DWORD count = 77;
        FilterResult code =
            filter.convert(c.reader ? &reader : nullptr, c.writer ? &writer : nullptr,
                           c.bytes ? bytes : nullptr, c.result ? &result : nullptr, nullptr, &count, true);
        EXPECT_EQ(code, c.expected) << c.name;
        EXPECT_EQ(count, 0u) << c.name;
        // The same refusal with a null count, which must not be written through.
        EXPECT_EQ(
            filter.convert(c.reader ? &reader : nullptr, c.writer ? &writer : nullptr,
                           c.bytes ? bytes : nullptr, c.result ? &result : nullptr, nullptr, nullptr, true),
            c.expected)
            << c.name << " without count";
    }
    EXPECT_EQ(log.generateCalls, 0);
    EXPECT_EQ(writer.documents, 0);
}

TEST_F(Convert, AReaderThatReturnsNoDocumentFails) {
    log.returnNothing = true;
    DWORD count = 4;
    // Unlike the refusals above, this failure leaves convert as an exception and not as a returned
    // code, so a caller has to catch it.
    EXPECT_THROW(convertWithPath(nullptr, &count), ResultCodeException);
    EXPECT_EQ(writer.documents, 0);
}

}  // namespace
