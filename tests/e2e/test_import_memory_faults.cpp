// Memory that runs out while the document is walked ends the import with the out-of-memory code:
// the walk never swallows it and returns a document with holes.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "qdplatform/qdextras.h"
#include "tests/e2e/e2e_harness.h"

namespace {

using e2e::Para;
using e2e::Source;

// Repeats one import with the allocation failure set ever later. Each round must give either the
// complete document or ResultNoMemory, and in both cases leave the number of global blocks as it
// was.
TEST(ImportMemoryFaults, ExhaustedMemoryIsReportedNeverAbsorbed) {
    e2e::ComApartment com;
    const std::string doc = "<doc><h>Title</h><p>one <i>two</i> three</p><p>four</p><e/><p>five</p></doc>";
    const std::vector<Para> whole = {{"Title", "h"}, {"one", "p"}, {"two", "i"}, {"three", "p"},
                                     {"four", "p"},  {"", "e"},    {"five", "p"}};
    // A run without a failure comes first, so that a wrong expectation is not mistaken for an
    // effect of the failing allocations.
    ASSERT_EQ(e2e::paragraphs(e2e::importAs(Source::Bytes, doc).doc), whole);
    int failures = 0;
    // The step of 3 gives 1000 imports, from 1 to 2998, and spreads them over the whole walk at a
    // third of the cost.
    for (int n = 1; n <= 3000; n += 3) {
        const LONGLONG blocks = qdCounterGet(QD_COUNT_GLOBAL_BLOCKS);
        qdFailAfter(QD_FAIL_MODULE_ALLOC, n);
        e2e::Outcome outcome = e2e::importAs(Source::Bytes, doc);
        // Switched off before anything is checked, so the failure cannot strike in the comparisons
        // and messages that follow.
        qdFailReset();
        EXPECT_EQ(qdCounterGet(QD_COUNT_GLOBAL_BLOCKS), blocks)
            << "allocation " << n << ": a block was left behind";
        if (outcome.code == ResultOk) {
            EXPECT_EQ(e2e::paragraphs(outcome.doc), whole) << "allocation " << n;
        } else {
            EXPECT_EQ(outcome.code, ResultNoMemory) << "allocation " << n;
            ++failures;
        }
    }
    // Guards the loop itself: if no allocation failed, every import would succeed and the checks
    // above would prove nothing.
    EXPECT_GT(failures, 10);
}

TEST(ImportMemoryFaults, AStylesheetIsReadWholeOrNotAtAllOrTheImportReportsNoMemory) {
    e2e::ComApartment com;
    // The process id keeps runs that go on at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qd-e2e-memory-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "doc.xml") << "<?xml-stylesheet href=\"s.css\"?><doc><h>Title</h>"
                                         "<p>one <i>two</i> three</p><n>hidden</n><p>four</p></doc>";
    std::ofstream(folder / "s.css") << "doc { font-size: 14pt } i { display: inline } n { display: none }";
    const std::u16string path = windowsPath((folder / "doc.xml").string());
    // With the stylesheet the inline i joins its surroundings into "one two three" and the n is
    // left out. Without it, i breaks the paragraph in three and "hidden" appears, so the
    // paragraphs alone tell whether the rules were applied.
    const std::vector<Para> styled = {{"Title", "h"}, {"one two three", "p"}, {"four", "p"}};
    const std::vector<Para> plain = {{"Title", "h"}, {"one", "p"},    {"two", "i"},
                                     {"three", "p"}, {"hidden", "n"}, {"four", "p"}};
    // Runs one import, with failing as the allocation to fail and 0 for none. On any code but
    // ResultOk it returns early and leaves paragraphs and base from the call before, so code must
    // be looked at first.
    auto import = [&](int failing, WORD& code, std::vector<Para>& paragraphs, std::string& base,
                      bool& location) {
        FilterParams params = FilterParamsBuilder().sourcePath(path.c_str()).build();
        HGLOBAL result = nullptr;
        DWORD used = 0;
        if (failing > 0) qdFailAfter(QD_FAIL_MODULE_ALLOC, failing);
        code = e2e::filter().import()(nullptr, INVALID_HANDLE_VALUE, nullptr, &result, &params, &used);
        qdFailReset();
        // The stylesheet's location is handed back as a block the caller must free. It is noted
        // and released here even when the import failed, or the block counts below would not
        // match.
        location = params.stylesheetLocation != nullptr;
        if (location) GlobalFree(params.stylesheetLocation);
        if (code != ResultOk) return;
        const std::string stream = readGlobal(result);
        GlobalFree(result);
        auto decoded = qdhost::decodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
        ASSERT_TRUE(decoded.ok());
        paragraphs = e2e::paragraphs(decoded.document());
        // The base style tells the two readings apart as well: it is named "doc" when the
        // stylesheet was read and "[Default]" when it was not.
        base = e2e::styleNames(decoded.document()).at(0);
    };
    WORD code = ResultFailed;
    std::vector<Para> paragraphs;
    std::string base;
    bool location = false;
    import(0, code, paragraphs, base, location);
    ASSERT_EQ(code, ResultOk);
    ASSERT_EQ(paragraphs, styled);
    int failures = 0;
    int unread = 0;
    for (int n = 1; n <= 600; ++n) {
        const LONGLONG blocks = qdCounterGet(QD_COUNT_GLOBAL_BLOCKS);
        import(n, code, paragraphs, base, location);
        EXPECT_EQ(qdCounterGet(QD_COUNT_GLOBAL_BLOCKS), blocks)
            << "allocation " << n << ": a block was left behind";
        // Three outcomes are allowed: the import reports no memory, it does without the stylesheet
        // altogether, or it applies all of it. A mixture, such as a joined i beside a visible n,
        // matches neither list.
        if (code != ResultOk) {
            EXPECT_EQ(code, ResultNoMemory) << "allocation " << n;
            ++failures;
        } else if (!location) {
            // Memory that ran out while the stylesheet was fetched or parsed: it counts as unreadable.
            EXPECT_EQ(paragraphs, plain) << "allocation " << n;
            EXPECT_EQ(base, "[Default]") << "allocation " << n;
            ++unread;
        } else {
            EXPECT_EQ(paragraphs, styled) << "allocation " << n;
            EXPECT_EQ(base, "doc") << "allocation " << n;
        }
    }
    EXPECT_GT(failures, 50);
    // Both lower bounds are needed: they show that failures struck while the stylesheet was being
    // read as well as elsewhere in the import.
    EXPECT_GT(unread, 10);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST(ImportMemoryFaults, GlobalMemoryThatCannotBeHadGivesNoMemoryAndLeavesNoBlock) {
    e2e::ComApartment com;
    const std::string doc = "<doc><p>one <i>two</i></p><p>three</p></doc>";
    for (QdFailPoint point : {QD_FAIL_GLOBAL_ALLOC, QD_FAIL_GLOBAL_LOCK}) {
        int failures = 0;
        for (int n = 1; n <= 20; ++n) {
            const LONGLONG blocks = qdCounterGet(QD_COUNT_GLOBAL_BLOCKS);
            FilterParams params = FilterParamsBuilder().byteCount(static_cast<DWORD>(doc.size())).build();
            // Starts as a value that is not null, so the check for nullptr after a failure shows
            // that the import cleared it.
            HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
            DWORD used = 0;
            qdFailAfter(point, n);
            const WORD code =
                e2e::filter().import()(nullptr, INVALID_HANDLE_VALUE,
                                       reinterpret_cast<const BYTE*>(doc.data()), &result, &params, &used);
            qdFailReset();
            // Success means that n has gone past the last call of this kind, so the loop can end.
            // One block more than before is right here: the result, which now belongs to the
            // caller.
            if (code == ResultOk) {
                EXPECT_EQ(qdCounterGet(QD_COUNT_GLOBAL_BLOCKS), blocks + 1) << point << " call " << n;
                GlobalFree(result);
                break;
            }
            EXPECT_EQ(code, ResultNoMemory) << point << " call " << n;
            EXPECT_EQ(result, nullptr) << point << " call " << n;
            EXPECT_EQ(qdCounterGet(QD_COUNT_GLOBAL_BLOCKS), blocks) << point << " call " << n;
            ++failures;
        }
        EXPECT_GE(failures, 1) << point << ": the result block is global memory";
    }
}

}  // namespace
