// The loopback servers tests start go with the process that started them, also when it dies
// without stopping them, so an aborted test leaves nothing behind for ctest to wait on.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "../support/python_server.h"

namespace {

// Listens on a free port of 127.0.0.1, says which, and waits far longer than any test.
const char kListener[] = R"PY(
import socket, time
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen()
print(listener.getsockname()[1], flush=True)
time.sleep(600)
)PY";

bool accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return connected;
}

TEST(PythonServer, GoesWhenItsProcessDiesWithoutStoppingIt) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        qdtest::PythonServer server({"-c", kListener}, 1);
        const int port = server.started() ? server.port() : 0;
        const bool told = write(fds[1], &port, sizeof port) == sizeof port;
        // Ends without the server's destructor: nothing stops it but the process's end.
        _exit(told ? 0 : 1);
    }
    close(fds[1]);
    int port = 0;
    const bool heard = read(fds[0], &port, sizeof port) == sizeof port;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(heard);
    ASSERT_NE(port, 0);
    // The server is killed as its parent ends; waiting for its port to close, a minute at most.
    bool listening = true;
    for (int attempt = 0; attempt < 1200 && listening; ++attempt) {
        listening = accepts(port);
        if (listening) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(listening);
}

TEST(PythonServer, StopsWhenItGoes) {
    int port = 0;
    {
        qdtest::PythonServer server({"-c", kListener}, 1);
        ASSERT_TRUE(server.started());
        port = server.port();
        EXPECT_TRUE(accepts(port));
    }
    EXPECT_FALSE(accepts(port));
}

}  // namespace
