/*
 * Exercises the SAFEARRAY functions: creation, bounds, locking, resizing, copying and the refusal
 * of bad arguments. The usual path is to create an array, reach its data between
 * SafeArrayAccessData and SafeArrayUnaccessData, change or copy it, and destroy it. Access counts
 * as a lock, and a locked array can be neither resized nor destroyed, so each access has to be
 * paired with its release before the next such step. One test arms an injected creation failure,
 * which is process-wide state that the fixture clears after each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qdplatform/com.h"
#include "qdplatform/qdextras.h"

namespace {

struct SafeArrayTest : ::testing::Test {
    // Runs even when a fatal assertion ends a test early, so an armed failure can't spill into the
    // next one.
    void TearDown() override { qdFailReset(); }
};

TEST_F(SafeArrayTest, VectorOfBytesIsZeroedWithBounds) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, 5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(a), 1u);
    // Starting at -1 means that the expected lower bound of 0 must really have been written by the
    // call.
    LONG lower = -1, upper = -1;
    EXPECT_EQ(SafeArrayGetLBound(a, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    // The upper bound is inclusive: lower 0 plus 5 elements minus 1.
    EXPECT_EQ(upper, 4);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
    EXPECT_EQ(vt, VT_UI1);
    EXPECT_EQ(a->rgsabound[0].cElements, 5u);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    EXPECT_EQ(std::memcmp(data, "\0\0\0\0\0", 5), 0);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST_F(SafeArrayTest, CreateFromBoundsAndBadIndexes) {
    // Each pair is an element count and a lower bound: {3, 1} covers indexes 1 to 3 and {4, -2}
    // covers -2 to 1. Dimensions are counted from 1, so 0 and 3 are both out of range.
    SAFEARRAYBOUND bounds[2] = {{3, 1}, {4, -2}};
    SAFEARRAY* a = SafeArrayCreate(VT_UI1, 2, bounds);
    ASSERT_NE(a, nullptr);
    LONG value = 0;
    struct Case {
        UINT dim;
        HRESULT lowerHr;
        LONG lower;
        LONG upper;
    } cases[] = {{1, S_OK, 1, 3}, {2, S_OK, -2, 1}, {0, DISP_E_BADINDEX, 0, 0}, {3, DISP_E_BADINDEX, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dim);
        EXPECT_EQ(SafeArrayGetLBound(a, c.dim, &value), c.lowerHr);
        // On a bad dimension only the error code is checked; value may then still hold an earlier
        // result.
        if (c.lowerHr == S_OK) {
            EXPECT_EQ(value, c.lower);
        }
        EXPECT_EQ(SafeArrayGetUBound(a, c.dim, &value), c.lowerHr);
        if (c.lowerHr == S_OK) {
            EXPECT_EQ(value, c.upper);
        }
    }
    EXPECT_EQ(SafeArrayGetLBound(a, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST_F(SafeArrayTest, RejectedCreations) {
    SAFEARRAYBOUND bound{4, 0};
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 0, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 1, nullptr), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(static_cast<VARTYPE>(0x7FF), 1, &bound), nullptr);
    // The element counts multiply to far more than can be allocated. In 32 bits the product would
    // wrap to 1 and pass for a one-byte array, so the size has to be worked out without that wrap.
    SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, huge), nullptr);
}

TEST_F(SafeArrayTest, InjectedCreateFailure) {
    // The second creation from here fails. The third one succeeds, which shows that the failure
    // fires once and then disarms itself.
    qdFailAfter(QD_FAIL_SAFEARRAY_CREATE, 2);
    SAFEARRAY* first = SafeArrayCreateVector(VT_UI1, 0, 1);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_UI1, 0, 1), nullptr);
    SAFEARRAY* third = SafeArrayCreateVector(VT_UI1, 0, 1);
    EXPECT_NE(third, nullptr);
    SafeArrayDestroy(first);
    SafeArrayDestroy(third);
}

TEST_F(SafeArrayTest, LockedArrayRefusesDestroyAndRedim) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, 8);
    ASSERT_NE(a, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    EXPECT_EQ(a->cLocks, 1u);
    SAFEARRAYBOUND smaller{4, 0};
    EXPECT_EQ(SafeArrayRedim(a, &smaller), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    // A refused resize must leave the bounds as they were.
    EXPECT_EQ(a->rgsabound[0].cElements, 8u);
    // Locks nest: this one raises the count to 2, the unlock brings it back to 1 and the unaccess
    // to 0. One more unlock is an error and must not take the count below zero.
    EXPECT_EQ(SafeArrayLock(a), S_OK);
    EXPECT_EQ(SafeArrayUnlock(a), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayUnlock(a), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST_F(SafeArrayTest, RedimShrinksInPlaceAndGrowsZeroed) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, 6);
    ASSERT_NE(a, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    std::memcpy(data, "abcdef", 6);
    SafeArrayUnaccessData(a);

    SAFEARRAYBOUND smaller{3, 0};
    ASSERT_EQ(SafeArrayRedim(a, &smaller), S_OK);
    LONG upper = 0;
    SafeArrayGetUBound(a, 1, &upper);
    EXPECT_EQ(upper, 2);
    EXPECT_EQ(a->rgsabound[0].cElements, 3u);
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    EXPECT_EQ(std::memcmp(data, "abc", 3), 0);
    SafeArrayUnaccessData(a);

    // The array once held "abcdef" and was cut to 3. Growing it to 5 must give two zero bytes, not
    // the old "de".
    SAFEARRAYBOUND larger{5, 0};
    ASSERT_EQ(SafeArrayRedim(a, &larger), S_OK);
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    EXPECT_EQ(std::memcmp(data, "abc\0\0", 5), 0);
    SafeArrayUnaccessData(a);

    // An array with no elements is allowed. Its upper bound is lower + 0 - 1, which is -1.
    SAFEARRAYBOUND none{0, 0};
    EXPECT_EQ(SafeArrayRedim(a, &none), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &upper), S_OK);
    EXPECT_EQ(upper, -1);
    EXPECT_EQ(SafeArrayRedim(a, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

// Arrays of megabytes get their data another way than small ones: cutting, growing and copying
// must keep contents and zero what is new whatever the sizes are.
TEST_F(SafeArrayTest, RedimAndCopyKeepContentsAcrossSizes) {
    // 3 MiB plus 7 bytes, so the size is not a whole number of pages.
    constexpr ULONG kLarge = (ULONG{3} << 20) + 7;
    struct Case {
        ULONG from, cut, grown;
    };
    // The three cases stay large throughout, fall from large to small and return, and grow from
    // small to large. In each of them grown exceeds cut, so bytes[c.cut] below is inside the
    // array.
    const Case cases[] = {{kLarge, kLarge - 100, kLarge + 4096}, {kLarge, 50, kLarge}, {64, 32, kLarge}};
    for (const Case& c : cases) {
        SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, c.from);
        ASSERT_NE(a, nullptr);
        void* data = nullptr;
        ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
        auto* bytes = static_cast<unsigned char*>(data);
        EXPECT_EQ(bytes[c.from - 1], 0);
        // The values run from 1 to 251 and are never zero, so a zero found later can only come
        // from clearing.
        for (ULONG i = 0; i < c.from; ++i) bytes[i] = static_cast<unsigned char>(i % 251 + 1);
        SafeArrayUnaccessData(a);

        SAFEARRAYBOUND cut{c.cut, 0};
        ASSERT_EQ(SafeArrayRedim(a, &cut), S_OK);
        SAFEARRAYBOUND grown{c.grown, 0};
        ASSERT_EQ(SafeArrayRedim(a, &grown), S_OK);
        SAFEARRAY* copy = nullptr;
        ASSERT_EQ(SafeArrayCopy(a, &copy), S_OK);
        for (SAFEARRAY* array : {a, copy}) {
            // The pointer is fetched again because a resize may have moved the data, and the copy
            // has storage of its own.
            ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
            bytes = static_cast<unsigned char*>(data);
            EXPECT_EQ(bytes[0], 1);
            // With cut = 50 this is index 49, which was filled with 49 % 251 + 1 = 50.
            EXPECT_EQ(bytes[c.cut - 1], (c.cut - 1) % 251 + 1);
            EXPECT_EQ(bytes[c.cut], 0) << "cut bytes come back as zeros";
            EXPECT_EQ(bytes[c.grown - 1], 0);
            SafeArrayUnaccessData(array);
            // The original is destroyed before the copy is read, so a copy that shared its storage
            // would fail in the second pass.
            EXPECT_EQ(SafeArrayDestroy(array), S_OK);
        }
    }
}

TEST_F(SafeArrayTest, RedimOfLastDimensionKeepsRows) {
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* a = SafeArrayCreate(VT_UI1, 2, bounds);
    ASSERT_NE(a, nullptr);
    void* data = nullptr;
    SafeArrayAccessData(a, &data);
    std::memcpy(data, "wxyz", 4);
    SafeArrayUnaccessData(a);
    // SafeArrayRedim changes the last dimension only, so the 2 by 2 array becomes 2 by 3.
    SAFEARRAYBOUND three{3, 0};
    ASSERT_EQ(SafeArrayRedim(a, &three), S_OK);
    LONG upper = 0;
    SafeArrayGetUBound(a, 2, &upper);
    EXPECT_EQ(upper, 2);
    SafeArrayGetUBound(a, 1, &upper);
    EXPECT_EQ(upper, 1);
    SafeArrayAccessData(a, &data);
    // The first dimension varies fastest in memory. The new entry in the last dimension therefore
    // adds two bytes at the end, and the old four keep their places.
    EXPECT_EQ(std::memcmp(data, "wxyz\0\0", 6), 0);
    SafeArrayUnaccessData(a);
    SafeArrayDestroy(a);
}

TEST_F(SafeArrayTest, StringElementsAreCopiedAndReleased) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, 3);
    ASSERT_NE(a, nullptr);
    BSTR* items = nullptr;
    SafeArrayAccessData(a, reinterpret_cast<void**>(&items));
    // The array owns the strings put into it and frees them when it is cut or destroyed, so the
    // test doesn't free them itself. Element 1 stays null to check that a copy keeps it null.
    items[0] = SysAllocString(u"one");
    items[2] = SysAllocString(u"three");
    SafeArrayUnaccessData(a);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(a, &copy), S_OK);
    SAFEARRAYBOUND one{1, 0};
    EXPECT_EQ(SafeArrayRedim(a, &one), S_OK);  // releases "three" (the leak checker sees it)
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
    BSTR* copied = nullptr;
    SafeArrayAccessData(copy, reinterpret_cast<void**>(&copied));
    // By now the original and its strings are gone, so the copy must hold strings of its own.
    EXPECT_EQ(std::u16string(copied[0]), u"one");
    EXPECT_EQ(copied[1], nullptr);
    EXPECT_EQ(std::u16string(copied[2]), u"three");
    SafeArrayUnaccessData(copy);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST_F(SafeArrayTest, NullArraysAreRejected) {
    void* data = nullptr;
    VARTYPE vt = 0;
    LONG bound = 0;
    SAFEARRAY* copy = nullptr;
    EXPECT_EQ(SafeArrayDestroy(nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAccessData(nullptr, &data), E_INVALIDARG);
    EXPECT_EQ(SafeArrayUnaccessData(nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
    // This function returns a count and not an HRESULT, so a null array shows up as zero
    // dimensions.
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
    EXPECT_EQ(SafeArrayCopy(nullptr, &copy), E_INVALIDARG);
}

}  // namespace
