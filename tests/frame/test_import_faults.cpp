// Real faults inside an import, in-process with the test reader: they unwind to the boundary and
// give ResultFailed, leaving no block behind.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include "host/filter_params_builder.h"
#include "protected_page.h"
#include "test_reader.h"

namespace {

// The attribute and the volatile pointer keep the sanitizer and the optimizer from replacing or
// removing the read, so a real access violation occurs.
__attribute__((no_sanitize("undefined"))) void readNowhere(FilterParams*) {
    volatile int* nowhere = nullptr;
    (void)*nowhere;
}

__attribute__((no_sanitize("undefined"))) void divideByZero(FilterParams*) {
    // A volatile zero cannot be folded at compile time, so the division is carried out when the
    // reader calls this.
    volatile int zero = 0;
    volatile int quotient = 1 / zero;
    (void)quotient;
}

TEST(ImportFaults, FaultingReaderGivesFailed) {
    for (auto fault : {readNowhere, divideByZero}) {
        ReaderLog log;
        log.action = fault;
        TestFilter filter(log);
        // The count of 4 is the length of the source text used below.
        FilterParams params = FilterParamsBuilder().byteCount(4).build();
        HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
        DWORD used = 0xDEAD;
        EXPECT_EQ(filter.importDocument(nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>("<a/>"),
                                        &result, &params, &used),
                  ResultFailed);
        EXPECT_EQ(result, nullptr);
        // A failed import must clear the result but leave the count untouched, so both start with
        // values that a plain zero could not be confused with.
        EXPECT_EQ(used, 0xDEADu);
    }
}

TEST(ImportFaults, UnwritableUsedCountAfterTheBlockWasMadeGivesFailedAndNoBlock) {
    ReaderLog log;
    TestFilter filter(log);
    FilterParams params = FilterParamsBuilder().byteCount(4).build();
    ProtectedPage readOnly(PROT_READ, 0x33);
    HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
    EXPECT_EQ(filter.importDocument(nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>("<a/>"),
                                    &result, &params, readOnly.as<DWORD>()),
              ResultFailed);
    // Shows that the reader had run: the fault comes from storing the count, late in the import,
    // and the result must still end up null.
    EXPECT_EQ(log.generateCalls, 1);
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(readOnly.allBytesAre(0x33));
}

}  // namespace
