// Stylesheets through the loaded module, their blocks decoded.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "block_reader.h"
#include "loaded_companion.h"

// Runs CSS text through the loaded module's parse entry and returns the status, a copy of the raw
// block and its decoded form. The fixture shares one loaded module between its tests and offers a
// shortcut for stylesheets that yield a single record. A nonzero status leaves the bytes and the
// block empty, so tests check the status first.
struct ParsedStyleSheet {
    WORD status = 0xFFFF;
    std::vector<unsigned char> bytes;
    DecodedBlock block;
};

inline ParsedStyleSheet parseThroughModule(const LoadedCompanion& companion, const std::string& css) {
    ParsedStyleSheet out;
    ParseStyleSheetFunction parse = companion.parse();
    if (parse == nullptr) {
        ADD_FAILURE() << "no ordinal 5";
        return out;
    }
    HGLOBAL handle = nullptr;
    // The length counts the terminating NUL: "p { }" passes 6.
    DWORD length = static_cast<DWORD>(css.size() + 1);
    out.status = parse(0, -1, css.c_str(), &handle, nullptr, &length);
    if (out.status != 0) return out;
    if (handle == nullptr) {
        ADD_FAILURE() << "status 0 without a block";
        return out;
    }
    // The bytes are copied out before the handle is freed; decoding works on the copy alone.
    out.bytes = blockBytes(handle);
    GlobalFree(handle);
    out.block = decodeBlock(out.bytes);
    return out;
}

// One module for the whole test program, loaded through the loader like the filter loads it.
class CompanionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { companion_ = new LoadedCompanion(); }
    static void TearDownTestSuite() {
        delete companion_;
        companion_ = nullptr;
    }
    // A failed load does not throw, so it is caught here, and the fatal assertion keeps the test
    // body from running.
    void SetUp() override { ASSERT_NE(companion_->module(), nullptr) << companionPath(); }

    static ParsedStyleSheet parse(const std::string& css) { return parseThroughModule(*companion_, css); }
    // The one record a stylesheet "p { body }" gives.
    static DecodedRecord recordOf(const std::string& body) {
        ParsedStyleSheet parsed = parse("p { " + body + " }");
        EXPECT_EQ(parsed.status, 0);
        if (parsed.block.records.size() != 1) {
            ADD_FAILURE() << "records: " << parsed.block.records.size() << " for " << body;
            return {};
        }
        return parsed.block.records.front();
    }

    static LoadedCompanion* companion_;
};

inline LoadedCompanion* CompanionTest::companion_ = nullptr;
