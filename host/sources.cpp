/*
 * Puts a host's input into the forms it can pass on: a Windows path, a global-memory block, an
 * open temporary file or a DOM document. GlobalBlock and FileSource own what they hold and release
 * it when destroyed, so a handle taken from them must not be used after that. The makers throw
 * std::runtime_error when the platform refuses, whereas readGlobal answers an empty string.
 */
#include "host/sources.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

// The path should start at the root: /tmp/a.xml becomes Z:\tmp\a.xml. The first conversion counts
// the units, the second fills them in.
std::u16string windowsPath(const std::string& path) {
    int units = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    if (units > 0)
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), units);
    for (char16_t& unit : wide)
        if (unit == u'/') unit = u'\\';
    return u"Z:" + wide;
}

GlobalBlock::~GlobalBlock() {
    if (block_) GlobalFree(block_);
}

// The old block is freed before the new one is taken over; without the self check, that would free
// the very block being kept.
GlobalBlock& GlobalBlock::operator=(GlobalBlock&& other) noexcept {
    if (this != &other) {
        if (block_) GlobalFree(block_);
        block_ = other.release();
    }
    return *this;
}

// The caller must free the returned block; the destructor then finds null and does nothing.
HGLOBAL GlobalBlock::release() noexcept {
    HGLOBAL block = block_;
    block_ = nullptr;
    return block;
}

GlobalBlock makeGlobalSource(std::string_view bytes, UINT flags) {
    GlobalBlock block(GlobalAlloc(flags, bytes.size()));
    if (!block.get()) throw std::runtime_error("GlobalAlloc refused a source block");
    // An empty source skips the lock, since a block of size 0 may have no memory to lock.
    if (!bytes.empty()) {
        void* data = GlobalLock(block.get());
        if (!data) throw std::runtime_error("GlobalLock refused a source block");
        std::memcpy(data, bytes.data(), bytes.size());
        GlobalUnlock(block.get());
    }
    return block;
}

// An empty answer means either a block of size 0 or one that does not lock.
std::string readGlobal(HGLOBAL block) {
    SIZE_T size = GlobalSize(block);
    if (size == 0) return {};
    const void* data = GlobalLock(block);
    if (!data) return {};
    std::string bytes(static_cast<const char*>(data), size);
    GlobalUnlock(block);
    return bytes;
}

FileSource::FileSource(std::string_view bytes) {
    // Process id and counter together keep the file names of objects apart, across threads as well
    // as processes.
    static std::atomic<int> serial{0};
    path_ = (std::filesystem::temp_directory_path() /
             ("qdhost-source-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".xml"))
                .string();
    {
        // The inner scope closes the stream, so its bytes reach the file before CreateFileW opens
        // it.
        std::ofstream out(path_, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path_);
    }
    handle_ = CreateFileW(windowsPath(path_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        // A constructor that throws gets no destructor call, so the file is removed here.
        std::filesystem::remove(path_);
        throw std::runtime_error("CreateFileW refused " + path_);
    }
}

FileSource::~FileSource() {
    CloseHandle(handle_);
    std::error_code ignored;
    // The overload with an error code does not throw, as a destructor must not.
    std::filesystem::remove(path_, ignored);
}

DWORD FileSource::position() const {
    // Moving by zero from the current place reports the position without changing it.
    return SetFilePointer(handle_, 0, nullptr, FILE_CURRENT);
}

void FileSource::seek(DWORD position) {
    if (SetFilePointer(handle_, static_cast<LONG>(position), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        throw std::runtime_error("SetFilePointer refused a position");
}

std::vector<BYTE> bytesOf(std::string_view text) {
    return std::vector<BYTE>(text.begin(), text.end());
}

_com_ptr_t<IXMLDOMDocument> makeHostDocument(std::u16string_view xml) {
    _com_ptr_t<IXMLDOMDocument> document;
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(u"Msxml2.DOMDocument", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                reinterpret_cast<void**>(&document))) ||
        !document)
        throw std::runtime_error("no DOM document (is COM initialised on this thread?)");
    if (!xml.empty()) {
        VARIANT_BOOL loaded = VARIANT_FALSE;
        // loadXML can answer S_FALSE for malformed text, which FAILED does not catch, so loaded is
        // tested too.
        if (FAILED(document->loadXML(_bstr_t(xml).GetBSTR(), &loaded)) || loaded == VARIANT_FALSE)
            throw std::runtime_error("the host document's text does not load");
    }
    return document;
}
