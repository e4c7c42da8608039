// Memory that runs out while the document is walked ends the import with the out-of-memory code:
// the walk never swallows it and returns a document with holes.
#include "qdplatform/qdextras.h"
#include "tests/e2e/e2e_harness.h"

namespace {

using e2e::Para;
using e2e::Source;

TEST(ImportMemoryFaults, ExhaustedMemoryIsReportedNeverAbsorbed) {
    e2e::ComApartment com;
    const std::string doc = "<doc><h>Title</h><p>one <i>two</i> three</p><p>four</p><e/><p>five</p></doc>";
    const std::vector<Para> whole = {{"Title", "h"}, {"one", "p"}, {"two", "i"}, {"three", "p"},
                                     {"four", "p"},  {"", "e"},    {"five", "p"}};
    ASSERT_EQ(e2e::paragraphs(e2e::importAs(Source::Bytes, doc).doc), whole);
    int failures = 0;
    for (int n = 1; n <= 3000; n += 3) {
        qdFailAfter(QD_FAIL_MODULE_ALLOC, n);
        e2e::Outcome outcome = e2e::importAs(Source::Bytes, doc);
        qdFailReset();
        if (outcome.code == ResultOk) {
            EXPECT_EQ(e2e::paragraphs(outcome.doc), whole) << "allocation " << n;
        } else {
            EXPECT_EQ(outcome.code, ResultNoMemory) << "allocation " << n;
            ++failures;
        }
    }
    EXPECT_GT(failures, 10);
}

}  // namespace
