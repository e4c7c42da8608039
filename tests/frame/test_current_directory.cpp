/*
 * Checks that currentDirectory gives the process's working directory in Windows form, on drive Z:
 * with backslashes. Each test changes the real working directory, which the whole process shares,
 * so the fixture saves it and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "common/code_page.h"

namespace {

namespace fs = std::filesystem;

// Restores the working directory the test found.
class CurrentDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = fs::current_path(); }
    void TearDown() override { fs::current_path(saved_); }

  private:
    fs::path saved_;
};

// Builds the expected text apart from the code under test: /tmp/a becomes Z:\tmp\a.
std::string windowsForm(const std::string& path) {
    std::string result = "Z:" + path;
    for (char& c : result)
        if (c == '/') c = '\\';
    return result;
}

TEST_F(CurrentDirectoryTest, RootKeepsItsBackslash) {
    fs::current_path("/");
    EXPECT_EQ(currentDirectory(), "Z:\\");
}

TEST_F(CurrentDirectoryTest, FolderHasNoTrailingBackslashAndNoNul) {
    fs::path folder = fs::temp_directory_path() / ("qd-cwd-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::current_path(folder);
    std::string directory = currentDirectory();
    EXPECT_EQ(directory, windowsForm(folder.string()));
    EXPECT_EQ(directory.find('\0'), std::string::npos);
    // Step out first, so that the process never stands in a deleted folder.
    fs::current_path("/");
    fs::remove_all(folder);
}

TEST_F(CurrentDirectoryTest, PathsLongerThanMaxPathComeBackWhole) {
    fs::path base = fs::temp_directory_path() / ("qd-cwd-long-" + std::to_string(getpid()));
    // Each level is only 40 characters, as a single name has its own limit; the depth takes the
    // path past twice MAX_PATH.
    fs::path folder = base;
    while (folder.string().size() <= 2 * MAX_PATH) folder /= std::string(40, 'd');
    fs::create_directories(folder);
    fs::current_path(folder);
    EXPECT_EQ(currentDirectory(), windowsForm(folder.string()));
    fs::current_path("/");
    fs::remove_all(base);
}

}  // namespace
