/*
 * Appends one line per call to the log, opening and closing the file each time, and returns
 * silently when the variable is unset or the open fails.
 */
#include "event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

void appendModuleEvent(const char* event) {
    const char* path = std::getenv("QD_TEST_MODULE_LOG");
    if (path == nullptr) return;
    std::string line = std::string(QD_TEST_MODULE_NAME) + ":" + event + "\n";
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}
