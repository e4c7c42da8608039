/*
 * Checks how Url splits a location text into scheme, authority, path, relative part, query and
 * fragment, and how it derives a local path from them. Table entries pass through one
 * parameterized test that compares each start and length with the text they should cover. Start 0
 * doubles as the mark of an absent component, so the scheme and the relative part, which begin at
 * 0, are judged by their own flags. Separate tests cover exact offsets, reassignment, text shared
 * between copies and an embedded NUL.
 */
#include <gtest/gtest.h>

#include <string>

#include "import/location/url.h"

namespace {

// Bits to be combined with |: a file URL that names a server expects kFile | kNetwork, which is 6,
// while 0 means that none of the three holds.
constexpr int kOpaque = 1, kFile = 2, kNetwork = 4;

// Components as the text they cover; nullptr where the component is absent (start 0).
struct ParseCase {
    const char16_t* location;
    const char16_t* scheme;
    const char16_t* authority;
    const char16_t* path;  // without the '/' that opens it
    const char16_t* relative;
    const char16_t* query;
    const char16_t* fragment;
    int flags;
    // Compared as a string without a null check, unlike the components, so a location that isn't
    // local needs u"" here.
    const char16_t* localPath;
};

const ParseCase kCases[] = {
    {u"", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, u""},
    {u"#frag\\x", nullptr, nullptr, nullptr, nullptr, nullptr, u"frag\\x", 0, u""},
    {u"file:///C:/dir/x.css", u"file", u"C:", u"dir/x.css", nullptr, nullptr, nullptr, kFile,
     u"C:\\dir\\x.css"},
    {u"file:C:/x.css", u"file", u"C:", u"x.css", nullptr, nullptr, nullptr, kFile, u"C:\\x.css"},
    {u"file:/C|/x.css", u"file", u"C|", u"x.css", nullptr, nullptr, nullptr, kFile, u"C|\\x.css"},
    {u"FiLe:////z:\\a\\b", u"FiLe", u"z:", u"a/b", nullptr, nullptr, nullptr, kFile, u"z:\\a\\b"},
    {u"file:///C:", u"file", u"C:", nullptr, nullptr, nullptr, nullptr, kFile, u"C:"},
    {u"file:///C:/a%20b.css?q#f", u"file", u"C:", u"a%20b.css", nullptr, u"q", u"f", kFile, u"C:\\a b.css"},
    {u"file:///C:/a%2Fb.css", u"file", u"C:", u"a%2Fb.css", nullptr, nullptr, nullptr, kFile, u"C:\\a/b.css"},
    {u"file://server/share/x.css", u"file", u"server", u"share/x.css", nullptr, nullptr, nullptr,
     kFile | kNetwork, u"\\\\server\\share\\x.css"},
    // Without a drive letter a file URL names a network path, whatever number of slashes.
    {u"file:///server/share/x.css", u"file", u"server", u"share/x.css", nullptr, nullptr, nullptr,
     kFile | kNetwork, u"\\\\server\\share\\x.css"},
    {u"file://C:/x", u"file", u"C:", u"x", nullptr, nullptr, nullptr, kFile, u"C:\\x"},
    {u"file:///CC:/x", u"file", u"CC:", u"x", nullptr, nullptr, nullptr, kFile | kNetwork, u"\\\\CC:\\x"},
    {u"file:///1:/x", u"file", u"1:", u"x", nullptr, nullptr, nullptr, kFile | kNetwork, u"\\\\1:\\x"},
    {u"file:x.css", u"file", u"x.css", nullptr, nullptr, nullptr, nullptr, kFile | kNetwork, u"\\\\x.css"},
    {u"file://host?x", u"file", u"host", nullptr, nullptr, u"x", nullptr, kFile | kNetwork, u"\\\\host"},
    {u"file:", u"file", u"", nullptr, nullptr, nullptr, nullptr, kFile | kNetwork, u"\\\\"},
    {u"\\\\server\\share\\x.css", nullptr, u"server", u"share/x.css", nullptr, nullptr, nullptr, kNetwork,
     u"\\\\server\\share\\x.css"},
    {u"//server/share/x.css", nullptr, u"server", u"share/x.css", nullptr, nullptr, nullptr, kNetwork,
     u"\\\\server\\share\\x.css"},
    {u"//", nullptr, u"", nullptr, nullptr, nullptr, nullptr, kNetwork, u"\\\\"},
    {u"http://host:80/a/b.css?x=1#top", u"http", u"host:80", u"a/b.css", nullptr, u"x=1", u"top", 0, u""},
    {u"http://host", u"http", u"host", nullptr, nullptr, nullptr, nullptr, 0, u""},
    {u"http://host?a/b", u"http", u"host", nullptr, nullptr, u"a/b", nullptr, 0, u""},
    {u"http://", u"http", u"", nullptr, nullptr, nullptr, nullptr, 0, u""},
    {u"http:/a/b", u"http", nullptr, u"a/b", nullptr, nullptr, nullptr, 0, u""},
    {u"a+b-c.9:/x", u"a+b-c.9", nullptr, u"x", nullptr, nullptr, nullptr, 0, u""},
    // A drive path without "file:" is scheme C with a rooted path.
    {u"C:\\dir\\x.css", u"C", nullptr, u"dir/x.css", nullptr, nullptr, nullptr, 0, u""},
    {u"urn:x", u"urn", nullptr, nullptr, nullptr, nullptr, nullptr, kOpaque, u""},
    {u"mailto:a@b#f", u"mailto", nullptr, nullptr, nullptr, nullptr, u"f", kOpaque, u""},
    {u"http:", u"http", nullptr, nullptr, nullptr, nullptr, nullptr, kOpaque, u""},
    {u"C:x.css", u"C", nullptr, nullptr, nullptr, nullptr, nullptr, kOpaque, u""},
    {u"css/a.css", nullptr, nullptr, nullptr, u"css/a.css", nullptr, nullptr, 0, u""},
    {u"css\\a.css#b\\c", nullptr, nullptr, nullptr, u"css/a.css", nullptr, u"b\\c", 0, u""},
    {u"a.css?x#y", nullptr, nullptr, nullptr, u"a.css", u"x", u"y", 0, u""},
    {u"a.css?", nullptr, nullptr, nullptr, u"a.css", u"", nullptr, 0, u""},
    {u"a.css#", nullptr, nullptr, nullptr, u"a.css", nullptr, u"", 0, u""},
    {u"?q", nullptr, nullptr, nullptr, nullptr, u"q", nullptr, 0, u""},
    {u"/a/../b.css", nullptr, nullptr, u"a/../b.css", nullptr, nullptr, nullptr, 0, u""},
    {u"/", nullptr, nullptr, u"", nullptr, nullptr, nullptr, 0, u""},
    {u"1abc:x", nullptr, nullptr, nullptr, u"1abc:x", nullptr, nullptr, 0, u""},
    {u"a_b:x", nullptr, nullptr, nullptr, u"a_b:x", nullptr, nullptr, 0, u""},
    {u":x", nullptr, nullptr, nullptr, u":x", nullptr, nullptr, 0, u""},
    {u"a#b:/c", nullptr, nullptr, nullptr, u"a", nullptr, u"b:/c", 0, u""},
};

std::u16string piece(const Url& url, std::uint32_t start, std::uint32_t length) {
    // substr raises std::out_of_range for a start past the end, but a start equal to the end gives
    // an empty string, which an empty last component relies on.
    return url.locationText->substr(start, length);
}

void expectComponent(const char* name, const Url& url, std::uint32_t start, std::uint32_t length,
                     const char16_t* expected) {
    if (expected == nullptr) {
        EXPECT_EQ(start, 0u) << name;
        EXPECT_EQ(length, 0u) << name;
    } else {
        // At least one ':', '/', '?' or '#' stands before each of these components, so 0 can't be
        // a real start.
        EXPECT_NE(start, 0u) << name;
        EXPECT_EQ(piece(url, start, length), expected) << name;
    }
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, SplitsIntoComponents) {
    const ParseCase& c = GetParam();
    const Url url(c.location);
    const std::u16string original(c.location);
    ASSERT_NE(url.locationText, nullptr);
    // Backslashes are replaced one for one, so the length matches the text as it was given.
    EXPECT_EQ(url.locationLength, original.size());

    EXPECT_EQ(url.hasScheme != 0, c.scheme != nullptr);
    EXPECT_EQ(piece(url, 0, url.schemeLength), c.scheme ? c.scheme : u"");
    expectComponent("authority", url, url.authorityStart, url.authorityLength, c.authority);
    expectComponent("path", url, url.pathStart, url.pathLength, c.path);
    if (c.path != nullptr) {
        // The slash that opens the path lies one unit before pathStart. For "C:\dir\x.css"
        // pathStart is 3, and unit 2, given as a backslash, has to read '/' by now.
        EXPECT_EQ((*url.locationText)[url.pathStart - 1], u'/');
    }
    EXPECT_EQ(url.isRelative != 0, c.relative != nullptr);
    EXPECT_EQ(piece(url, 0, url.relativeLength), c.relative ? c.relative : u"");
    expectComponent("query", url, url.queryStart, url.queryLength, c.query);
    expectComponent("fragment", url, url.fragmentStart, url.fragmentLength, c.fragment);

    EXPECT_EQ(url.isOpaque, (c.flags & kOpaque) != 0);
    EXPECT_EQ(url.isFile, (c.flags & kFile) != 0);
    EXPECT_EQ(url.isNetworkPath, (c.flags & kNetwork) != 0);
    // Either bit is enough: "//server/share/x.css" is local without being a file URL, whereas
    // "C:\dir\x.css" without "file:" is not.
    EXPECT_EQ(url.isLocal(), (c.flags & (kFile | kNetwork)) != 0);
    EXPECT_EQ(url.toLocalPath(), c.localPath);
}

// Each entry becomes a test named by its index, so inserting an entry renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(Locations, ParseTable, ::testing::ValuesIn(kCases));

// The scheme takes units 0 to 3 and three slashes follow the colon at 4, so the authority starts
// at 8. The path starts at 11, past the '/' at 10, and its 9 units end before the '?' at 20.
TEST(UrlParse, StartsAndLengthsOfAFileUrl) {
    const Url url(u"file:///C:/dir/x.css?q=1#f");
    EXPECT_EQ(url.hasScheme, 1);
    EXPECT_EQ(url.schemeLength, 4u);
    EXPECT_EQ(url.authorityStart, 8u);
    EXPECT_EQ(url.authorityLength, 2u);
    EXPECT_EQ(url.pathStart, 11u);
    EXPECT_EQ(url.pathLength, 9u);
    EXPECT_EQ(url.queryStart, 21u);
    EXPECT_EQ(url.queryLength, 3u);
    EXPECT_EQ(url.fragmentStart, 25u);
    EXPECT_EQ(url.fragmentLength, 1u);
    EXPECT_EQ(url.locationLength, 26u);
    EXPECT_EQ(url.isRelative, 0);
    EXPECT_EQ(url.relativeLength, 0u);
}

// The '#' is unit 5: the backslashes at 1 and 3 are rewritten, the one at 7 is not.
TEST(UrlParse, BackslashesTurnIntoSlashesBeforeTheFragmentOnly) {
    const Url url(u"a\\b\\c#d\\e");
    EXPECT_EQ(*url.locationText, u"a/b/c#d\\e");
}

TEST(UrlParse, AssignReplacesTheTextAndEveryComponent) {
    Url url(u"http://host/a.css?q#f");
    // Holding the old string keeps it alive, so the new one can't turn up at the same address and
    // spoil the comparison below.
    const std::shared_ptr<std::u16string> before = url.locationText;
    url.assign(u"css/b.css");
    EXPECT_NE(url.locationText, before);
    EXPECT_EQ(*before, u"http://host/a.css?q#f");
    EXPECT_EQ(url.hasScheme, 0);
    EXPECT_EQ(url.authorityStart, 0u);
    EXPECT_EQ(url.pathStart, 0u);
    EXPECT_EQ(url.queryStart, 0u);
    EXPECT_EQ(url.fragmentStart, 0u);
    EXPECT_EQ(url.isRelative, 1);
    EXPECT_EQ(url.relativeLength, 9u);
}

TEST(UrlParse, ParseChangesTheSharedTextInPlace) {
    Url url(u"a.css");
    Url copy = url;
    *url.locationText = u"x\\y.css";
    // The offsets are worked out by parse, so a write through locationText has to be followed by a
    // call to it: relativeLength goes from 5 to 7.
    url.parse();
    EXPECT_EQ(*copy.locationText, u"x/y.css");
    EXPECT_EQ(url.relativeLength, 7u);
}

TEST(UrlParse, TextWithAnEmbeddedNulIsMeasuredWhole) {
    // The explicit length is needed because construction from the bare literal would stop at the
    // NUL after "ab".
    const std::u16string text(u"ab\0cd", 5);
    const Url url(text);
    EXPECT_EQ(url.locationLength, 5u);
    EXPECT_EQ(url.isRelative, 1);
    EXPECT_EQ(url.relativeLength, 5u);
}

}  // namespace
