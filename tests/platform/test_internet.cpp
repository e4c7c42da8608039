/*
 * Drives the internet calls and qd::fetchUrl against a Python HTTP server on the loopback address,
 * so the outcome depends on no outside host. The suite writes the script to a temporary folder,
 * starts it once and keeps its two ports in static members, while each test opens a session of its
 * own. A typical test builds a location with url, opens a request on the session, drains it with
 * readAll and closes it. Injected failures, timeouts and the open counter are not tied to a
 * session, so they are reset by the fixture or by the test that reads them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../platform/src/internet/fetch.h"
#include "../support/heap_in_use.h"
#include "../support/python_server.h"
#include "qdplatform/qdextras.h"
#include "qdplatform/wininet.h"

namespace {

// Widens byte by byte, which is right only for ASCII, such as the paths and digits passed here;
// UTF-8 sequences would not be decoded.
std::u16string widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// A loopback HTTP server of the test's own: it binds a free port on 127.0.0.1, prints it, and
// answers a few paths that show the behaviours under test. /bytes/N sends N bytes, byte i being
// i % 251; /endless/ID sends without end until the connection is closed, and /sent/ID waits for
// that close (a minute at most) and answers how many bytes had been sent and whether it came.
const char kServer[] = R"PY(
import http.server, socketserver, sys, threading, time

PATTERN = bytes(i % 251 for i in range(251 * 256))
endless = {}
lock = threading.Lock()

def record(name):
    with lock:
        return endless.setdefault(name, {"sent": 0, "closed": threading.Event()})

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        p = self.path
        if p.startswith("/bytes/"):
            left = int(p[7:])
            self.send_response(200)
            self.send_header("Content-Length", str(left))
            self.end_headers()
            while left > 0:
                piece = PATTERN[:min(left, len(PATTERN))]
                self.wfile.write(piece)
                left -= len(piece)
        elif p.startswith("/endless/"):
            entry = record(p[9:])
            self.send_response(200)
            self.end_headers()
            try:
                while True:
                    self.wfile.write(PATTERN)
                    entry["sent"] += len(PATTERN)
            except OSError:
                entry["closed"].set()
        elif p.startswith("/sent/"):
            entry = record(p[6:])
            closed = entry["closed"].wait(60)
            self.send(200, ("%d %d" % (entry["sent"], closed)).encode())
        elif p == "/late-answer":
            time.sleep(1)
            self.send(200, b"late answer")
        elif p == "/late-body":
            self.send_response(200)
            self.send_header("Content-Length", "9")
            self.end_headers()
            self.wfile.flush()
            time.sleep(1)
            self.wfile.write(b"late body")
        elif p == "/headers-only":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            self.connection.shutdown(2)
        elif p == "/hello":
            self.send(200, b"hello world")
        elif p == "/agent":
            self.send(200, (self.headers.get("User-Agent") or "<none>").encode())
        elif p == "/header":
            self.send(200, (self.headers.get("X-Test") or "<none>").encode())
        elif p == "/missing":
            self.send(404, b"not here")
        elif p == "/redirect":
            self.send(302, b"", [("Location", "/hello")])
        elif p == "/redirect-file":
            self.send(302, b"", [("Location", "file:///etc/hostname")])
        elif p == "/loop":
            self.send(302, b"", [("Location", "/loop")])
        elif p == "/empty":
            self.send(200, b"")
        elif p == "/big":
            self.send(200, bytes(i % 251 for i in range(25000)))
        elif p == "/truncated":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.connection.shutdown(2)
        elif p == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"slow!")
            self.wfile.flush()
            time.sleep(20)
        else:
            self.send(200, ("path:" + p).encode())

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

server = Server(("127.0.0.1", 0), Handler)
tls_port = 0
if len(sys.argv) == 3:
    import ssl, threading
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    tls = Server(("127.0.0.1", 0), Handler)
    tls.socket = context.wrap_socket(tls.socket, server_side=True)
    tls_port = tls.server_address[1]
    threading.Thread(target=tls.serve_forever, daemon=True).start()
print(server.server_address[1], tls_port, flush=True)
server.serve_forever()
)PY";

// The server and its ports live as long as the suite, the session only as long as one test, so
// tests share the server process but no handles.
class InternetTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The sessions use the preconfigured proxy settings, so a proxy named in the environment
        // could catch the loopback requests. Both spellings are set because programs differ in the
        // one they read, and this must happen before the first request.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        // The process id keeps test runs going on at the same time out of each other's folders.
        folder_ = std::filesystem::temp_directory_path() / ("qd-internet-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        // The temporary stream is destroyed at the end of this statement, so the script is flushed
        // and closed before Python opens it.
        std::ofstream(folder_ / "server.py") << kServer;
        // A self-signed certificate for the TLS side; without openssl that side is left out.
        std::string cert = (folder_ / "cert.pem").string(), key = (folder_ / "key.pem").string();
        std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                           key + " -out " + cert + " >/dev/null 2>&1";
        bool haveCert = std::system(make.c_str()) == 0;
        std::vector<std::string> args{(folder_ / "server.py").string()};
        // The script opens its TLS side only when it gets both file names. Otherwise it prints 0
        // as the second port, and tlsPort_ stays 0 as the sign that there is none.
        if (haveCert) {
            args.push_back(cert);
            args.push_back(key);
        }
        server_ = std::make_unique<qdtest::PythonServer>(args, 2);
        ASSERT_TRUE(server_->started(2)) << "the test server did not start";
        // The script prints the plain port first and the TLS port second on one line, and the
        // index follows that order.
        port_ = server_->port(0);
        tlsPort_ = server_->port(1);
    }

    static void TearDownTestSuite() {
        // The server object goes first, then the folder its script and certificate lie in. The
        // error_code overload keeps a failed removal from throwing.
        server_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void SetUp() override {
        session_ = InternetOpenW(u"QD_XML", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        ASSERT_NE(session_, nullptr);
    }

    void TearDown() override {
        qdFailReset();
        // A timeout set by a test would otherwise carry over to the next one, since it belongs to
        // no session.
        qdInternetSetTimeouts(0, 0, 0);
        // The close has to succeed, so a test must leave session_ open for this call.
        EXPECT_TRUE(InternetCloseHandle(session_));
    }

    // The path is appended straight after the port, so it has to begin with a slash.
    static std::u16string url(std::u16string_view path) {
        std::string base = "http://127.0.0.1:" + std::to_string(port_);
        return std::u16string(base.begin(), base.end()) + std::u16string(path);
    }

    // Gives null when the open fails; otherwise the caller owns the request and has to close it.
    HINTERNET open(const std::u16string& location) {
        return InternetOpenUrlW(session_, location.c_str(), nullptr, 0, INTERNET_FLAG_EXISTING_CONNECT, 0);
    }

    // Reads the way the import does: pieces of 10000 bytes until a read gives 0 bytes.
    struct Download {
        std::string body;
        // Tells a broken transfer from a finished one: both end with a read of 0 bytes, but only
        // the finished one returns TRUE.
        bool endedWithFailure = false;
        std::vector<DWORD> pieces;
    };
    static Download readAll(HINTERNET request) {
        Download d;
        char buffer[10000];
        for (;;) {
            // Cleared for each read, so a failing call that left it untouched would still end the
            // loop instead of repeating the last count.
            DWORD count = 0;
            BOOL ok = InternetReadFile(request, buffer, sizeof buffer, &count);
            // The count decides before the result does, so bytes that arrived are kept and only an
            // empty read ends the download.
            if (count == 0) {
                d.endedWithFailure = !ok;
                return d;
            }
            d.pieces.push_back(count);
            d.body.append(buffer, count);
        }
    }

    static inline std::unique_ptr<qdtest::PythonServer> server_;
    static inline int port_ = 0;
    static inline int tlsPort_ = 0;
    static inline std::filesystem::path folder_;
    HINTERNET session_ = nullptr;
};

TEST_F(InternetTest, ResourcesAreServedWhole) {
    // The last case has its space escaped already and must reach the server unchanged, not escaped
    // again as %2520. The agent case shows that the name given to InternetOpenW is sent as the
    // User-Agent.
    struct Case {
        const char16_t* path;
        std::string body;
    } cases[] = {
        {u"/hello", "hello world"},    {u"/missing", "not here"},  // an error page is the resource
        {u"/redirect", "hello world"}, {u"/empty", ""},            // an empty resource is no failure
        {u"/agent", "QD_XML"},         {u"/a%20b", "path:/a%20b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        HINTERNET request = open(url(c.path));
        ASSERT_NE(request, nullptr);
        Download d = readAll(request);
        EXPECT_FALSE(d.endedWithFailure);
        EXPECT_EQ(d.body, c.body);
        EXPECT_TRUE(InternetCloseHandle(request));
    }
}

TEST_F(InternetTest, PiecesOfTheAskedSize) {
    HINTERNET request = open(url(u"/big"));
    ASSERT_NE(request, nullptr);
    Download d = readAll(request);
    // Reads fill the whole buffer however the network splits the data, so 25000 bytes come as two
    // full pieces and a rest of 5000.
    EXPECT_EQ(d.pieces, (std::vector<DWORD>{10000, 10000, 5000}));
    ASSERT_EQ(d.body.size(), 25000u);
    EXPECT_EQ(static_cast<unsigned char>(d.body[24999]), 24999 % 251);
    // Starts at 7 so that the 0 expected below must have been written by the call.
    DWORD count = 7;
    char byte;
    EXPECT_TRUE(InternetReadFile(request, &byte, 1, &count));  // the end stays the end
    EXPECT_EQ(count, 0u);
    InternetCloseHandle(request);
}

TEST_F(InternetTest, SpacesAndNonAsciiArePercentEncoded) {
    HINTERNET request = open(url(u"/caf\u00e9 au lait"));
    ASSERT_NE(request, nullptr);
    // The server echoes the path as it came over the wire. U+00E9 is C3 A9 in UTF-8 and each of
    // these bytes is escaped by itself, while a space becomes %20.
    EXPECT_EQ(readAll(request).body, "path:/caf%C3%A9%20au%20lait");
    InternetCloseHandle(request);
}

TEST_F(InternetTest, OnlyHttpHttpsAndFtpReachTheNetwork) {
    // These include relative names, drive letters that look like a one-letter scheme, schemes that
    // are not accepted, and http without a host.
    const char16_t* refused[] = {
        u"hello.css",           u"C:/x.css",      u"C:\\x.css", u"urn:x",        u"file:///etc/hostname",
        u"gopher://127.0.0.1/", u"http:relative", u"",          u"//127.0.0.1/x"};
    // Earlier tests have opened locations too, so the count starts afresh here. It must still be 0
    // after both routes, InternetOpenUrlW and fetchUrl, have tried each entry.
    qdCounterReset(QD_COUNT_INTERNET_OPEN_URL);
    for (const char16_t* location : refused) {
        SCOPED_TRACE(std::string(location, location + std::char_traits<char16_t>::length(location)));
        EXPECT_EQ(InternetOpenUrlW(session_, location, nullptr, 0, INTERNET_FLAG_EXISTING_CONNECT, 0),
                  nullptr);
        EXPECT_EQ(qd::fetchUrl(location), std::nullopt);
    }
    EXPECT_EQ(qdCounterGet(QD_COUNT_INTERNET_OPEN_URL), 0);
    std::u16string upper = url(u"/hello");
    // Swaps the first four characters, http, for capitals: the scheme is matched without regard to
    // case, and this open is the first to be counted.
    upper.replace(0, 4, u"HTTP");
    HINTERNET request = open(upper);
    EXPECT_NE(request, nullptr);
    EXPECT_EQ(qdCounterGet(QD_COUNT_INTERNET_OPEN_URL), 1);
    InternetCloseHandle(request);
}

TEST_F(InternetTest, RedirectToAnotherSchemeIsRefused) {
    // The server answers with a redirect to a local file. Redirects are followed within the open,
    // so the refusal shows as a null request and not as a failed read.
    EXPECT_EQ(open(url(u"/redirect-file")), nullptr);
}

TEST_F(InternetTest, EndlessRedirectsGiveNone) {
    // The path redirects to itself, so the open can return only because the number of redirects
    // followed is bounded.
    EXPECT_EQ(open(url(u"/loop")), nullptr);
}

TEST_F(InternetTest, UntrustedCertificateIsRefused) {
    if (tlsPort_ == 0) GTEST_SKIP() << "no certificate could be made";
    std::string text = "https://127.0.0.1:" + std::to_string(tlsPort_) + "/hello";
    std::u16string location(text.begin(), text.end());
    qdCounterReset(QD_COUNT_INTERNET_OPEN_URL);
    EXPECT_EQ(open(location), nullptr);
    EXPECT_EQ(qd::fetchUrl(location), std::nullopt);
    // Both attempts count although both fail. That places the refusal after the scheme check,
    // unlike the locations that leave the counter at 0.
    EXPECT_EQ(qdCounterGet(QD_COUNT_INTERNET_OPEN_URL), 2);
}

TEST_F(InternetTest, NoServerGivesNone) {
    // Port 1 normally has no listener, so the connection is refused without waiting for a timeout.
    std::u16string closed = u"http://127.0.0.1:1/x";
    EXPECT_EQ(open(closed), nullptr);
    EXPECT_EQ(qd::fetchUrl(closed), std::nullopt);
}

TEST_F(InternetTest, BrokenTransferServesWhatArrivedThenFails) {
    // The server announces 100 bytes, sends 10 and shuts the connection. The body has begun, so
    // the open succeeds and the break shows only once the 10 bytes are read.
    HINTERNET request = open(url(u"/truncated"));
    ASSERT_NE(request, nullptr);
    Download d = readAll(request);
    EXPECT_EQ(d.body, "0123456789");
    EXPECT_TRUE(d.endedWithFailure);
    InternetCloseHandle(request);
    // fetchUrl has no way to hand over a partial body with a failure, so it gives nothing at all.
    EXPECT_EQ(qd::fetchUrl(url(u"/truncated")), std::nullopt);
}

TEST_F(InternetTest, StalledTransferIsAbandoned) {
    // The server sends 5 of 100 announced bytes and then sleeps for 20 seconds. With this limit
    // the silence ends the transfer as a failure, after the 5 bytes have been delivered.
    qdInternetSetTimeouts(0, 1, 0);
    HINTERNET request = open(url(u"/stall"));
    ASSERT_NE(request, nullptr);
    Download d = readAll(request);
    EXPECT_EQ(d.body, "slow!");
    EXPECT_TRUE(d.endedWithFailure);
    InternetCloseHandle(request);
}

// A transfer that fails before its body begins fails at the open, also once the status has come.
TEST_F(InternetTest, NoBodyBeforeTheBreakGivesNone) {
    // Status and headers arrive here, but not one byte of the 100 announced. In /truncated the
    // first body bytes are what let the open succeed.
    EXPECT_EQ(open(url(u"/headers-only")), nullptr);
    EXPECT_EQ(qd::fetchUrl(url(u"/headers-only")), std::nullopt);
}

TEST_F(InternetTest, LateAnswersAreWaitedFor) {
    // The server pauses for a second, once before the status and once between headers and body, so
    // a delay at either point must not be taken for a failure.
    const struct {
        const char16_t* path;
        const char* body;
    } cases[] = {{u"/late-answer", "late answer"}, {u"/late-body", "late body"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        HINTERNET request = open(url(c.path));
        ASSERT_NE(request, nullptr);
        Download d = readAll(request);
        EXPECT_FALSE(d.endedWithFailure);
        EXPECT_EQ(d.body, c.body);
        InternetCloseHandle(request);
        EXPECT_EQ(qd::fetchUrl(url(c.path)), c.body);
    }
}

// The body is received as it is read: however large the resource, the process holds no more of it
// than a piece or two at any time, and every byte comes once, in order.
TEST_F(InternetTest, ALargeBodyIsHeldOnlyAPieceAtATime) {
    constexpr std::size_t kSize = 32u << 20;
    // Measured before the open, so whatever the request itself allocates counts as held.
    const std::size_t before = qdtest::heapInUse();
    HINTERNET request = open(url(u"/bytes/" + widen(std::to_string(kSize))));
    ASSERT_NE(request, nullptr);
    std::size_t received = 0;
    std::size_t mostHeld = 0;
    char buffer[10000];
    for (;;) {
        DWORD count = 0;
        const BOOL ok = InternetReadFile(request, buffer, sizeof buffer, &count);
        if (count == 0) {
            EXPECT_TRUE(ok);
            break;
        }
        for (DWORD i = 0; i < count; ++i) {
            // The expected value depends on the position in the whole body, so a lost, repeated or
            // swapped piece shifts the pattern. A loss of a multiple of 251 bytes would still
            // match, and the check of the total catches that.
            ASSERT_EQ(static_cast<unsigned char>(buffer[i]), (received + i) % 251) << received + i;
        }
        received += count;
        const std::size_t now = qdtest::heapInUse();
        // The heap can shrink below its starting level, and the unsigned difference would then
        // wrap to a huge number, so it counts as 0.
        mostHeld = std::max(mostHeld, now > before ? now - before : 0);
    }
    EXPECT_EQ(received, kSize);
    // Gathering the body before handing it out would hold about 32 MiB, far above this bound of 1
    // MiB.
    EXPECT_LT(mostHeld, 1u << 20);
    InternetCloseHandle(request);
}

// Closing the request closes the connection at once, whatever the server still has to send.
TEST_F(InternetTest, ClosingARequestStopsItsTransfer) {
    const struct {
        const char16_t* name;
        // How much is read before the close: nothing at all, or 1 MiB out of the middle of a
        // running transfer.
        std::size_t readFirst;
    } cases[] = {{u"unread", 0}, {u"read", 1u << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readFirst);
        // The server keeps its record under this name, so each case needs its own or it would see
        // the bytes and the close of the other.
        HINTERNET request = open(url(u"/endless/" + std::u16string(c.name)));
        ASSERT_NE(request, nullptr);
        std::vector<char> buffer(c.readFirst);
        DWORD count = 0;
        // An empty vector may have no data pointer to pass, so the unread case goes straight to
        // the close.
        if (!buffer.empty()) {
            EXPECT_TRUE(InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &count));
            EXPECT_EQ(count, buffer.size());
        }
        EXPECT_TRUE(InternetCloseHandle(request));
        // The server runs a thread for each connection, so it can answer this while the endless
        // one is still ending. The reply is held back until the close is noticed, which makes the
        // byte count final.
        std::optional<std::string> answer = qd::fetchUrl(url(u"/sent/" + std::u16string(c.name)));
        ASSERT_TRUE(answer);
        unsigned long long sent = 0;
        int closed = 0;
        ASSERT_EQ(std::sscanf(answer->c_str(), "%llu %d", &sent, &closed), 2) << *answer;
        // A 0 would mean that the server waited its full minute without seeing the connection
        // close.
        EXPECT_EQ(closed, 1);
        // What the connection's buffers take in before the server's writes block.
        EXPECT_LT(sent, c.readFirst + (16u << 20));
    }
}

TEST_F(InternetTest, RequestsOpenAtOnceAreReadApart) {
    HINTERNET first = open(url(u"/bytes/60000"));
    HINTERNET second = open(url(u"/hello"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    char buffer[10000];
    DWORD count = 0;
    ASSERT_TRUE(InternetReadFile(first, buffer, sizeof buffer, &count));
    ASSERT_EQ(count, sizeof buffer);
    // The second request is read to its end and closed while the first is part way through, so the
    // position must belong to each request and not to the session.
    EXPECT_EQ(readAll(second).body, "hello world");
    InternetCloseHandle(second);
    Download rest = readAll(first);
    ASSERT_EQ(rest.body.size(), 50000u);
    EXPECT_FALSE(rest.endedWithFailure);
    // The first request goes on at byte 10000, whose value is 10000 % 251 = 211; restarting from
    // the beginning would give 0.
    EXPECT_EQ(static_cast<unsigned char>(rest.body[0]), 10000 % 251);
    EXPECT_EQ(static_cast<unsigned char>(rest.body[49999]), 59999 % 251);
    InternetCloseHandle(first);
}

TEST_F(InternetTest, InjectedReadFailure) {
    HINTERNET request = open(url(u"/hello"));
    ASSERT_NE(request, nullptr);
    // Armed after the open, so the failure falls on the first read and not on anything the open
    // does.
    qdFailAfter(QD_FAIL_INTERNET_READ, 1);
    char buffer[16];
    // Starts at 9 to show that a failed read sets the count to 0 itself; loops such as readAll end
    // on that 0.
    DWORD count = 9;
    EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 0u);
    InternetCloseHandle(request);
    // The earlier failure is used up, so it has to be armed again for the read inside fetchUrl.
    qdFailAfter(QD_FAIL_INTERNET_READ, 1);
    EXPECT_EQ(qd::fetchUrl(url(u"/hello")), std::nullopt);
}

TEST_F(InternetTest, HeadersAndAgents) {
    const char16_t headers[] = u"X-Test: given\r\n";
    // A length of all ones, -1 as a DWORD, means that the header text ends at its null character
    // and is measured by the call.
    HINTERNET request = InternetOpenUrlW(session_, url(u"/header").c_str(), headers, 0xFFFFFFFFu, 0, 0);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(readAll(request).body, "given");
    InternetCloseHandle(request);

    HINTERNET anonymous = InternetOpenW(nullptr, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(anonymous, nullptr);
    request = InternetOpenUrlW(anonymous, url(u"/agent").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(readAll(request).body, "<none>");
    InternetCloseHandle(request);
    InternetCloseHandle(anonymous);

    // fetchUrl identifies itself as QD_XML unless its second argument names another agent, and
    // like the handle calls it returns the body of an error page as content.
    EXPECT_EQ(qd::fetchUrl(url(u"/agent")), "QD_XML");
    EXPECT_EQ(qd::fetchUrl(url(u"/agent"), u"Other"), "Other");
    EXPECT_EQ(qd::fetchUrl(url(u"/missing")), "not here");
}

TEST_F(InternetTest, BadHandlesAreRefused) {
    HINTERNET request = open(url(u"/hello"));
    ASSERT_NE(request, nullptr);
    char buffer[4];
    DWORD count = 0;
    // Sessions and requests are both HINTERNET, so the kind has to be checked at run time: a
    // session cannot be read, and below, a request cannot open a location.
    EXPECT_FALSE(InternetReadFile(session_, buffer, sizeof buffer, &count));
    EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, nullptr));
    EXPECT_FALSE(InternetReadFile(request, nullptr, sizeof buffer, &count));
    EXPECT_EQ(InternetOpenUrlW(request, url(u"/hello").c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(InternetOpenUrlW(session_, nullptr, nullptr, 0, 0, 0), nullptr);
    EXPECT_TRUE(InternetCloseHandle(request));
    // After the first close the handle names nothing, so a second close and a later read are
    // refused.
    EXPECT_FALSE(InternetCloseHandle(request));
    EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &count));
    // The address of a local variable is a readable pointer but not a handle that was given out,
    // and the close must tell the difference.
    int local = 0;
    EXPECT_FALSE(InternetCloseHandle(&local));
    EXPECT_FALSE(InternetCloseHandle(nullptr));
    EXPECT_EQ(InternetOpenUrlW(nullptr, url(u"/hello").c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(InternetOpenW(u"QD_XML", 2, nullptr, nullptr, 0), nullptr);
    // Asynchronous sessions are refused, so a caller can rely on the count and the data being
    // there when a read returns.
    EXPECT_EQ(InternetOpenW(u"QD_XML", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC),
              nullptr);
}

}  // namespace
