// A loopback server of a test's own: python3 runs a script that binds free ports on 127.0.0.1 and
// prints them, space-separated, on its first line. The server is stopped by its pid when the
// object goes, and killed by the kernel when the test process dies first (a crash, an abort, ctest's
// time-out), so no server outlives its test and keeps ctest waiting on its output.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qdtest {

class PythonServer {
  public:
    // args: what follows "python3" on the command line; ports: how many the first line names.
    PythonServer(const std::vector<std::string>& args, int ports) {
        int out[2];
        if (pipe(out) != 0) return;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        if (pid_ == 0) {
            // The signal comes when the thread that forked ends; tests start their servers on the
            // thread that runs them. A parent already gone before the request was made is seen here.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv{const_cast<char*>("python3")};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execvp("python3", argv.data());
            _exit(127);
        }
        close(out[1]);
        if (FILE* reader = fdopen(out[0], "r")) {
            for (int port = 0;
                 ports_.size() < static_cast<std::size_t>(ports) && std::fscanf(reader, "%d", &port) == 1;) {
                ports_.push_back(port);
            }
            std::fclose(reader);
        } else {
            close(out[0]);
        }
    }
    ~PythonServer() { stop(); }
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    bool started(std::size_t ports = 1) const { return pid_ > 0 && ports_.size() >= ports; }
    int port(std::size_t i = 0) const { return i < ports_.size() ? ports_[i] : 0; }

  private:
    pid_t pid_ = -1;
    std::vector<int> ports_;
};

}  // namespace qdtest
