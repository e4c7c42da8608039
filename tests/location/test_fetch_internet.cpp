/*
 * Fetches resources over HTTP through Url and compares the bytes with what a small Python server
 * on the loopback address sends. The server is started once for the suite, and its port is kept in
 * static members from which each test builds its addresses. Planned read failures and a counter of
 * opened addresses, both global to the process, show how a download ends when something breaks and
 * which locations reach the network at all. A null result means that nothing was fetched; an empty
 * string is a resource without bytes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../support/python_server.h"
#include "import/location/url.h"
#include "qdplatform/qdextras.h"

namespace {

// A loopback HTTP server of the test's own on a free port of 127.0.0.1; it prints the port.
const char kServer[] = R"PY(
import http.server, sys

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        p = self.path
        if p == "/agent":
            self.send(200, (self.headers.get("User-Agent") or "<none>").encode())
        elif p == "/empty":
            self.send(200, b"")
        elif p == "/missing":
            self.send(404, b"not here")
        elif p == "/big":
            self.send(200, bytes(i % 251 for i in range(25000)))
        elif p == "/truncated":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.connection.shutdown(2)
        else:
            self.send(200, ("path:" + p).encode())

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Turns each char into one unit without decoding, which is correct for ASCII text only.
std::u16string widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

class FetchInternet : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Set before the first request so that a proxy configured on the machine is bypassed for
        // the loopback address. Both spellings are set because programs differ in which one they
        // read.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        folder_ = std::filesystem::temp_directory_path() / ("qd-location-http-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        // The temporary stream is closed at the end of this statement, so the script is completely
        // on disk before Python is told to run it.
        std::ofstream(folder_ / "server.py") << kServer;
        server_ = std::make_unique<qdtest::PythonServer>(
            std::vector<std::string>{(folder_ / "server.py").string()}, 1);
        ASSERT_TRUE(server_->started()) << "the test server did not start";
        port_ = server_->port();
    }

    static void TearDownTestSuite() {
        // The server goes first, while its script folder still exists. The removal takes an error
        // code, so a failed clean-up does not throw.
        server_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Failures are cleared before and after a test, so a plan that was not used up cannot strike
    // in a later one.
    void SetUp() override { qdFailReset(); }
    void TearDown() override { qdFailReset(); }

    static std::u16string at(const std::string& path) {
        return widen("http://127.0.0.1:" + std::to_string(port_) + path);
    }

    static std::unique_ptr<std::string> get(const std::string& path) { return Url(at(path)).fetch(); }

    static inline std::unique_ptr<qdtest::PythonServer> server_;
    static inline int port_ = 0;
    static inline std::filesystem::path folder_;
};

TEST_F(FetchInternet, SendsTheFiltersAgent) {
    const std::unique_ptr<std::string> body = get("/agent");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(*body, "QD_XML");
}

// An error status is not a failure: the body of the 404 answer is returned like any other. The
// server echoes the path it received, which shows that the query is sent and the fragment is not.
TEST_F(FetchInternet, WhatTheServerSendsIsTheResource) {
    const struct {
        const char* path;
        std::string expected;
    } cases[] = {
        {"/empty", ""},  // empty, not absent
        {"/missing", "not here"},
        {"/dir/a.css?x=1#top", "path:/dir/a.css?x=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::unique_ptr<std::string> body = get(c.path);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(*body, c.expected);
    }
}

// 25000 bytes take three reads of 10000, 10000 and 5000. The pattern repeats every 251 bytes,
// which does not divide 10000, so a lost, doubled or swapped piece would shift the values.
TEST_F(FetchInternet, ALargeBodyArrivesWholeInPieces) {
    const std::unique_ptr<std::string> body = get("/big");
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->size(), 25000u);
    for (std::size_t i = 0; i < body->size(); ++i) {
        // The cast is needed because char may be signed, and values above 127 would then compare
        // as negative.
        ASSERT_EQ(static_cast<unsigned char>((*body)[i]), i % 251) << i;
    }
}

TEST_F(FetchInternet, AFailedReadWithoutBytesEndsTheDownloadWithNothing) {
    // The body comes in pieces of 10000 bytes: reads 1 to 3 bring bytes, read 4 finds the end.
    for (int failingRead = 1; failingRead <= 4; ++failingRead) {
        SCOPED_TRACE(failingRead);
        // The plan covers a single read, so it is set again in each round. Bytes already received
        // by earlier reads must be dropped, not returned as a shortened resource.
        qdFailAfter(QD_FAIL_INTERNET_READ, failingRead);
        EXPECT_EQ(get("/big"), nullptr);
    }
    // With an empty body the first read is already the one that finds the end. Its failure must
    // give null and not the empty string that a successful fetch of this path gives.
    qdFailAfter(QD_FAIL_INTERNET_READ, 1);
    EXPECT_EQ(get("/empty"), nullptr);
}

// The server announces 100 bytes, sends 10 and closes the connection. The 10 bytes must not pass
// for the whole resource.
TEST_F(FetchInternet, ATransferThatBreaksOffGivesNothing) {
    EXPECT_EQ(get("/truncated"), nullptr);
}

// The base loses its query, fragment and last segment, leaving /docs/sub/. The two dots then
// remove sub, which gives /docs/css/a.css. The location keeps its own query, and its fragment is
// not sent.
TEST_F(FetchInternet, ARelativeLocationIsFetchedAgainstAnHttpBase) {
    Url location(u"..\\css\\a.css?v=2#frag");
    location.resolve(Url(at("/docs/sub/d.xml?q#f")));
    EXPECT_FALSE(location.isLocal());
    EXPECT_EQ(location.toLocalPath(), u"");
    const std::unique_ptr<std::string> body = location.fetch();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(*body, "path:/docs/css/a.css?v=2");
}

TEST_F(FetchInternet, BackslashesOfAWebAddressAreSentAsSlashes) {
    const std::unique_ptr<std::string> body =
        Url(widen("http:\\\\127.0.0.1:" + std::to_string(port_) + "\\x\\y.css")).fetch();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(*body, "path:/x/y.css");
}

TEST_F(FetchInternet, LocationsTheInternetLayerRefusesGiveNothing) {
    const std::u16string cases[] = {
        u"C:\\x.css", u"urn:x", u"a.css", u"", u"gopher://127.0.0.1/x", u"/rooted/a.css",
    };
    for (const std::u16string& location : cases) {
        SCOPED_TRACE(std::string(location.begin(), location.end()));
        const Url url(location);
        EXPECT_EQ(url.fetch(), nullptr);
        // Called directly as well, so the refusal is shown for the internet layer itself and not
        // just for the route that fetch() picks.
        EXPECT_EQ(url.fetchInternet(), nullptr);
    }
}

TEST_F(FetchInternet, OnlyLocationsThatAreNotLocalReachTheNetwork) {
    qdCounterReset(QD_COUNT_INTERNET_OPEN_URL);
    EXPECT_EQ(Url(u"file:///Z:/nowhere/missing.css").fetch(), nullptr);
    EXPECT_EQ(Url(u"file://127.0.0.1/share/x.css").fetch(), nullptr);
    EXPECT_EQ(Url(u"//127.0.0.1/share/x.css").fetch(), nullptr);
    // A host in a file location or after two leading slashes names a share, not a web server, so
    // no address may have been opened, even for 127.0.0.1. The request that follows raises the
    // count to 1 and proves that the counter works.
    EXPECT_EQ(qdCounterGet(QD_COUNT_INTERNET_OPEN_URL), 0);
    EXPECT_NE(get("/agent"), nullptr);
    EXPECT_EQ(qdCounterGet(QD_COUNT_INTERNET_OPEN_URL), 1);
}

}  // namespace
