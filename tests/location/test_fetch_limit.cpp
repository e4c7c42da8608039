// The bound on what a fetch reads: a file or a download larger than kMaxFetchBytes is absent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../support/heap_in_use.h"
#include "../support/python_server.h"
#include "import/location/fetch_limit.h"
#include "import/location/url.h"

namespace {

namespace fs = std::filesystem;

std::u16string widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

class FetchLimit : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("qd-fetch-limit-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // A file of `size` bytes that takes no room on disk: "body" at its start, zeros after.
    std::u16string sparseFile(const std::string& name, std::uintmax_t size) {
        std::ofstream(folder_ / name, std::ios::binary) << "body";
        fs::resize_file(folder_ / name, size);
        return u"file:///Z:" + widen((folder_ / name).string());
    }

    fs::path folder_;
};

TEST_F(FetchLimit, ALocalFileAboveTheBoundIsNotRead) {
    const struct {
        const char* name;
        std::uintmax_t size;
        bool read;
    } cases[] = {
        {"atTheBound", kMaxFetchBytes, true},
        {"oneByteOver", kMaxFetchBytes + 1ull, false},
        {"fourGigabytesAndALittle", (1ull << 32) + 16, false},  // its low 32 bits alone say 16
        {"fourGigabytesExactly", 1ull << 32, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Url location(sparseFile(std::string(c.name) + ".dtd", c.size));
        const std::unique_ptr<std::string> bytes = location.fetch();
        if (!c.read) {
            EXPECT_EQ(bytes, nullptr);
            continue;
        }
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(bytes->size(), c.size);
        EXPECT_EQ(bytes->substr(0, 4), "body");
        fs::remove(folder_ / (std::string(c.name) + ".dtd"));
    }
}

// A loopback server of the test's own: /bytes/N sends N bytes in pieces of 1 MiB, as fast as the
// connection takes them. /endless/ID sends without end until the connection is closed; /sent/ID
// waits for that close (a minute at most) and answers how many bytes it had sent and whether the
// close came.
const char kServer[] = R"PY(
import http.server, threading

PIECE = b"x" * (1 << 20)
endless = {}
lock = threading.Lock()

def record(name):
    with lock:
        return endless.setdefault(name, {"sent": 0, "closed": threading.Event()})

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        kind, name = self.path.split("/")[1:3]
        if kind == "endless":
            entry = record(name)
            self.send_response(200)
            self.end_headers()
            try:
                while True:
                    self.wfile.write(PIECE[:65536])
                    entry["sent"] += 65536
            except OSError:
                entry["closed"].set()
            return
        if kind == "sent":
            entry = record(name)
            closed = entry["closed"].wait(60)
            body = ("%d %d" % (entry["sent"], closed)).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        size = int(name)
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        try:
            while size > 0:
                piece = PIECE[:min(size, len(PIECE))]
                self.wfile.write(piece)
                size -= len(piece)
        except (BrokenPipeError, ConnectionResetError):
            pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class FetchLimitServer : public FetchLimit {
  protected:
    void SetUp() override {
        FetchLimit::SetUp();
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        std::ofstream(folder_ / "server.py") << kServer;
        server_ = std::make_unique<qdtest::PythonServer>(
            std::vector<std::string>{(folder_ / "server.py").string()}, 1);
        ASSERT_TRUE(server_->started());
    }
    void TearDown() override {
        server_.reset();
        FetchLimit::TearDown();
    }
    std::u16string at(const std::string& path) const {
        return widen("http://127.0.0.1:" + std::to_string(server_->port()) + path);
    }

    std::unique_ptr<qdtest::PythonServer> server_;
};

TEST_F(FetchLimitServer, ADownloadAboveTheBoundGivesNothing) {
    const struct {
        std::uint64_t size;
        bool read;
    } cases[] = {{kMaxFetchBytes, true}, {kMaxFetchBytes + 1ull, false}, {kMaxFetchBytes + 30000ull, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::unique_ptr<std::string> bytes = Url(at("/bytes/" + std::to_string(c.size))).fetch();
        if (!c.read) {
            EXPECT_EQ(bytes, nullptr);
            continue;
        }
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(bytes->size(), c.size);
    }
}

// A download without end is given up a piece past the bound: the connection is closed then, so the
// server gets no further than what the connection's buffers took in, and nothing of it stays held.
TEST_F(FetchLimitServer, AnEndlessDownloadStopsJustPastTheBound) {
    const std::size_t heapBefore = qdtest::heapInUse();
    EXPECT_EQ(Url(at("/endless/fetch")).fetch(), nullptr);
    EXPECT_LT(qdtest::heapInUse(), heapBefore + (1u << 20));

    const std::unique_ptr<std::string> answer = Url(at("/sent/fetch")).fetch();
    ASSERT_NE(answer, nullptr);
    unsigned long long sent = 0;
    int closed = 0;
    ASSERT_EQ(std::sscanf(answer->c_str(), "%llu %d", &sent, &closed), 2) << *answer;
    EXPECT_EQ(closed, 1);
    EXPECT_GT(sent, kMaxFetchBytes);
    EXPECT_LT(sent, kMaxFetchBytes + (16ull << 20));
}

}  // namespace
