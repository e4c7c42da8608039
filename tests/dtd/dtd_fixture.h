// Helpers for the DTD reader's tests: parse a text directly, or load it from a file, and render
// the stored models compactly.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "import/dtd/dtd_reader.h"

namespace dtdtest {

inline std::u16string widen(const std::string& s) {
    std::u16string out;
    for (unsigned char c : s) out += static_cast<char16_t>(c);
    return out;
}

inline std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
            out += hex;
        }
    }
    return out;
}

// A model as text: a reference by its element's name, a group as seq(...) or cho(...), mixed
// content as mix(...), each followed by its occurrence indicator.
inline std::string particles(const DtdReader& r, std::uint64_t first, char separator);

inline std::string occurrenceOf(const ContentNode& n) {
    return n.occurrence != 0 ? std::string(1, static_cast<char>(n.occurrence)) : std::string();
}

inline std::string groupOf(const DtdReader& r, const ContentNode& n) {
    switch (n.contentType) {
        case ContentSequence:
            return "seq(" + particles(r, n.firstChild, ',') + ")" + occurrenceOf(n);
        case ContentChoice:
            return "cho(" + particles(r, n.firstChild, '|') + ")" + occurrenceOf(n);
        case ContentMixed:
            return "mix(" + particles(r, n.firstChild, '|') + ")" + occurrenceOf(n);
        case ContentPcdata:
            return "PCDATA";
        case ContentEmpty:
            return "EMPTY";
        case ContentAny:
            return "ANY";
        case ContentOther:
            return "OTHER";
        case ContentDeclared:
            return "DECLARED";
        case ContentUndeclared:
            return "UNDECLARED";
        default:
            return "?" + std::to_string(n.contentType);
    }
}

inline std::string particles(const DtdReader& r, std::uint64_t first, char separator) {
    std::string out;
    for (std::uint64_t c = first; c != 0 && c <= r.nodes.size(); c = r.nodes[c - 1].nextSibling) {
        const ContentNode& n = r.nodes[c - 1];
        if (!out.empty()) out += separator;
        if (n.declaration != 0) {
            out += narrow(r.nodes[n.declaration - 1].name) + occurrenceOf(n);
        } else {
            out += groupOf(r, n);
        }
    }
    return out;
}

// The model of the declaration of that name, or "none".
inline std::string model(const DtdReader& r, const std::u16string& name) {
    const std::uint64_t d = r.findNode(name, DeclarationNode);
    return d == 0 ? "none" : groupOf(r, r.nodes[d - 1]);
}

// The names of the declaration nodes, in store order, separated by spaces.
inline std::string declarations(const DtdReader& r) {
    std::string out;
    bool first = true;
    for (const ContentNode& n : r.nodes) {
        if (n.nodeKind != DeclarationNode) continue;
        if (!first) out += ' ';
        first = false;
        out += narrow(n.name);
    }
    return out;
}

inline void parse(DtdReader& r, const std::u16string& text) {
    r.parseText(text, 0);
}

// A temporary folder reached through drive Z:, the root of the file system.
class TempFolder {
  public:
    TempFolder() {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("qd-dtd-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    std::u16string url(const std::string& name) const {
        return u"file:///Z:" + widen((path_ / name).string());
    }

  private:
    std::filesystem::path path_;
};

}  // namespace dtdtest
