/*
 * Checks how Windows-style path names become Linux ones and back, and how whole files are read
 * through such names. The mapping goes through qd::toLinuxPath, which yields an empty optional for
 * a name that leads nowhere; network names also depend on the table filled by qdShareAdd and
 * emptied by qdShareClear. Tests that need files or relative names use a fixture that makes a
 * temporary folder the current directory. The current directory and the share table belong to the
 * whole process, so the fixture puts both back in order after each test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "kernel/paths.h"
#include "qdplatform/qdextras.h"

namespace {

// Runs a test in a fresh temporary folder as the current directory, and restores the old one.
class PathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qdpathsXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        char old[4096];
        ASSERT_NE(::getcwd(old, sizeof old), nullptr);
        old_ = old;
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
        // Shares left by an earlier test would otherwise change what network names map to here.
        qdShareClear();
    }
    void TearDown() override {
        qdShareClear();
        // Steps out of the temporary folder before deleting it, so that the process isn't left in
        // a directory that no longer exists.
        EXPECT_EQ(::chdir(old_.c_str()), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    void write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the bytes are in the file when write returns. Binary mode keeps them unchanged.
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string dir_;
    std::string old_;
};

// One name and its expected mapping. The linux side is a full path in AbsoluteForms, but in the
// share test it is only the part that follows dir_.
struct MapCase {
    const char16_t* windows;
    const char* linux;  // nullptr: names nothing
};

TEST(PathMapping, AbsoluteForms) {
    // Dot segments are resolved by name, without asking the disk: in Z:\a\.\b\..\c the dot is
    // dropped and b is cancelled by the .. after it, giving /a/c. A .. at the root stays at the
    // root, a trailing separator survives, letter case is kept and the result is UTF-8. Drives
    // other than Z: map to nothing.
    const MapCase cases[] = {
        {u"Z:\\", "/"},
        {u"Z:\\tmp\\x.xml", "/tmp/x.xml"},
        {u"Z:/tmp/x.xml", "/tmp/x.xml"},
        {u"z:\\tmp", "/tmp"},
        {u"\\tmp\\a", "/tmp/a"},
        {u"/tmp/a", "/tmp/a"},
        {u"/tmp\\mixed/seps\\", "/tmp/mixed/seps/"},
        {u"Z:\\tmp\\..\\", "/"},
        {u"Z:\\a\\.\\b\\..\\c", "/a/c"},
        {u"Z:\\..\\..\\etc", "/etc"},
        {u"Z:\\Case\\KEPT", "/Case/KEPT"},
        {u"Z:\\caf\u00e9\\\u6587", "/caf\xc3\xa9/\xe6\x96\x87"},
        {u"C:\\docs\\report.xml", nullptr},
        {u"A:\\", nullptr},
        {u"", nullptr},
        {u"\\\\server\\share\\x", nullptr},
        {u"\\\\server", nullptr},
    };
    for (const MapCase& c : cases) {
        std::optional<std::string> got = qd::toLinuxPath(c.windows);
        if (c.linux == nullptr) {
            EXPECT_FALSE(got.has_value()) << qd::toLinuxPath(c.windows).value_or("");
        } else {
            ASSERT_TRUE(got.has_value()) << c.linux;
            EXPECT_EQ(*got, c.linux);
        }
    }
}

TEST(PathMapping, EmbeddedNulNamesNothing) {
    // The explicit length 8 counts Z, :, \, t, m, p, the NUL and x. Without it the string would
    // end at the NUL and be the valid name Z:\tmp.
    std::u16string withNul(u"Z:\\tmp\0x", 8);
    EXPECT_FALSE(qd::toLinuxPath(withNul).has_value());
}

TEST_F(PathsTest, RelativePathsResolveAgainstTheCurrentDirectory) {
    EXPECT_EQ(qd::toLinuxPath(u"a.xml").value(), dir_ + "/a.xml");
    EXPECT_EQ(qd::toLinuxPath(u"sub\\b.css").value(), dir_ + "/sub/b.css");
    EXPECT_EQ(qd::toLinuxPath(u".\\c").value(), dir_ + "/c");
    // A drive letter with no separator after it is relative, so Z:d lands in the current directory
    // and not in /d.
    EXPECT_EQ(qd::toLinuxPath(u"Z:d").value(), dir_ + "/d");
    // The expected value cuts dir_ at its last slash, which gives the parent folder that .. leads
    // to.
    EXPECT_EQ(qd::toLinuxPath(u"..\\e").value(), dir_.substr(0, dir_.rfind('/')) + "/e");
}

TEST_F(PathsTest, NetworkPathsGoThroughTheShareTable) {
    ASSERT_EQ(::mkdir((dir_ + "/srv").c_str(), 0700), 0);
    // The target is given with a trailing slash, yet the cases expect a single slash at the join
    // and none when the share is named alone.
    EXPECT_TRUE(qdShareAdd(u"\\\\host\\docs", (dir_ + "/srv/").c_str()));
    const MapCase cases[] = {
        {u"\\\\host\\docs\\a.xml", "/srv/a.xml"},
        {u"//host/docs/css/b.css", "/srv/css/b.css"},
        {u"\\\\host\\docs", "/srv"},
        {u"\\\\host\\docs\\", "/srv/"},
        {u"\\\\host\\docs\\..\\..\\escape", "/srv/escape"},  // never above the share
        {u"\\\\HOST\\docs\\a.xml", nullptr},                 // case is significant
        {u"\\\\host\\other\\a.xml", nullptr},
        {u"\\\\\\host\\docs\\a.xml", nullptr},
    };
    for (const MapCase& c : cases) {
        std::optional<std::string> got = qd::toLinuxPath(c.windows);
        if (c.linux == nullptr) {
            // The message is evaluated only when the check fails, which means got holds a value,
            // so the dereference is valid.
            EXPECT_FALSE(got.has_value()) << *got;
        } else {
            ASSERT_TRUE(got.has_value()) << c.linux;
            EXPECT_EQ(*got, dir_ + c.linux);
        }
    }
    qdShareClear();
    EXPECT_FALSE(qd::toLinuxPath(u"\\\\host\\docs\\a.xml").has_value());
}

TEST_F(PathsTest, ShareAddRefusesMalformedNames) {
    // A share name needs exactly two leading separators, a server and a share, with nothing after
    // them. Each entry breaks one part of that.
    const char16_t* bad[] = {u"host\\docs", u"\\\\host", u"\\\\host\\", u"\\\\host\\docs\\more",
                             u"\\host\\docs"};
    for (const char16_t* name : bad) EXPECT_FALSE(qdShareAdd(name, "/tmp"));
    EXPECT_FALSE(qdShareAdd(nullptr, "/tmp"));
    EXPECT_FALSE(qdShareAdd(u"\\\\h\\s", nullptr));
    EXPECT_FALSE(qdShareAdd(u"\\\\h\\s", ""));
    // Forward slashes are accepted when adding, and the entry is then found by the backslash
    // spelling. The relative target ends up under the current directory.
    EXPECT_TRUE(qdShareAdd(u"//h/s", "rel"));
    EXPECT_EQ(qd::toLinuxPath(u"\\\\h\\s\\f").value(), dir_ + "/rel/f");
}

TEST_F(PathsTest, WindowsRendering) {
    EXPECT_EQ(qd::toWindowsPath("/"), "Z:\\");
    EXPECT_EQ(qd::toWindowsPath("/tmp/x"), "Z:\\tmp\\x");
    EXPECT_EQ(qd::toWindowsPath("/caf\xc3\xa9"), "Z:\\caf\xc3\xa9");
    // A relative path is made absolute first, so both calls must give the same text.
    EXPECT_EQ(qd::toWindowsPath("rel/f"), qd::toWindowsPath(dir_ + "/rel/f"));
}

TEST_F(PathsTest, ReadWholeFileReadsRegularFilesOnly) {
    // Length 4 keeps the embedded NUL and the 0xFF byte, so a reader that stopped at a NUL or
    // altered non-ASCII bytes would be noticed.
    std::string bytes("a\0b\xff", 4);
    write("f.bin", bytes);
    write("empty", "");
    ASSERT_EQ(::mkdir((dir_ + "/d").c_str(), 0700), 0);
    // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here, so
    // such a reader would hang the test.
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);

    EXPECT_EQ(qd::readWholeFile(u"f.bin").value(), bytes);
    EXPECT_EQ(qd::readWholeFile(u"empty").value(), "");
    EXPECT_FALSE(qd::readWholeFile(u"d").has_value());
    EXPECT_FALSE(qd::readWholeFile(u"fifo").has_value());  // returns at once, no writer needed
    EXPECT_FALSE(qd::readWholeFile(u"missing").has_value());
    EXPECT_FALSE(qd::readWholeFile(u"f.bin\\").has_value()) << "a file is no folder";
    EXPECT_FALSE(qd::readWholeFile(u"C:\\f.bin").has_value());
    // /dev/null exists and can be opened, but it is a character device and not a regular file.
    EXPECT_FALSE(qd::readWholeFile(u"Z:\\dev\\null").has_value());
}

}  // namespace
