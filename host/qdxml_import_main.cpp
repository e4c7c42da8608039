// qdxml-import: imports one XML document through the filter, as a host would, and prints the
// document it gets back.
//
//   qdxml-import [--source path|bytes|global|file|dom] [--links] [--json] [-o FILE] DOC.xml
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/filter_params.h"
#include "frame/filter_result.h"
#include "host/filter_library.h"
#include "host/filter_params_builder.h"
#include "host/stream_decoder.h"
#include "qdplatform/comdef.h"
#include "qdplatform/qdextras.h"
#include "qdplatform/windows.h"

QD_SMARTPTR_TYPEDEF(IXMLDOMDocument);

namespace {

constexpr UINT kMeasureMessage = 0x514;
constexpr LONG kPageWidth = 12240;  // 8.5 inches
constexpr SHORT kMargin = 1440;

struct Options {
    std::string source = "path";
    bool links = false;
    bool json = false;
    std::string output;
    std::string document;
};

[[noreturn]] void usage(const char* message) {
    std::cerr << "qdxml-import: " << message << "\n"
              << "usage: qdxml-import [--source path|bytes|global|file|dom] [--links] [--json] [-o FILE] DOC.xml\n";
    std::exit(2);
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--source" && i + 1 < argc) {
            options.source = argv[++i];
        } else if (arg == "--links") {
            options.links = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "-o" && i + 1 < argc) {
            options.output = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            usage(("unknown option " + arg).c_str());
        } else if (options.document.empty()) {
            options.document = arg;
        } else {
            usage("one document only");
        }
    }
    if (options.document.empty()) usage("no document given");
    const char* kinds[] = {"path", "bytes", "global", "file", "dom"};
    bool known = false;
    for (const char* k : kinds) known = known || options.source == k;
    if (!known) usage(("unknown source kind " + options.source).c_str());
    return options;
}

const char* resultName(WORD code) {
    switch (code) {
        case ResultOk: return "ResultOk";
        case ResultFileError: return "ResultFileError";
        case ResultNoMemory: return "ResultNoMemory";
        case ResultNoSource: return "ResultNoSource";
        case ResultNoTarget: return "ResultNoTarget";
        case ResultNotSupported: return "ResultNotSupported";
        case ResultFailed: return "ResultFailed";
        case ResultParseError: return "ResultParseError";
        default: return "unknown result";
    }
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) throw std::runtime_error("cannot read the working directory");
    return std::string(cwd) + "/" + path;
}

// The filter lies in the lib folder beside the bin folder of this program.
std::string filterPath() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) throw std::runtime_error("cannot find this program's own folder");
    std::string dir(self, static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/lib/libqdxml.so";
}

std::vector<BYTE> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u16string widen(const std::string& s) {
    std::u16string out;
    const int n = MultiByteToWideChar(65001, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    out.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(65001, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::string utf8(const std::u16string& s) {
    if (s.empty()) return {};
    const int n = WideCharToMultiByte(65001, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(65001, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The host's own measurement of a formatted-text document: each character is half as wide as
// its font is high, each paragraph one line.
LRESULT measureWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kMeasureMessage) return DefWindowProcA(window, message, wParam, lParam);
    HGLOBAL block = reinterpret_cast<HGLOBAL>(wParam);
    auto* rect = reinterpret_cast<RECT*>(lParam);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    if (bytes == nullptr || rect == nullptr) return 0;
    const qdhost::DecodeResult decoded = qdhost::decodeStream(bytes, GlobalSize(block));
    GlobalUnlock(block);
    if (!decoded) return 0;
    LONG width = 0;
    LONG height = 0;
    for (const auto& tb : decoded.document().textBlocks) {
        for (const auto& p : tb.paragraphs) {
            LONG lineWidth = 0;
            LONG lineHeight = 0;
            for (const auto& r : tb.runs) {
                if (r.first < p.first || r.first > p.last || r.fontNumber == 0 || r.fontNumber > tb.fonts.size()) {
                    continue;
                }
                const LONG fontHeight = std::abs(tb.fonts[r.fontNumber - 1].fontRecord.lfHeight);
                lineWidth += r.runLength * fontHeight / 2;
                lineHeight = std::max(lineHeight, fontHeight);
            }
            width = std::max(width, lineWidth);
            height += lineHeight;
        }
    }
    rect->right = width;
    rect->bottom = height;
    return 1;
}

// A DOM document loaded by the host from the file, for the "dom" source.
IXMLDOMDocumentPtr loadHostDocument(const std::string& path) {
    IXMLDOMDocumentPtr doc;
    if (FAILED(doc.CreateInstance(u"Msxml2.DOMDocument"))) throw std::runtime_error("no DOM document class");
    _variant_t location(widen(path).c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->load(location, &ok);
    return doc;
}

struct Outcome {
    WORD code = ResultFailed;
    std::vector<BYTE> stream;
    DWORD used = 0;
};

Outcome runImport(const Options& options, HWND window) {
    FilterLibrary library(filterPath());
    const std::string path = absolutePath(options.document);
    const std::u16string widePath = widen(path);
    FilterParamsBuilder builder;
    builder.page(kPageWidth, 15840).margins(kMargin, kMargin, kMargin, kMargin).hostWindow(window);
    if (options.links) builder.importFlags(0x400);

    HGLOBAL xml = nullptr;
    HANDLE file = nullptr;
    std::vector<BYTE> bytes;
    IXMLDOMDocumentPtr dom;
    if (options.source == "path") {
        builder.sourcePath(widePath.c_str());
    } else if (options.source == "bytes") {
        bytes = readWhole(path);
        builder.byteCount(static_cast<DWORD>(bytes.size()));
    } else if (options.source == "global") {
        bytes = readWhole(path);
        xml = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
        void* p = GlobalLock(xml);
        if (p == nullptr) throw std::runtime_error("cannot make the source block");
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(xml);
        if (bytes.empty()) throw std::runtime_error("the document is empty");
    } else if (options.source == "file") {
        file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    } else {
        dom = loadHostDocument(path);
        builder.hostDocument(dom);
    }

    FilterParams params = builder.build();
    Outcome outcome;
    HGLOBAL result = nullptr;
    outcome.code = library.import()(xml, file, bytes.empty() ? nullptr : bytes.data(), &result, &params,
                                    &outcome.used);
    if (file != nullptr) CloseHandle(file);
    if (xml != nullptr) GlobalFree(xml);
    if (outcome.code == ResultOk && result != nullptr) {
        const auto* p = static_cast<const BYTE*>(GlobalLock(result));
        if (p != nullptr) outcome.stream.assign(p, p + GlobalSize(result));
        GlobalUnlock(result);
        GlobalFree(result);
    }
    if (params.stylesheetLocation != nullptr) GlobalFree(params.stylesheetLocation);
    return outcome;
}

std::string styleNameOf(const qdhost::DecodedDocument& doc, unsigned number) {
    if (number == 0 || number > doc.styles.size()) return "";
    return utf8(doc.styles[number - 1].styleName);
}

std::u16string slice(const qdhost::DecodedTextBlock& block, unsigned first, unsigned length) {
    if (first == 0 || first > block.text.size() + 1) return {};
    return block.text.substr(first - 1, length);
}

// The text of a paragraph without the line feed that closes it.
std::u16string paragraphText(const qdhost::DecodedTextBlock& block, const qdhost::DecodedParagraph& p) {
    if (p.last < p.first) return {};
    std::u16string text = slice(block, p.first, p.last - p.first + 1u);
    if (!text.empty() && text.back() == u'\n') text.pop_back();
    return text;
}

std::string printable(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c == u'\n') {
            out += "\\n";
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += utf8(std::u16string(1, c));
        }
    }
    return out;
}

void printReadable(const qdhost::DecodedDocument& doc, std::ostream& out) {
    out << "document version " << doc.version << ", " << doc.textBlocks.size() << " text block(s), "
        << doc.styles.size() << " style(s)\n";
    out << "title: " << utf8(doc.title) << "\npath: " << utf8(doc.path) << "\nstyles:\n";
    for (std::size_t i = 0; i < doc.styles.size(); ++i) {
        const auto& s = doc.styles[i];
        out << "  " << i + 1 << " " << utf8(s.styleName) << (s.record.styleType == 2 ? " (character)" : "")
            << " parent " << s.record.parentNumber << "\n";
    }
    for (std::size_t b = 0; b < doc.textBlocks.size(); ++b) {
        const auto& block = doc.textBlocks[b];
        out << "block " << b + 1 << ": " << block.textLength << " characters\n";
        for (const auto& p : block.paragraphs) {
            if (p.first == p.last && p.first == block.textLength + 1u) continue;  // the block's end
            out << "  [" << styleNameOf(doc, p.paraStyleNumber) << "] " << printable(paragraphText(block, p)) << "\n";
        }
        for (const auto& r : block.runs) {
            if (r.charStyleNumber == 0 && r.linkId == 0) continue;
            out << "    run \"" << printable(slice(block, r.first, r.runLength)) << "\"";
            if (r.charStyleNumber != 0) out << " style " << styleNameOf(doc, r.charStyleNumber);
            if (r.linkId != 0) out << " link " << r.linkId;
            out << "\n";
        }
        for (const auto& l : block.links) out << "  link " << l.linkId << " -> " << utf8(l.linkUrl) << "\n";
    }
}

std::string jsonString(const std::u16string& text) {
    std::string out = "\"";
    for (char16_t c : text) {
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += utf8(std::u16string(1, c));
        }
    }
    return out + "\"";
}

void printJson(const qdhost::DecodedDocument& doc, std::ostream& out) {
    out << "{\"version\":" << doc.version << ",\"title\":" << jsonString(doc.title)
        << ",\"path\":" << jsonString(doc.path) << ",\"styles\":[";
    for (std::size_t i = 0; i < doc.styles.size(); ++i) {
        const auto& s = doc.styles[i];
        out << (i ? "," : "") << "{\"name\":" << jsonString(s.styleName) << ",\"type\":" << s.record.styleType
            << ",\"parent\":" << s.record.parentNumber << "}";
    }
    out << "],\"blocks\":[";
    for (std::size_t b = 0; b < doc.textBlocks.size(); ++b) {
        const auto& block = doc.textBlocks[b];
        out << (b ? "," : "") << "{\"text\":" << jsonString(block.text) << ",\"paragraphs\":[";
        for (std::size_t i = 0; i < block.paragraphs.size(); ++i) {
            const auto& p = block.paragraphs[i];
            out << (i ? "," : "") << "{\"first\":" << p.first << ",\"last\":" << p.last
                << ",\"style\":" << p.paraStyleNumber << ",\"format\":" << p.formatNumber << "}";
        }
        out << "],\"runs\":[";
        for (std::size_t i = 0; i < block.runs.size(); ++i) {
            const auto& r = block.runs[i];
            out << (i ? "," : "") << "{\"first\":" << r.first << ",\"length\":" << r.runLength
                << ",\"font\":" << r.fontNumber << ",\"style\":" << r.charStyleNumber << ",\"link\":" << r.linkId
                << "}";
        }
        out << "],\"links\":[";
        for (std::size_t i = 0; i < block.links.size(); ++i) {
            out << (i ? "," : "") << "{\"id\":" << block.links[i].linkId
                << ",\"url\":" << jsonString(block.links[i].linkUrl) << "}";
        }
        out << "]}";
    }
    out << "]}\n";
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    CoInitialize(nullptr);
    int status = 0;
    try {
        HWND window = qdCreateWindow(measureWindow, 0);
        const Outcome outcome = runImport(options, window);
        DestroyWindow(window);
        if (outcome.code != ResultOk) {
            std::cerr << "qdxml-import: result " << outcome.code << " " << resultName(outcome.code) << "\n";
            status = 1;
        } else if (!options.output.empty()) {
            std::ofstream out(options.output, std::ios::binary);
            out.write(reinterpret_cast<const char*>(outcome.stream.data()),
                      static_cast<std::streamsize>(outcome.stream.size()));
            if (!out) throw std::runtime_error("cannot write " + options.output);
        } else {
            const qdhost::DecodeResult decoded = qdhost::decodeStream(outcome.stream);
            if (!decoded) {
                throw std::runtime_error("the returned stream does not decode at byte " +
                                         std::to_string(decoded.error().offset) + ": " + decoded.error().message);
            }
            if (options.json) {
                printJson(decoded.document(), std::cout);
            } else {
                printReadable(decoded.document(), std::cout);
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "qdxml-import: " << e.what() << "\n";
        status = 2;
    } catch (const _com_error& e) {
        std::cerr << "qdxml-import: COM failure 0x" << std::hex << static_cast<unsigned>(e.Error()) << "\n";
        status = 2;
    }
    CoUninitialize();
    return status;
}
