// What a host makes to hand the filter a document of each kind: a path, a global-memory block, an open file,
// bytes, and (with the DOM) a document of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qdplatform/comdef.h"
#include "qdplatform/windows.h"

// The Windows form of a path from the root: "/tmp/a.xml" gives "Z:\tmp\a.xml".
std::u16string windowsPath(const std::string& path);

// Owns a global-memory block; frees it when the object goes unless it was released.
class GlobalBlock {
  public:
    explicit GlobalBlock(HGLOBAL block = nullptr) noexcept : block_(block) {}
    ~GlobalBlock();
    GlobalBlock(GlobalBlock&& other) noexcept : block_(other.release()) {}
    GlobalBlock& operator=(GlobalBlock&& other) noexcept;

    HGLOBAL get() const noexcept { return block_; }
    // Gives up ownership (for a block the callee frees).
    HGLOBAL release() noexcept;

  private:
    HGLOBAL block_;
};

// A new block of the given kind holding `bytes` (an empty block for no bytes). Throws std::runtime_error when
// the platform refuses it.
GlobalBlock makeGlobalSource(std::string_view bytes, UINT flags = GMEM_MOVEABLE);
// The bytes of a block, GlobalSize of them; empty for none or a block that does not lock.
std::string readGlobal(HGLOBAL block);

// A file holding `bytes` in the temporary folder, open for reading through the platform at position 0. The
// file is closed and removed when the object goes.
class FileSource {
  public:
    explicit FileSource(std::string_view bytes);
    ~FileSource();
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    HANDLE handle() const noexcept { return handle_; }
    const std::string& path() const noexcept { return path_; }
    // The current position, or INVALID_SET_FILE_POINTER.
    DWORD position() const;
    void seek(DWORD position);

  private:
    std::string path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

std::vector<BYTE> bytesOf(std::string_view text);

// A DOM document of the host's own, made through its ProgID as a host makes it (COM must be initialised on
// the calling thread): empty for no text, otherwise holding `xml` (loaded with loadXML). Throws
// std::runtime_error when the document cannot be made or the text does not load.
_com_ptr_t<IXMLDOMDocument> makeHostDocument(std::u16string_view xml = {});
