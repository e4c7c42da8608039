/*
 * Reads files through Url from a temporary folder that is built anew for each test. The folder is
 * reached in two ways: as a path on drive Z:, or as a network share entered in the platform
 * layer's share table. The table and the planned read failures are global to the process, so the
 * fixture clears both before and after a test. The tests check which spellings of a location lead
 * to a file, and that a file that cannot be read completely gives null and leaves no descriptor
 * open.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "import/location/url.h"
#include "qdplatform/qdextras.h"

namespace {

namespace fs = std::filesystem;

std::u16string widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// The directory iterator has a descriptor of its own, which is counted too. That does no harm as
// long as two results of this function are compared with each other.
std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

class FetchLocal : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("qd-location-" + std::to_string(getpid()));
        fs::create_directories(folder_ / "css");
        // The content goes past a null byte to show that reading is binary. The text has 19 bytes,
        // followed by 0, 0xFF and 1, and the literal's own closing null makes 23. Without the
        // length the string would end after the 19.
        write("a.css", std::string("body { color: red }\0\xff\x01", 23));
        write("a b.css", "spaced");
        write("css/in.css", "inner");
        write("empty.css", "");
        // A directory with the name of a stylesheet: the path exists, but there are no file
        // contents to read.
        fs::create_directories(folder_ / "folder.css");
        qdFailReset();
        qdShareClear();
    }
    void TearDown() override {
        qdFailReset();
        qdShareClear();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    // The folder as a file URL on drive Z:, which is the root of the file system.
    std::u16string fileUrl(const std::string& name) const {
        // folder_ is absolute and starts with a slash, so the path continues correctly right after
        // the drive.
        return u"file:///Z:" + widen((folder_ / name).string());
    }

    fs::path folder_;
};

TEST_F(FetchLocal, ReadsTheWholeFileThroughADriveUrl) {
    const std::unique_ptr<std::string> bytes = Url(fileUrl("a.css")).fetch();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, std::string("body { color: red }\0\xff\x01", 23));
}

TEST_F(FetchLocal, LocalLocationsThatAreRead) {
    const std::u16string drivePath = u"Z:" + widen(folder_.string());
    std::u16string backslashed = drivePath;
    for (char16_t& c : backslashed) {
        if (c == u'/') c = u'\\';
    }
    // The rows show that %20 and %2F are decoded, the latter into a working separator, that a
    // query and fragment are cut off, and that backslashes and one or no slash before the drive
    // are accepted. A null expectation means that the location must not be read.
    const struct {
        std::u16string location;
        const char* expected;
    } cases[] = {
        {fileUrl("a%20b.css"), "spaced"},
        {fileUrl("a b.css"), "spaced"},
        {fileUrl("css%2Fin.css"), "inner"},
        {u"file:" + drivePath + u"/css/in.css?query#fragment", "inner"},
        {u"file:/" + backslashed + u"\\css\\in.css", "inner"},
        {u"file:///z|" + widen(folder_.string()) + u"/css/in.css", nullptr},  // drive z| is no drive here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.location.begin(), c.location.end()));
        const std::unique_ptr<std::string> bytes = Url(c.location).fetch();
        if (c.expected == nullptr) {
            EXPECT_EQ(bytes, nullptr);
        } else {
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(*bytes, c.expected);
        }
    }
}

TEST_F(FetchLocal, ARelativeLocationIsReadBesideTheDocument) {
    Url location(u"css\\in.css");
    // doc.xml is never created. Resolving works on the text of the two locations, so the base does
    // not have to exist.
    location.resolve(Url(fileUrl("doc.xml")));
    const std::unique_ptr<std::string> bytes = location.fetch();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, "inner");
}

// An empty local file counts as nothing and gives null, unlike an empty HTTP body. Both fetch()
// and readLocalFile() are asked, so the answer does not depend on which of them is the way in.
TEST_F(FetchLocal, NothingToRead) {
    const std::u16string cases[] = {
        fileUrl("empty.css"), fileUrl("missing.css"), fileUrl("folder.css"),
        u"file:///C:/x.css",  // a drive that does not exist here
        u"file:///",
    };
    for (const std::u16string& location : cases) {
        SCOPED_TRACE(std::string(location.begin(), location.end()));
        EXPECT_EQ(Url(location).fetch(), nullptr);
        EXPECT_EQ(Url(location).readLocalFile(), nullptr);
    }
}

// A read that delivers fewer bytes than asked for must not return the part it got. The planned
// failure is used up by the first fetch, so the second one gets all 23 bytes.
TEST_F(FetchLocal, AShortReadGivesNothing) {
    qdFailAfter(QD_FAIL_READ_FILE_SHORT, 1);
    EXPECT_EQ(Url(fileUrl("a.css")).fetch(), nullptr);
    const std::unique_ptr<std::string> again = Url(fileUrl("a.css")).fetch();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->size(), 23u);
}

TEST_F(FetchLocal, ADrivePathWithoutFileSchemeIsNotReadAsAFile) {
    // Z:\...\a.css parses as the scheme Z, so it goes to the internet layer, which refuses it.
    const Url url(u"Z:" + widen((folder_ / "a.css").string()));
    EXPECT_FALSE(url.isLocal());
    EXPECT_EQ(url.readLocalFile(), nullptr);
    EXPECT_EQ(url.fetch(), nullptr);
}

TEST_F(FetchLocal, NetworkPathsGoThroughTheShareTable) {
    // Maps the share onto the test folder, so \\server\share\css\in.css is the file css/in.css in
    // it. All five spellings below must first come out as that one network path.
    ASSERT_TRUE(qdShareAdd(u"\\\\server\\share", folder_.string().c_str()));
    const std::u16string cases[] = {
        u"\\\\server\\share\\css\\in.css",    u"//server/share/css/in.css",
        u"file://server/share/css/in.css",    u"file:///server/share/css/in.css",
        u"file://///server/share/css/in.css",
    };
    for (const std::u16string& location : cases) {
        SCOPED_TRACE(std::string(location.begin(), location.end()));
        const Url url(location);
        EXPECT_EQ(url.toLocalPath(), u"\\\\server\\share\\css\\in.css");
        const std::unique_ptr<std::string> bytes = url.fetch();
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(*bytes, "inner");
    }
    // Server and share must both match the table: a known server with another share, or a known
    // share on another server, finds nothing.
    EXPECT_EQ(Url(u"\\\\server\\other\\css\\in.css").fetch(), nullptr);
    EXPECT_EQ(Url(u"\\\\elsewhere\\share\\css\\in.css").fetch(), nullptr);
}

TEST_F(FetchLocal, ARelativeLocationResolvesOntoTheDocumentsShare) {
    ASSERT_TRUE(qdShareAdd(u"\\\\server\\share", folder_.string().c_str()));
    Url location(u"../css/in.css");
    // Neither docs nor d.xml exists in the folder. The two dots are worked out in the text, where
    // they remove docs and stay inside the share.
    location.resolve(Url(u"file://server/share/docs/d.xml"));
    EXPECT_EQ(location.toLocalPath(), u"\\\\server\\share\\css\\in.css");
    const std::unique_ptr<std::string> bytes = location.fetch();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, "inner");
}

// Each round takes the ways a read can end: success, an empty file, a directory and a short read.
// Over 20 rounds a single forgotten descriptor would add up to 20.
TEST_F(FetchLocal, TheFileIsClosedWhateverTheOutcome) {
    const std::size_t before = openDescriptors();
    for (int i = 0; i < 20; ++i) {
        EXPECT_NE(Url(fileUrl("a.css")).fetch(), nullptr);
        EXPECT_EQ(Url(fileUrl("empty.css")).fetch(), nullptr);
        EXPECT_EQ(Url(fileUrl("folder.css")).fetch(), nullptr);
        // Applies to the next read only and so has to be planned again in each round.
        qdFailAfter(QD_FAIL_READ_FILE_SHORT, 1);
        EXPECT_EQ(Url(fileUrl("a.css")).fetch(), nullptr);
    }
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
