/*
 * Checks that the current directory calls show the Linux working directory as a path on drive Z:
 * and accept such paths back. The fixture makes a fresh folder under /tmp for each test; TearDown
 * returns to the old directory before deleting it. The working directory belongs to the whole
 * process, so these tests cannot share a process with threads that rely on it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qdplatform/kernel.h"

namespace {

class CurrentDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        char old[4096];
        ASSERT_NE(::getcwd(old, sizeof old), nullptr);
        old_ = old;
        // Must be a writable array: mkdtemp replaces the X characters in place, and the result is
        // the folder's name.
        char pattern[] = "/tmp/qdcwdXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        EXPECT_EQ(::chdir(old_.c_str()), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // Turns "/tmp/x" into "Z:\tmp\x".
    static std::string windows(const std::string& linux) {
        std::string out = "Z:";
        for (char c : linux) out += c == '/' ? '\\' : c;
        return out;
    }
    std::string old_, dir_;
};

TEST_F(CurrentDirectory, WindowsFormAndSizeConvention) {
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    const std::string expected = windows(dir_);
    const auto length = static_cast<DWORD>(expected.size());
    char buf[512];
    // When the buffer is too small the result counts the NUL (length + 1); on success it does not
    // (length).
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), length + 1);
    EXPECT_EQ(GetCurrentDirectoryA(0, buf), length + 1);
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(GetCurrentDirectoryA(length, buf), length + 1) << "no room for the NUL";
    EXPECT_EQ(buf[0], '#') << "nothing written when too small";
    EXPECT_EQ(GetCurrentDirectoryA(length + 1, buf), length);
    EXPECT_EQ(std::string(buf), expected);
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, nullptr), 0u);

    char16_t wbuf[512];
    EXPECT_EQ(GetCurrentDirectoryW(512, wbuf), length);
    EXPECT_EQ(wbuf[0], u'Z');
    EXPECT_EQ(wbuf[2], u'\\');
}

TEST_F(CurrentDirectory, RootKeepsItsBackslash) {
    ASSERT_EQ(::chdir("/"), 0);
    char buf[8];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 3u);
    EXPECT_STREQ(buf, "Z:\\");
}

TEST_F(CurrentDirectory, NonAsciiNamesInTheAnsiCodePage) {
    std::string sub = dir_ + "/caf\xc3\xa9";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(sub.c_str()), 0);
    char buf[512];
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    ASSERT_GT(n, 0u);
    // The é takes two bytes in the Linux name but the single byte E9 in the ANSI form.
    EXPECT_EQ(std::string(buf, n), windows(dir_) + "\\caf\xe9");
}

TEST_F(CurrentDirectory, SetCurrentDirectory) {
    ASSERT_EQ(::mkdir((dir_ + "/caf\xc3\xa9").c_str(), 0700), 0);
    EXPECT_TRUE(SetCurrentDirectoryA((windows(dir_) + "\\caf\xe9").c_str()));
    char buf[512];
    GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_EQ(std::string(buf), windows(dir_) + "\\caf\xe9");
    EXPECT_TRUE(SetCurrentDirectoryA(".."));
    GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_EQ(std::string(buf), windows(dir_));
    // Moves to the root, so that the last check can expect exactly "Z:\" after the refusals.
    EXPECT_TRUE(SetCurrentDirectoryW(u"/"));

    const char* refused[] = {"C:\\", "Z:\\no\\such\\folder", "", "\\\\srv\\share"};
    for (const char* path : refused) EXPECT_FALSE(SetCurrentDirectoryA(path)) << path;
    EXPECT_FALSE(SetCurrentDirectoryA(nullptr));
    EXPECT_FALSE(SetCurrentDirectoryW(nullptr));
    GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_STREQ(buf, "Z:\\") << "a refused change leaves the directory";
}

}  // namespace
