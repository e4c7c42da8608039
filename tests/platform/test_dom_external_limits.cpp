// What a document's external DTD subsets and entities may cost a load: one read per location, one
// time limit for all reads, a count limit, a size limit per resource, few redirects and only
// regular files. Remote resources come from a loopback server the test starts and stops itself.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "../support/python_server.h"
#include "dom/dom_external_resources.h"
#include "dom/dom_location.h"
#include "dom_test_support.h"
#include "kernel/paths.h"

using namespace domtest;

namespace {

// Counts the requests for each path; /count?PATH answers that count and /sent the bytes /endless
// has sent. /pe.ent is a parameter entity; /hang* never answers; /endless sends a DTD without
// end; /r/N redirects N more times before the DTD; /to-ftp redirects to ftp.
const char kServer[] = R"PY(
import http.server, socketserver, threading, time

counts = {}
sent = [0]
lock = threading.Lock()
DTD = b"<!ATTLIST doc kind CDATA 'served'>"

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def log_message(self, *args):
        pass
    def reply(self, body, status=200, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        path = self.path
        if path.startswith("/count?"):
            with lock:
                return self.reply(str(counts.get(path[7:], 0)).encode())
        if path == "/sent":
            with lock:
                return self.reply(str(sent[0]).encode())
        with lock:
            counts[path] = counts.get(path, 0) + 1
        if path == "/pe.ent":
            return self.reply(b"<!ATTLIST doc kind CDATA 'from the entity'>\n<!-- end -->\n")
        if path.startswith("/hang"):
            time.sleep(600)
            return
        if path == "/endless":
            self.send_response(200)
            self.end_headers()
            chunk = b" " * 65536
            try:
                self.wfile.write(DTD)
                while True:
                    self.wfile.write(chunk)
                    with lock:
                        sent[0] += len(chunk)
            except OSError:
                return
        if path.startswith("/r/"):
            left = int(path[3:])
            if left == 0:
                return self.reply(DTD)
            return self.reply(b"", 302, [("Location", "/r/%d" % (left - 1))])
        if path == "/to-ftp":
            return self.reply(b"", 302, [("Location", "ftp://127.0.0.1:%d/x.dtd" % self.server.server_address[1])])
        self.reply(b"missing", 404)

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class CountingServer {
  public:
    CountingServer() : server_({"-c", kServer}, 1) {}
    bool up() const { return server_.started(); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }
    long long ask(const std::string& path) const {
        std::optional<std::string> answer = qd::dom::readUrl(url(path));
        return answer ? std::stoll(*answer) : -1;
    }
    long long requests(const std::string& path) const { return ask("/count?" + path); }

  private:
    qdtest::PythonServer server_;
};

std::optional<std::string> attributeOf(const IXMLDOMDocumentPtr& doc, const std::string& name) {
    _variant_t value;
    IXMLDOMElementPtr root(rootOf(doc));
    if (!root || root->getAttribute(_bstr_t(qd::utf8ToUtf16(name)).GetBSTR(), &value) != S_OK)
        return std::nullopt;
    return utf8(value.bstrVal);
}

// Loads doc.xml, written into the folder, from its path.
IXMLDOMDocumentPtr loadWritten(const TempFolder& folder, const std::string& xml, LONG* errorCode = nullptr) {
    folder.write("doc.xml", xml);
    IXMLDOMDocumentPtr doc = newDocument();
    LoadOutcome out = loadLocation(doc, folder.windowsPath("doc.xml"));
    if (errorCode) *errorCode = out.errorCode;
    return doc;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

class DomExternalLimits : public ::testing::Test {
  protected:
    void TearDown() override { qdDomSetFetchTime(0); }
};

TEST_F(DomExternalLimits, OneLocationIsReadOncePerLoad) {
    CountingServer server;
    ASSERT_TRUE(server.up());
    TempFolder folder;
    const std::string declaration = "<!ENTITY % pe SYSTEM '" + server.url("/pe.ent") + "'>";
    LONG code = -1;
    IXMLDOMDocumentPtr doc =
        loadWritten(folder, "<!DOCTYPE doc [" + declaration + repeated("%pe;\n", 100) + "]><doc/>", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(attributeOf(doc, "kind"), "from the entity");
    EXPECT_EQ(server.requests("/pe.ent"), 1);
    // The next load reads it again.
    loadWritten(folder, "<!DOCTYPE doc [" + declaration + "%pe;]><doc/>");
    EXPECT_EQ(server.requests("/pe.ent"), 2);
}

TEST_F(DomExternalLimits, ServersThatNeverAnswerCostTheLoadItsFetchTimeOnce) {
    CountingServer server;
    ASSERT_TRUE(server.up());
    TempFolder folder;
    qdDomSetFetchTime(1000);
    std::string subset;
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        subset += "<!ENTITY % p" + n + " SYSTEM '" + server.url("/hang" + n) + "'>%p" + n + ";%p" + n + ";";
    }
    subset += "<!ENTITY % pe SYSTEM '" + server.url("/pe.ent") + "'>%pe;";
    LONG code = -1;
    IXMLDOMDocumentPtr doc = loadWritten(folder, "<!DOCTYPE doc [" + subset + "]><doc/>", &code);
    // Resources that could not be read leave the document loaded, without what they declare.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(attributeOf(doc, "kind"), std::nullopt);
    // The first one took all the time; once it is up, nothing more is asked for.
    EXPECT_EQ(server.requests("/hang0"), 1);
    EXPECT_EQ(server.requests("/hang1"), 0);
    EXPECT_EQ(server.requests("/pe.ent"), 0);
}

TEST_F(DomExternalLimits, AnEndlessDtdIsStoppedAtTheSizeLimit) {
    CountingServer server;
    ASSERT_TRUE(server.up());
    TempFolder folder;
    LONG code = -1;
    IXMLDOMDocumentPtr doc =
        loadWritten(folder, "<!DOCTYPE doc SYSTEM '" + server.url("/endless") + "'><doc/>", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(attributeOf(doc, "kind"), std::nullopt);
    const long long sent = server.ask("/sent");
    // Stopped once past the limit: the server's writes stop with what the socket buffers still held.
    EXPECT_GE(sent, static_cast<long long>(qd::dom::kMaxResourceBytes) - 65536);
    EXPECT_LT(sent, static_cast<long long>(qd::dom::kMaxResourceBytes) + (16 << 20));
}

TEST_F(DomExternalLimits, RedirectsAreFollowedFiveTimesAndOnlyToHttp) {
    CountingServer server;
    ASSERT_TRUE(server.up());
    TempFolder folder;
    const struct {
        const char* path;
        std::optional<std::string> kind;
    } cases[] = {
        {"/r/0", "served"},
        {"/r/5", "served"},
        {"/r/6", std::nullopt},
        {"/to-ftp", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LONG code = -1;
        IXMLDOMDocumentPtr doc =
            loadWritten(folder, "<!DOCTYPE doc SYSTEM '" + server.url(c.path) + "'><doc/>", &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(attributeOf(doc, "kind"), c.kind);
    }
}

TEST_F(DomExternalLimits, AtMostSoManyLocationsAreReadPerLoad) {
    TempFolder folder;
    std::string subset;
    const std::size_t count = qd::dom::kMaxResources + 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        folder.write("p" + n + ".ent", "<!ATTLIST doc a" + n + " CDATA 'v'>");
        subset += "<!ENTITY % p" + n + " SYSTEM 'p" + n + ".ent'>%p" + n + ";";
    }
    LONG code = -1;
    IXMLDOMDocumentPtr doc = loadWritten(folder, "<!DOCTYPE doc [" + subset + "]><doc/>", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(attributeOf(doc, "a0"), "v");
    EXPECT_EQ(attributeOf(doc, "a" + std::to_string(count - 2)), "v");
    EXPECT_EQ(attributeOf(doc, "a" + std::to_string(count - 1)), std::nullopt);
}

TEST_F(DomExternalLimits, ALocalDtdAboveTheSizeLimitIsNotRead) {
    TempFolder folder;
    const std::string dtd = "<!ATTLIST doc kind CDATA 'local'>";
    const struct {
        std::size_t length;
        std::optional<std::string> kind;
    } cases[] = {{qd::dom::kMaxResourceBytes, "local"}, {qd::dom::kMaxResourceBytes + 1, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        folder.write("big.dtd", dtd + std::string(c.length - dtd.size(), ' '));
        IXMLDOMDocumentPtr doc = loadWritten(folder, "<!DOCTYPE doc SYSTEM 'big.dtd'><doc/>");
        EXPECT_EQ(attributeOf(doc, "kind"), c.kind);
    }
}

// Watches a path for opens through inotify.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool ready() const { return fd_ >= 0; }
    bool opened() const {
        alignas(inotify_event) char buffer[4096];
        return read(fd_, buffer, sizeof buffer) > 0;
    }

  private:
    int fd_;
};

// Standard input replaced by a pipe holding some bytes, given back afterwards.
class PipedStandardInput {
  public:
    explicit PipedStandardInput(const std::string& bytes) : saved_(dup(0)) {
        int ends[2];
        if (pipe(ends) != 0) return;
        write(ends[1], bytes.data(), bytes.size());
        dup2(ends[0], 0);
        close(ends[0]);
        writer_ = ends[1];
    }
    ~PipedStandardInput() {
        dup2(saved_, 0);
        close(saved_);
        if (writer_ >= 0) close(writer_);
    }
    PipedStandardInput(const PipedStandardInput&) = delete;
    PipedStandardInput& operator=(const PipedStandardInput&) = delete;
    // What is still waiting in the pipe.
    std::string waiting() const {
        int flags = fcntl(0, F_GETFL);
        fcntl(0, F_SETFL, flags | O_NONBLOCK);
        char buffer[256];
        ssize_t n = read(0, buffer, sizeof buffer);
        fcntl(0, F_SETFL, flags);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

  private:
    int saved_;
    int writer_ = -1;
};

TEST_F(DomExternalLimits, OnlyRegularFilesAreOpened) {
    TempFolder folder;
    const std::string dtd = "<!ATTLIST doc kind CDATA 'read'>";
    const std::string fifo = folder.path() + "/pipe.dtd";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing and holding a DTD: a reader would get it at once.
    int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, dtd.data(), dtd.size()), static_cast<ssize_t>(dtd.size()));
    std::filesystem::create_directory(folder.path() + "/folder.dtd");
    PipedStandardInput input(dtd);

    // A device of the test's own can be watched without other processes' opens of it; making one
    // needs the right to, so without it the device is only named.
    const std::string device = folder.path() + "/zero.dtd";
    const bool ownDevice = mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;

    const struct {
        std::string name;
        std::string watched;  // checked for opens; none when empty
    } cases[] = {
        {"pipe.dtd", fifo},
        {"folder.dtd", folder.path() + "/folder.dtd"},
        {"zero.dtd", ownDevice ? device : ""},
        {"/dev/zero", ""},
        {"/dev/stdin", ""},
    };
    for (const auto& c : cases) {
        if (c.name == "zero.dtd" && !ownDevice) continue;
        SCOPED_TRACE(c.name);
        std::optional<OpenWatch> watch;
        if (!c.watched.empty()) {
            watch.emplace(c.watched);
            ASSERT_TRUE(watch->ready());
        }
        LONG code = -1;
        IXMLDOMDocumentPtr doc = loadWritten(folder, "<!DOCTYPE doc SYSTEM '" + c.name + "'><doc/>", &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(attributeOf(doc, "kind"), std::nullopt);
        if (watch) {
            EXPECT_FALSE(watch->opened());
        }
    }
    // Standard input was not read either.
    EXPECT_EQ(input.waiting(), dtd);
    close(writer);
}

// The file layer's own limit: a file of more bytes is read no further and not handed out.
TEST(ReadWholeFile, StopsAtItsLimit) {
    TempFolder folder;
    folder.write("ten", "0123456789");
    const std::u16string path = folder.windowsPath("ten");
    EXPECT_EQ(qd::readWholeFile(path, 10), "0123456789");
    EXPECT_EQ(qd::readWholeFile(path, 9), std::nullopt);
    EXPECT_EQ(qd::readWholeFile(path), "0123456789");
}

}  // namespace
