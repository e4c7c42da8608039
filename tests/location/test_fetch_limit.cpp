// The bound on what a fetch reads: a file or a download larger than kMaxFetchBytes is absent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
// connection takes them.
const char kServer[] = R"PY(
import http.server, os, threading, time

PIECE = b"x" * (1 << 20)

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        size = int(self.path.rsplit("/", 1)[1])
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

# The server goes with the test that started it, also when that test dies without stopping it.
def watch(parent=os.getppid()):
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)

threading.Thread(target=watch, daemon=True).start()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

TEST_F(FetchLimit, ADownloadAboveTheBoundGivesNothing) {
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    std::ofstream(folder_ / "server.py") << kServer;
    qdtest::PythonServer server({(folder_ / "server.py").string()}, 1);
    ASSERT_TRUE(server.started());
    const std::string site = "http://127.0.0.1:" + std::to_string(server.port());
    const struct {
        std::uint64_t size;
        bool read;
    } cases[] = {{kMaxFetchBytes, true}, {kMaxFetchBytes + 1ull, false}, {kMaxFetchBytes + 30000ull, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::unique_ptr<std::string> bytes =
            Url(widen(site + "/bytes/" + std::to_string(c.size))).fetch();
        if (!c.read) {
            EXPECT_EQ(bytes, nullptr);
            continue;
        }
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(bytes->size(), c.size);
    }
}

}  // namespace
