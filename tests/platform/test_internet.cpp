/*
 * Runs the platform layer's WinINet calls, and qd::fetchUrl beside them, against a small Python
 * server on the loopback address. The suite writes the script to a temporary folder and starts it
 * once, and the tests share its ports while each opens a session of its own. Data comes from a
 * request handle, which readAll drains piece by piece and the test then closes. The two ways
 * differ on a broken transfer: the handle first serves the bytes that arrived, while fetchUrl
 * gives no value. Timeouts and injected failures outlive a request, so TearDown puts them back.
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

#include "../../platform/src/internet/fetch.h"
#include "../support/python_server.h"
#include "qdplatform/qdextras.h"
#include "qdplatform/wininet.h"

namespace {

// A loopback HTTP server of the test's own: it binds a free port on 127.0.0.1, prints it, and
// answers a few paths that show the behaviours under test.
const char kServer[] = R"PY(
import http.server, socketserver, sys, time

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
        if p == "/hello":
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

// The static members belong to the whole suite and are filled once, so url() is usable only after
// the server has reported its port. session_ is made anew for each test.
class InternetTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A proxy named in the environment could otherwise receive the loopback requests. Both
        // spellings are set because programs differ in which one they read.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        // The process id keeps test runs that go on at the same time out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() / ("qd-internet-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        // The stream is a temporary that closes at the end of this statement, so the script is
        // completely on disk before the server is started.
        std::ofstream(folder_ / "server.py") << kServer;
        // A self-signed certificate for the TLS side; without openssl that side is left out.
        std::string cert = (folder_ / "cert.pem").string(), key = (folder_ / "key.pem").string();
        // With -nodes the key has no passphrase, which nobody could type in here. A self-signed
        // certificate has no known issuer, and UntrustedCertificateIsRefused depends on that.
        std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                           key + " -out " + cert + " >/dev/null 2>&1";
        bool haveCert = std::system(make.c_str()) == 0;
        // The script opens its TLS port only when it sees three arguments, its own name included.
        // Certificate and key must therefore be passed together or not at all.
        std::vector<std::string> args{(folder_ / "server.py").string()};
        if (haveCert) {
            args.push_back(cert);
            args.push_back(key);
        }
        // The 2 matches the two numbers the script prints, the plain port and then the TLS port.
        // The second is 0 when there is no certificate.
        server_ = std::make_unique<qdtest::PythonServer>(args, 2);
        ASSERT_TRUE(server_->started(2)) << "the test server did not start";
        port_ = server_->port(0);
        tlsPort_ = server_->port(1);
    }

    static void TearDownTestSuite() {
        // The server stops before its folder is deleted. The error_code overload then keeps a
        // failed removal from throwing out of the teardown.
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
        // Takes back the limit that StalledTransferIsAbandoned sets, which would otherwise stay in
        // force for later tests.
        qdInternetSetTimeouts(0, 0, 0);
        EXPECT_TRUE(InternetCloseHandle(session_));
    }

    // Widening char by char is enough because the base is plain ASCII. The path is appended
    // unencoded, so tests can hand raw spaces and accented letters to the call.
    static std::u16string url(std::u16string_view path) {
        std::string base = "http://127.0.0.1:" + std::to_string(port_);
        return std::u16string(base.begin(), base.end()) + std::u16string(path);
    }

    // Gives null when the address is refused or cannot be opened; otherwise the caller has to
    // close the request.
    HINTERNET open(const std::u16string& location) {
        return InternetOpenUrlW(session_, location.c_str(), nullptr, 0, INTERNET_FLAG_EXISTING_CONNECT, 0);
    }

    // Reads the way the import does: pieces of 10000 bytes until a read gives 0 bytes.
    struct Download {
        std::string body;
        // Taken from the read that delivered 0 bytes: TRUE there means a regular end, FALSE a
        // transfer that broke off.
        bool endedWithFailure = false;
        std::vector<DWORD> pieces;
    };
    static Download readAll(HINTERNET request) {
        Download d;
        char buffer[10000];
        for (;;) {
            // Cleared before each read, so a failing call that left it untouched would still end
            // the loop. The loop goes by the count and not by the result, which keeps bytes that
            // arrived before a failure.
            DWORD count = 0;
            BOOL ok = InternetReadFile(request, buffer, sizeof buffer, &count);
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
    // The server echoes unknown paths, so /a%20b shows that an existing escape is left alone;
    // encoding it again would give /a%2520b. /redirect must be followed and deliver the body of
    // /hello.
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
    // 25000 bytes read through a buffer of 10000 must come as two full pieces and a rest of 5000.
    // A read may not return early with the smaller portions in which the network delivers.
    EXPECT_EQ(d.pieces, (std::vector<DWORD>{10000, 10000, 5000}));
    ASSERT_EQ(d.body.size(), 25000u);
    // The server fills byte i with i % 251, so the last one must be 150.
    EXPECT_EQ(static_cast<unsigned char>(d.body[24999]), 24999 % 251);
    // Starts at 7 so that the 0 checked below must have been written by the call.
    DWORD count = 7;
    char byte;
    EXPECT_TRUE(InternetReadFile(request, &byte, 1, &count));  // the end stays the end
    EXPECT_EQ(count, 0u);
    InternetCloseHandle(request);
}

TEST_F(InternetTest, SpacesAndNonAsciiArePercentEncoded) {
    HINTERNET request = open(url(u"/caf\u00e9 au lait"));
    ASSERT_NE(request, nullptr);
    // The letter U+00E9 becomes the two UTF-8 bytes C3 A9, each escaped separately, and a space
    // becomes %20 rather than a plus sign.
    EXPECT_EQ(readAll(request).body, "path:/caf%C3%A9%20au%20lait");
    InternetCloseHandle(request);
}

TEST_F(InternetTest, OnlyHttpHttpsAndFtpReachTheNetwork) {
    // Among these are near misses: a drive letter looks like a scheme, http:relative has the right
    // scheme but no host part, and the last one has a host but no scheme.
    const char16_t* refused[] = {
        u"hello.css",           u"C:/x.css",      u"C:\\x.css", u"urn:x",        u"file:///etc/hostname",
        u"gopher://127.0.0.1/", u"http:relative", u"",          u"//127.0.0.1/x"};
    qdCounterReset(QD_COUNT_INTERNET_OPEN_URL);
    for (const char16_t* location : refused) {
        SCOPED_TRACE(std::string(location, location + std::char_traits<char16_t>::length(location)));
        EXPECT_EQ(InternetOpenUrlW(session_, location, nullptr, 0, INTERNET_FLAG_EXISTING_CONNECT, 0),
                  nullptr);
        EXPECT_EQ(qd::fetchUrl(location), std::nullopt);
    }
    EXPECT_EQ(qdCounterGet(QD_COUNT_INTERNET_OPEN_URL), 0);
    // Schemes compare without regard to case. The counter going to 1 also proves that the 0 above
    // was a real result and not a counter standing still.
    std::u16string upper = url(u"/hello");
    upper.replace(0, 4, u"HTTP");
    HINTERNET request = open(upper);
    EXPECT_NE(request, nullptr);
    EXPECT_EQ(qdCounterGet(QD_COUNT_INTERNET_OPEN_URL), 1);
    InternetCloseHandle(request);
}

TEST_F(InternetTest, RedirectToAnotherSchemeIsRefused) {
    // The address asked for is plain http, so checking it alone is not enough: the target of a
    // redirect has to pass the scheme rule too, or a server could point the client at a local
    // file.
    EXPECT_EQ(open(url(u"/redirect-file")), nullptr);
}

TEST_F(InternetTest, EndlessRedirectsGiveNone) {
    // The path redirects to itself, so the call can come back only through a limit on the number
    // of redirects.
    EXPECT_EQ(open(url(u"/loop")), nullptr);
}

TEST_F(InternetTest, UntrustedCertificateIsRefused) {
    if (tlsPort_ == 0) GTEST_SKIP() << "no certificate could be made";
    std::string text = "https://127.0.0.1:" + std::to_string(tlsPort_) + "/hello";
    std::u16string location(text.begin(), text.end());
    qdCounterReset(QD_COUNT_INTERNET_OPEN_URL);
    EXPECT_EQ(open(location), nullptr);
    EXPECT_EQ(qd::fetchUrl(location), std::nullopt);
    // One count for each of the two attempts shows that both passed the address check and failed
    // later, at the connection.
    EXPECT_EQ(qdCounterGet(QD_COUNT_INTERNET_OPEN_URL), 2);
}

TEST_F(InternetTest, NoServerGivesNone) {
    std::u16string closed = u"http://127.0.0.1:1/x";
    EXPECT_EQ(open(closed), nullptr);
    EXPECT_EQ(qd::fetchUrl(closed), std::nullopt);
}

TEST_F(InternetTest, BrokenTransferServesWhatArrivedThenFails) {
    HINTERNET request = open(url(u"/truncated"));
    ASSERT_NE(request, nullptr);
    Download d = readAll(request);
    // The server announces 100 bytes, sends 10 and shuts the connection down. The shortfall must
    // surface as a failed read after those 10 bytes, not as a normal end.
    EXPECT_EQ(d.body, "0123456789");
    EXPECT_TRUE(d.endedWithFailure);
    InternetCloseHandle(request);
    EXPECT_EQ(qd::fetchUrl(url(u"/truncated")), std::nullopt);
}

TEST_F(InternetTest, StalledTransferIsAbandoned) {
    // The server sends 5 of 100 announced bytes and then sleeps for 20 seconds; the limit set here
    // has to end the wait sooner.
    qdInternetSetTimeouts(0, 1, 0);
    HINTERNET request = open(url(u"/stall"));
    ASSERT_NE(request, nullptr);
    Download d = readAll(request);
    EXPECT_EQ(d.body, "slow!");
    EXPECT_TRUE(d.endedWithFailure);
    InternetCloseHandle(request);
}

TEST_F(InternetTest, InjectedReadFailure) {
    HINTERNET request = open(url(u"/hello"));
    ASSERT_NE(request, nullptr);
    qdFailAfter(QD_FAIL_INTERNET_READ, 1);
    char buffer[16];
    DWORD count = 9;
    EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 0u);
    InternetCloseHandle(request);
    // The first injected failure is spent, so it is armed again. fetchUrl meets it while reading
    // and must drop the whole result.
    qdFailAfter(QD_FAIL_INTERNET_READ, 1);
    EXPECT_EQ(qd::fetchUrl(url(u"/hello")), std::nullopt);
}

TEST_F(InternetTest, HeadersAndAgents) {
    const char16_t headers[] = u"X-Test: given\r\n";
    // The length 0xFFFFFFFF is -1 as a DWORD and makes the call measure the header text up to its
    // terminator.
    HINTERNET request = InternetOpenUrlW(session_, url(u"/header").c_str(), headers, 0xFFFFFFFFu, 0, 0);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(readAll(request).body, "given");
    InternetCloseHandle(request);

    HINTERNET anonymous = InternetOpenW(nullptr, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(anonymous, nullptr);
    request = InternetOpenUrlW(anonymous, url(u"/agent").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(request, nullptr);
    // Without an agent name no User-Agent header may be sent at all, and the server answers its
    // placeholder.
    EXPECT_EQ(readAll(request).body, "<none>");
    InternetCloseHandle(request);
    InternetCloseHandle(anonymous);

    EXPECT_EQ(qd::fetchUrl(url(u"/agent")), "QD_XML");
    EXPECT_EQ(qd::fetchUrl(url(u"/agent"), u"Other"), "Other");
    EXPECT_EQ(qd::fetchUrl(url(u"/missing")), "not here");
}

TEST_F(InternetTest, BadHandlesAreRefused) {
    HINTERNET request = open(url(u"/hello"));
    ASSERT_NE(request, nullptr);
    char buffer[4];
    DWORD count = 0;
    // Session and request handles are not interchangeable: reading from a session fails here, and
    // opening an address from a request fails below.
    EXPECT_FALSE(InternetReadFile(session_, buffer, sizeof buffer, &count));
    EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, nullptr));
    EXPECT_FALSE(InternetReadFile(request, nullptr, sizeof buffer, &count));
    EXPECT_EQ(InternetOpenUrlW(request, url(u"/hello").c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(InternetOpenUrlW(session_, nullptr, nullptr, 0, 0, 0), nullptr);
    EXPECT_TRUE(InternetCloseHandle(request));
    // Closing ends the handle's life, so a second close and a later read are both refused.
    EXPECT_FALSE(InternetCloseHandle(request));
    EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &count));
    int local = 0;
    EXPECT_FALSE(InternetCloseHandle(&local));
    EXPECT_FALSE(InternetCloseHandle(nullptr));
    EXPECT_EQ(InternetOpenUrlW(nullptr, url(u"/hello").c_str(), nullptr, 0, 0, 0), nullptr);
    // An access type of 2 and asynchronous mode are turned down when the session is opened, so a
    // caller does not get a session that works differently from what was asked.
    EXPECT_EQ(InternetOpenW(u"QD_XML", 2, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(InternetOpenW(u"QD_XML", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC),
              nullptr);
}

}  // namespace
