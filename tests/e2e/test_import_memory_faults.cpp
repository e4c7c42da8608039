// Memory that runs out while the document is walked ends the import with the out-of-memory code:
// the walk never swallows it and returns a document with holes.
#include "qdplatform/qdextras.h"
#include "tests/e2e/e2e_harness.h"

namespace {

using e2e::Para;
using e2e::Source;

// Fails the n-th allocation for growing n, so the shortage strikes at a different step of the
// import each time. A run must give either the complete document or ResultNoMemory.
TEST(ImportMemoryFaults, ExhaustedMemoryIsReportedNeverAbsorbed) {
    e2e::ComApartment com;
    const std::string doc = "<doc><h>Title</h><p>one <i>two</i> three</p><p>four</p><e/><p>five</p></doc>";
    const std::vector<Para> whole = {{"Title", "h"}, {"one", "p"}, {"two", "i"}, {"three", "p"},
                                     {"four", "p"},  {"", "e"},    {"five", "p"}};
    // Sets the yardstick with no fault armed: the mixed content of the first p splits into three
    // paragraphs, and the empty e keeps one.
    ASSERT_EQ(e2e::paragraphs(e2e::importAs(Source::Bytes, doc).doc), whole);
    int failures = 0;
    for (int n = 1; n <= 3000; n += 3) {
        // Read before the fault is armed; whether the run succeeds or fails, the count must come
        // back to this value.
        const LONGLONG blocks = qdCounterGet(QD_COUNT_GLOBAL_BLOCKS);
        qdFailAfter(QD_FAIL_MODULE_ALLOC, n);
        e2e::Outcome outcome = e2e::importAs(Source::Bytes, doc);
        // Disarmed before the checks, so that an unspent fault cannot hit the comparison or the
        // next run.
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
    // Without this the loop could pass with a fault that never struck.
    EXPECT_GT(failures, 10);
}

TEST(ImportMemoryFaults, GlobalMemoryThatCannotBeHadGivesNoMemoryAndLeavesNoBlock) {
    e2e::ComApartment com;
    const std::string doc = "<doc><p>one <i>two</i></p><p>three</p></doc>";
    // Each fault point is stepped until n exceeds the number of such calls the import makes; that
    // run succeeds, and its one extra block is the result, which is freed here.
    for (QdFailPoint point : {QD_FAIL_GLOBAL_ALLOC, QD_FAIL_GLOBAL_LOCK}) {
        int failures = 0;
        for (int n = 1; n <= 20; ++n) {
            const LONGLONG blocks = qdCounterGet(QD_COUNT_GLOBAL_BLOCKS);
            FilterParams params = FilterParamsBuilder().byteCount(static_cast<DWORD>(doc.size())).build();
            // A non-null start value proves that a failed import clears the result.
            HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
            DWORD used = 0;
            qdFailAfter(point, n);
            const WORD code =
                e2e::filter().import()(nullptr, INVALID_HANDLE_VALUE,
                                       reinterpret_cast<const BYTE*>(doc.data()), &result, &params, &used);
            qdFailReset();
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
