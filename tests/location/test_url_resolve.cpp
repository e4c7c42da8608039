/*
 * Checks how a Url is resolved against a base: the location is merged with the base's directory,
 * dot segments are taken out, and the new text is parsed again. Two tables run through one fixture
 * that compares the final text and its local path. A third table isolates the dot segments by
 * using a base whose path is empty. The remaining tests cover a leading empty segment, the
 * replacement of the shared text and very long input.
 */
#include <gtest/gtest.h>

#include <string>

#include "import/location/url.h"

namespace {

struct ResolveCase {
    const char16_t* location;
    const char16_t* base;
    const char16_t* resolved;
    const char16_t* localPath;
};

const ResolveCase kResolved[] = {
    {u"css/a.css", u"file:///C:/docs/d.xml", u"file:///C:/docs/css/a.css", u"C:\\docs\\css\\a.css"},
    {u"css\\a.css", u"file:///C:/docs/d.xml", u"file:///C:/docs/css/a.css", u"C:\\docs\\css\\a.css"},
    {u"../a.css", u"file:///C:/docs/sub/d.xml", u"file:///C:/docs/a.css", u"C:\\docs\\a.css"},
    {u"./a.css", u"file:///C:/docs/sub/d.xml", u"file:///C:/docs/sub/a.css", u"C:\\docs\\sub\\a.css"},
    {u"a.css", u"file:///C:/d.xml", u"file:///C:/a.css", u"C:\\a.css"},
    {u"a.css", u"file:C|/d.xml", u"file:///C|/a.css", u"C|\\a.css"},
    {u"../../../a.css", u"file:///C:/docs/d.xml", u"file:///C:/../../a.css", u"C:\\..\\..\\a.css"},
    // A rooted path is taken as it stands.
    {u"/a/../b.css", u"file:///C:/docs/d.xml", u"file:///C:/a/../b.css", u"C:\\a\\..\\b.css"},
    {u"//server/share/x.css", u"file:///C:/d.xml", u"file:///server/share/x.css",
     u"\\\\server\\share\\x.css"},
    {u"a.css", u"file://server/share/d.xml", u"file://///server/share/a.css", u"\\\\server\\share\\a.css"},
    {u"a.css", u"\\\\server\\share\\d.xml", u"a.css", u""},
    {u"a.css?x#y", u"http://h/dir/d.xml?q#f", u"http://h/dir/a.css?x#y", u""},
    {u"#top", u"http://h/dir/d.xml?q#f", u"http://h/dir/#top", u""},
    {u"#top", u"file:///C:/dir/d.xml", u"file:///C:/dir/#top", u"C:\\dir\\"},
    {u"?q", u"http://h/dir/d.xml", u"http://h/dir/?q", u""},
    {u"", u"http://h/dir/d.xml", u"http://h/dir/", u""},
    {u"a.css", u"http://h", u"http://h/a.css", u""},
    {u"a.css", u"http://h/", u"http://h/a.css", u""},
    {u"//other/x.css", u"http://h/d.xml", u"http://other/x.css", u""},
    {u"a.css", u"http:/dir/d.xml", u"http:/dir/a.css", u""},
    {u"a.css", u"C:\\dir\\d.xml", u"C:/dir/a.css", u""},
    {u"sub/..", u"http://h/a/b", u"http://h/a/", u""},
    {u"..", u"http://h/a/b", u"http://h/", u""},
    {u".", u"http://h/a/b", u"http://h/a/", u""},
};

// Nothing changes: the location has a scheme, or the base has none or is opaque.
const ResolveCase kUnchanged[] = {
    {u"a.css", u"", u"a.css", u""},
    {u"a.css", u"relative/d.xml", u"a.css", u""},
    {u"a.css", u"urn:x", u"a.css", u""},
    {u"a.css", u"#frag", u"a.css", u""},
    {u"http://x/a.css", u"file:///C:/d.xml", u"http://x/a.css", u""},
    {u"C:\\x.css", u"file:///C:/d.xml", u"C:/x.css", u""},
    {u"file:///D:/x.css", u"http://h/d.xml", u"file:///D:/x.css", u"D:\\x.css"},
};

class ResolveTable : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTable, AgainstTheBase) {
    const ResolveCase& c = GetParam();
    Url url(c.location);
    const Url base(c.base);
    url.resolve(base);
    EXPECT_EQ(*url.locationText, c.resolved);
    EXPECT_EQ(url.toLocalPath(), c.localPath);
}

INSTANTIATE_TEST_SUITE_P(Resolved, ResolveTable, ::testing::ValuesIn(kResolved));
// Unchanged means apart from what parsing does: "C:\x.css" still comes out as "C:/x.css".
INSTANTIATE_TEST_SUITE_P(Unchanged, ResolveTable, ::testing::ValuesIn(kUnchanged));

// The dot segments of the merged path, seen through a base without a path of its own.
struct DotCase {
    const char16_t* relative;
    const char16_t* merged;
};

// A ".." removes the segment before it, even an empty one, unless that is itself a ".." that was
// kept: "a/../../b" loses "a/../" and keeps "../b". The slash before a removed last segment stays,
// so "a/b/.." gives "a/".
const DotCase kDots[] = {
    {u"a/b/../c", u"a/c"},
    {u"b/../c", u"c"},
    {u"a/b/c/../../d", u"a/d"},
    {u"a/b/../../c", u"c"},
    {u"a/../../b", u"../b"},
    {u"../a", u"../a"},
    {u"../../a/b/../c", u"../../a/c"},
    {u"../..", u"../.."},
    {u"a/b/..", u"a/"},
    {u"b/..", u""},
    {u"a/..b/c", u"a/..b/c"},
    {u"a/b../../c", u"a/c"},
    {u"./a", u"a"},
    {u"././a", u"a"},
    {u"a/./b", u"a/b"},
    {u"a/././b/.", u"a/b/"},
    {u"a./b", u"a./b"},
    {u".../a", u".../a"},
    {u".", u""},
    {u"a/.", u"a/"},
    {u"a/.x", u"a/.x"},
    {u"a//../c", u"a/c"},
    {u"a/b/./../c", u"a/c"},
};

class DotSegments : public ::testing::TestWithParam<DotCase> {};

TEST_P(DotSegments, AreRemoved) {
    const DotCase& c = GetParam();
    Url url(c.relative);
    url.resolve(Url(u"http://h/"));
    EXPECT_EQ(*url.locationText, u"http://h/" + std::u16string(c.merged));
}

INSTANTIATE_TEST_SUITE_P(Merged, DotSegments, ::testing::ValuesIn(kDots));

TEST(UrlResolve, AMergedPathThatBeginsWithASlashKeepsItsLeadingDoubleDots) {
    // The base's path "/x" gives the merged path "/" + "../a": no segment before the "/../".
    Url url(u"../a");
    url.resolve(Url(u"http://h//x"));
    EXPECT_EQ(*url.locationText, u"http://h//../a");
}

TEST(UrlResolve, GivesTheUrlANewTextAndParsesIt) {
    Url url(u"css/a.css?v=2");
    // The copy keeps the old string, which shows that resolve builds a new one and, unlike parse,
    // doesn't write into the shared text.
    const Url copy = url;
    url.resolve(Url(u"http://h/dir/d.xml"));
    EXPECT_EQ(*copy.locationText, u"css/a.css?v=2");
    EXPECT_NE(url.locationText, copy.locationText);
    EXPECT_EQ(url.hasScheme, 1);
    EXPECT_EQ(url.isRelative, 0);
    EXPECT_EQ(url.locationText->substr(url.authorityStart, url.authorityLength), u"h");
    EXPECT_EQ(url.locationText->substr(url.pathStart, url.pathLength), u"dir/css/a.css");
    EXPECT_EQ(url.locationText->substr(url.queryStart, url.queryLength), u"v=2");
}

// The 200000 "./" fall away and the 100000 "a/" cancel against as many "../", leaving "x.css" of
// 900005 units. Only the text is compared; moving the rest of the string for each removed segment
// would show as a very long run.
TEST(UrlResolve, LongRunsOfDotSegmentsResolveInLinearTime) {
    std::u16string relative;
    for (int i = 0; i < 200000; ++i) relative += u"./";
    for (int i = 0; i < 100000; ++i) relative += u"a/";
    for (int i = 0; i < 100000; ++i) relative += u"../";
    relative += u"x.css";
    Url url(relative);
    url.resolve(Url(u"http://h/"));
    EXPECT_EQ(*url.locationText, u"http://h/x.css");
}

}  // namespace
