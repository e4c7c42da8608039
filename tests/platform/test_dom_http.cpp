// Loading over http from a loopback server the test starts and stops itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "dom_test_support.h"

using namespace domtest;

namespace {

int freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

bool accepting(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

// python3's static file server over a folder, on 127.0.0.1 only.
class LoopbackServer {
  public:
    explicit LoopbackServer(const std::string& folder) : port_(freePort()) {
        pid_ = fork();
        if (pid_ == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            std::string port = std::to_string(port_);
            execlp("python3", "python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                   folder.c_str(), port.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100 && !accepting(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~LoopbackServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }
    bool up() const { return accepting(port_); }

  private:
    int port_;
    pid_t pid_ = -1;
};

TEST(DomHttp, LoadsADocumentAndItsDtdOverHttp) {
    TempFolder folder;
    folder.write("d.dtd", "<!ENTITY who 'the server'><!ATTLIST p kind CDATA 'served'>");
    folder.write("doc.xml", "<!DOCTYPE doc SYSTEM 'd.dtd'><doc>&who;<p/></doc>");
    LoopbackServer server(folder.path());
    ASSERT_TRUE(server.up());

    IXMLDOMDocumentPtr doc = newDocument();
    LoadOutcome out = loadLocation(doc, qd::utf8ToUtf16(server.url("doc.xml")));
    ASSERT_EQ(out.errorCode, 0);
    EXPECT_EQ(urlOf(doc), server.url("doc.xml"));
    auto kids = childrenOf(rootOf(doc));
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(textOf(kids[0]), "the server");
    _variant_t kind;
    EXPECT_EQ(IXMLDOMElementPtr(kids[1])->getAttribute(_bstr_t(u"kind").GetBSTR(), &kind), S_OK);
    EXPECT_EQ(utf8(kind.bstrVal), "served");

    // The server's error page for a missing file is not a document.
    EXPECT_NE(loadLocation(doc, qd::utf8ToUtf16(server.url("missing.xml"))).errorCode, 0);
}

TEST(DomHttp, NoServerIsAResourceNotFound) {
    IXMLDOMDocumentPtr doc = newDocument();
    std::string url = "http://127.0.0.1:" + std::to_string(freePort()) + "/doc.xml";
    LoadOutcome out = loadLocation(doc, qd::utf8ToUtf16(url));
    EXPECT_EQ(out.hr, S_FALSE);
    EXPECT_EQ(out.errorCode, QD_XML_E_RESOURCE_NOT_FOUND);
}

}  // namespace
