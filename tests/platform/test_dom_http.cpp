// Loading over http from a loopback server the test starts and stops itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../support/python_server.h"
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

// python3's static file server over a folder, on a free port of 127.0.0.1 only.
const char kStaticServer[] = R"PY(
import functools, http.server, sys

class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class LoopbackServer {
  public:
    // After -c, Python puts the folder in sys.argv[1], which the script takes as the directory to
    // serve.
    explicit LoopbackServer(const std::string& folder) : server_({"-c", kStaticServer, folder}, 1) {}

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + "/" + path;
    }
    bool up() const { return server_.started(); }

  private:
    qdtest::PythonServer server_;
};

TEST(DomHttp, LoadsADocumentAndItsDtdOverHttp) {
    TempFolder folder;
    folder.write("d.dtd", "<!ENTITY who 'the server'><!ATTLIST p kind CDATA 'served'>");
    folder.write("doc.xml", "<!DOCTYPE doc SYSTEM 'd.dtd'><doc>&who;<p/></doc>");
    LoopbackServer server(folder.path());
    // The urls below are built from the server's port, so a failed start ends the test here.
    ASSERT_TRUE(server.up());

    IXMLDOMDocumentPtr doc = newDocument();
    // The relative d.dtd must be resolved against the document's own url. The entity text and the
    // default kind checked below are declared nowhere else.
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
    // freePort has closed its socket, so a connection to this port is refused at once.
    std::string url = "http://127.0.0.1:" + std::to_string(freePort()) + "/doc.xml";
    LoadOutcome out = loadLocation(doc, qd::utf8ToUtf16(url));
    EXPECT_EQ(out.hr, S_FALSE);
    EXPECT_EQ(out.errorCode, QD_XML_E_RESOURCE_NOT_FOUND);
}

}  // namespace
