// File handles over POSIX descriptors. Handles are opaque values looked up in a table before use,
// so a null, closed or foreign handle fails instead of reaching a descriptor it does not own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "kernel/handle_space.h"
#include "kernel/paths.h"
#include "kernel/utf.h"
#include "qdplatform/kernel.h"
#include "qdplatform/qdextras.h"

namespace {

// Implements file handles on top of POSIX descriptors. Opening a file wraps its descriptor in a
// shared object and registers that under a fresh opaque handle; later calls turn the handle back
// into the object. The table's mutex is held only while the map is used, and reads, writes and
// seeks then take the file's own mutex, so slow I/O on one file does not hold up the others.
// Closing removes the entry, and the descriptor closes when the last shared reference goes.
struct OpenFile {
    int fd;
    bool readable;
    bool writable;
    std::mutex mutex;  // one operation at a time, so a read and a seek do not interleave

    OpenFile(int d, bool r, bool w) : fd(d), readable(r), writable(w) {}
    ~OpenFile() { ::close(fd); }
};

// The mutex guards the map alone, not the files in it. Each entry holds one reference to its file.
struct FileTable {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::shared_ptr<OpenFile>> files;
};

FileTable& table() {
    static FileTable* t = new FileTable;  // never destroyed: handles may be closed from static destructors
    return *t;
}

// Shared ownership keeps the descriptor open until an operation running while the handle is closed
// has finished.
std::shared_ptr<OpenFile> lookup(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    FileTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.files.find(h);
    return it == t.files.end() ? nullptr : it->second;
}

// Combines access and disposition into flags for open, or nothing when the pair is not supported.
// Read and write access with OPEN_ALWAYS, for example, gives O_RDWR and O_CREAT. Access with
// neither generic bit still opens read-only, but ReadFile and WriteFile then refuse the handle.
std::optional<int> openFlags(DWORD access, DWORD disposition) {
    const bool read = (access & GENERIC_READ) != 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    // O_CLOEXEC keeps the descriptor out of programs started by exec, and O_NOCTTY stops a
    // terminal from becoming the controlling one.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (disposition) {
        case CREATE_NEW:
            // O_EXCL makes open fail if the name already exists.
            return flags | O_CREAT | O_EXCL;
        case CREATE_ALWAYS:
            return flags | O_CREAT | O_TRUNC;
        case OPEN_EXISTING:
            return flags;
        case OPEN_ALWAYS:
            return flags | O_CREAT;
        case TRUNCATE_EXISTING:
            if (!write) return std::nullopt;
            return flags | O_TRUNC;
        default:
            return std::nullopt;
    }
}

}  // namespace

QD_API HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                          HANDLE) {
    if (name == nullptr) return INVALID_HANDLE_VALUE;
    std::optional<int> flags = openFlags(access, disposition);
    std::optional<std::string> path = qd::toLinuxPath(name);
    if (!flags || !path) return INVALID_HANDLE_VALUE;
    // Only regular files are opened: opening a device, a FIFO or a socket may wait or act on its own.
    struct stat named {};
    if (::stat(path->c_str(), &named) == 0 && !S_ISREG(named.st_mode)) return INVALID_HANDLE_VALUE;
    // O_NONBLOCK: something put in the file's place since must not hold the caller either; a file
    // that is not regular once open is refused below.
    int fd = ::open(path->c_str(), *flags, 0666);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_shared<OpenFile>(fd, (access & GENERIC_READ) != 0, (access & GENERIC_WRITE) != 0);
    HANDLE h = qd::handleAcquire();
    if (h == nullptr) return INVALID_HANDLE_VALUE;  // the descriptor closes with its owner
    FileTable& t = table();
    std::lock_guard lock(t.mutex);
    t.files.emplace(h, std::move(file));
    return h;
}

QD_API HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile) {
    if (name == nullptr) return INVALID_HANDLE_VALUE;
    std::u16string wide = qd::cp1252ToUtf16(name);
    return CreateFileW(wide.c_str(), access, shareMode, security, disposition, flagsAndAttributes,
                       templateFile);
}

QD_API BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    // Cleared first, so that a call that fails reports 0 bytes.
    if (read != nullptr) *read = 0;
    std::shared_ptr<OpenFile> file = lookup(h);
    if (file == nullptr || !file->readable || overlapped != nullptr) return FALSE;
    if (buffer == nullptr && toRead != 0) return FALSE;
    // The simulated short read halves the request, 7 bytes becoming 3, and the call still
    // succeeds.
    if (toRead != 0 && qdShouldFail(QD_FAIL_READ_FILE_SHORT)) toRead /= 2;
    std::lock_guard lock(file->mutex);
    DWORD done = 0;
    // One read may return less than asked, so the loop goes on until the request is filled, the
    // file ends or an error occurs.
    while (done < toRead) {
        ssize_t got = ::read(file->fd, static_cast<char*>(buffer) + done, toRead - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return FALSE;  // a bad buffer comes back as EFAULT here, not as a fault
        // End of file is success with a smaller count: asking for 100 bytes with 30 left gives
        // TRUE and 30, and the next call gives TRUE and 0.
        if (got == 0) break;
        done += static_cast<DWORD>(got);
    }
    if (read != nullptr) *read = done;
    return TRUE;
}

QD_API BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
    if (written != nullptr) *written = 0;
    std::shared_ptr<OpenFile> file = lookup(h);
    if (file == nullptr || !file->writable || overlapped != nullptr) return FALSE;
    if (buffer == nullptr && toWrite != 0) return FALSE;
    std::lock_guard lock(file->mutex);
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t put = ::write(file->fd, static_cast<const char*>(buffer) + done, toWrite - done);
        if (put < 0 && errno == EINTR) continue;
        // Zero progress counts as failure too, otherwise the loop could spin forever. The bytes
        // already written are still reported.
        if (put <= 0) {
            if (written != nullptr) *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(put);
    }
    if (written != nullptr) *written = done;
    return TRUE;
}

QD_API DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh) {
    std::shared_ptr<OpenFile> file = lookup(h);
    if (file == nullptr) return INVALID_FILE_SIZE;
    struct stat info {};
    if (::fstat(file->fd, &info) != 0) return INVALID_FILE_SIZE;
    auto size = static_cast<std::uint64_t>(info.st_size);
    // A size of 5368709120 bytes (5 GiB) comes back as high part 1 and low part 1073741824.
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

QD_API DWORD SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD method) {
    std::shared_ptr<OpenFile> file = lookup(h);
    if (file == nullptr) return INVALID_SET_FILE_POINTER;
    int whence = 0;
    switch (method) {
        case FILE_BEGIN:
            whence = SEEK_SET;
            break;
        case FILE_CURRENT:
            whence = SEEK_CUR;
            break;
        case FILE_END:
            whence = SEEK_END;
            break;
        default:
            return INVALID_SET_FILE_POINTER;
    }
    // Without a high part the distance is a signed 32-bit value; with one, the two form 64 bits.
    std::int64_t offset = distance;
    if (distanceHigh != nullptr) {
        // The low half goes through an unsigned type so that its sign does not spread into the
        // high half. High 0 with distance -16 means 4294967280, while high -1 with distance -16
        // means -16.
        offset = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
            static_cast<std::uint32_t>(distance));
    }
    std::lock_guard lock(file->mutex);
    off_t now = ::lseek(file->fd, static_cast<off_t>(offset), whence);
    // A seek to before the start of the file fails here, leaving both the position and the
    // caller's high part unchanged.
    if (now < 0) return INVALID_SET_FILE_POINTER;
    auto position = static_cast<std::uint64_t>(now);
    if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(position >> 32);
    return static_cast<DWORD>(position);
}

QD_API BOOL CloseHandle(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return FALSE;
    // Declared outside the locked block, so if this is the last reference the descriptor closes
    // after the table is unlocked.
    std::shared_ptr<OpenFile> file;
    {
        FileTable& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.files.find(h);
        // A second close of the same handle ends here, unless the value has been handed out again.
        if (it == t.files.end()) return FALSE;
        file = std::move(it->second);
        t.files.erase(it);
    }
    // The value is released only after its entry is gone. In the other order a new file could
    // receive it while the old entry still held the key, and emplace would not insert the new
    // file.
    qd::handleRelease(h);
    return TRUE;
}
