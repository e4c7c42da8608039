// Reading the resource a location names, whole: local files and network paths through the file
// API in one read, everything else through the internet layer in pieces. Nothing is reported: a
// resource that cannot be read, or that is larger than kMaxFetchBytes, is absent.
#include <algorithm>

#include "import/location/fetch_limit.h"
#include "import/location/url.h"
#include "qdplatform/windows.h"

namespace {

constexpr DWORD kInternetPiece = 10000;

class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { CloseHandle(handle_); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

class InternetHandle {
  public:
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    ~InternetHandle() { InternetCloseHandle(handle_); }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return handle_; }

  private:
    HINTERNET handle_;
};

}  // namespace

// Both ways turn any exception on the way into an absent resource.
std::unique_ptr<std::string> Url::fetch() const noexcept {
    return isLocal() ? readLocalFile() : fetchInternet();
}

std::unique_ptr<std::string> Url::readLocalFile() const noexcept try {
    if (!isLocal()) return nullptr;
    const std::u16string path = toLocalPath();
    HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return nullptr;
    FileHandle file(opened);
    // The high part too: a file of 4 GiB and more must not pass for the size of its low 32 bits. A
    // size that cannot be read (INVALID_FILE_SIZE) is above the bound as well.
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file.get(), &sizeHigh);
    if (size == 0 || sizeHigh != 0 || size > kMaxFetchBytes) return nullptr;
    auto bytes = std::make_unique<std::string>(size, '\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes->data(), size, &read, nullptr) || read != size) return nullptr;
    return bytes;
} catch (...) {
    return nullptr;
}

std::unique_ptr<std::string> Url::fetchInternet() const noexcept try {
    HINTERNET opened = InternetOpenW(u"QD_XML", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (opened == nullptr) return nullptr;
    InternetHandle internet(opened);
    const std::u16string location = locationText ? *locationText : std::u16string();
    HINTERNET openedRequest =
        InternetOpenUrlW(internet.get(), location.c_str(), nullptr, 0, INTERNET_FLAG_EXISTING_CONNECT, 0);
    if (openedRequest == nullptr) return nullptr;
    InternetHandle request(openedRequest);

    auto bytes = std::make_unique<std::string>();
    auto buffer = std::make_unique<char[]>(kInternetPiece);
    while (true) {
        DWORD count = 0;
        const BOOL ok = InternetReadFile(request.get(), buffer.get(), kInternetPiece, &count);
        // Bytes that came with a failure are kept; only a failure that brings nothing ends it.
        if (count > 0) {
            const DWORD piece = std::min(count, kInternetPiece);
            // Closing the request on the way out stops the transfer; checked before the text grows, so
            // it never holds more than the cap.
            if (piece > kMaxFetchBytes - bytes->size()) return nullptr;
            bytes->append(buffer.get(), piece);
            continue;
        }
        if (!ok) return nullptr;
        return bytes;
    }
} catch (...) {
    return nullptr;
}
