// qdxml-import: imports one XML document through the filter, as a host would, and prints the
// document it gets back.
//
//   qdxml-import [--source path|bytes|global|file|dom] [--links] [--no-window] [--json] [-o FILE] DOC.xml
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/filter_params.h"
#include "frame/filter_result.h"
#include "host/filter_library.h"
#include "host/filter_params_builder.h"
#include "host/font_measurer.h"
#include "host/measuring_window.h"
#include "host/sources.h"
#include "host/stream_decoder.h"
#include "host/stream_render_json.h"
#include "host/stream_render_text.h"
#include "qdplatform/comdef.h"
#include "qdplatform/qdextras.h"
#include "qdplatform/windows.h"

// Supplies the IXMLDOMDocumentPtr that loadHostDocument returns and runImport holds.
QD_SMARTPTR_TYPEDEF(IXMLDOMDocument);

namespace {

// There are 1440 units to the inch, so 8.5 inches are 12240 and kMargin is one inch.
constexpr LONG kPageWidth = 12240;  // 8.5 inches
constexpr SHORT kMargin = 1440;

// The defaults are what a command line with just a document means. An empty output prints the
// decoded document, and json matters in that case alone.
struct Options {
    std::string source = "path";
    bool links = false;
    bool window = true;  // a window measures table cells with real fonts
    bool json = false;
    std::string output;
    std::string document;
};

constexpr const char* kUsage =
    "usage: qdxml-import [--source path|bytes|global|file|dom] [--links] [--no-window] [--json] [-o FILE] "
    "DOC.xml\n";

// Status 2 is shared with the failures main catches; status 1 is kept for an import that answers
// something other than ResultOk.
[[noreturn]] void usage(const char* message) {
    std::cerr << "qdxml-import: " << message << "\n" << kUsage;
    std::exit(2);
}

// Returns only with a document and a known source kind; help and errors end the program from here.
// A repeated option overrides the earlier one.
Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--source" && i + 1 < argc) {
            // The next argument is taken whatever it looks like and checked after the loop. A
            // --source with nothing after it fails the test above and ends as an unknown option.
            options.source = argv[++i];
        } else if (arg == "--links") {
            options.links = true;
        } else if (arg == "--no-window") {
            options.window = false;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "-o" && i + 1 < argc) {
            options.output = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            // A document whose name begins with a dash lands here too; it has to be given as
            // ./-name.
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
        case ResultOk:
            return "ResultOk";
        case ResultFileError:
            return "ResultFileError";
        case ResultNoMemory:
            return "ResultNoMemory";
        case ResultNoSource:
            return "ResultNoSource";
        case ResultNoTarget:
            return "ResultNoTarget";
        case ResultNotSupported:
            return "ResultNotSupported";
        case ResultFailed:
            return "ResultFailed";
        case ResultParseError:
            return "ResultParseError";
        default:
            return "unknown result";
    }
}

// windowsPath puts a drive in front of the path, so a relative one must be completed first:
// doc.xml in /home/work becomes /home/work/doc.xml. Parts such as .. are left as they are.
std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) throw std::runtime_error("cannot read the working directory");
    return std::string(cwd) + "/" + path;
}

// The filter lies in the lib folder beside the bin folder of this program.
std::string filterPath() {
    char self[4096];
    // readlink writes no closing NUL, so the string below is built from the count n.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) throw std::runtime_error("cannot find this program's own folder");
    std::string dir(self, static_cast<std::size_t>(n));
    // From /opt/qd/bin/qdxml-import this leaves /opt/qd/bin; the next line cuts bin off as well
    // and gives /opt/qd/lib/libqdxml.so.
    dir.erase(dir.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/lib/libqdxml.so";
}

std::vector<BYTE> readWhole(const std::string& path) {
    // Opening at the end makes tellg report the size of the file.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Read in one piece: a document of hundreds of megabytes would otherwise grow its buffer a byte at a
    // time.
    const std::streamoff size = in.tellg();
    if (size < 0) throw std::runtime_error("cannot read " + path);
    std::vector<BYTE> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    // A read that comes up short sets the fail bit and is an error. An empty file asks for zero
    // bytes and gives an empty vector.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

// The first conversion only counts the bytes, the second writes them. The length is passed
// explicitly, so no closing NUL is counted; empty text or a failed count gives an empty string.
std::string utf8Of(std::u16string_view text) {
    const int size = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

// Why the DOM did not load a document, from its parse error: "REASON (code 0xC00CE508, line 3,
// column 7)"; empty when it loaded.
std::string loadFailure(IXMLDOMDocument* doc) {
    IXMLDOMParseError* raw = nullptr;
    if (FAILED(doc->get_parseError(&raw)) || raw == nullptr) return "no parse error to read";
    // get_parseError has already added a reference for the caller; false makes the pointer take
    // that one over instead of adding another.
    _com_ptr_t<IXMLDOMParseError> error(raw, false);
    LONG code = 0;
    LONG line = 0;
    LONG column = 0;
    BSTR reason = nullptr;
    error->get_errorCode(&code);
    if (code == 0) return {};
    error->get_line(&line);
    error->get_linepos(&column);
    error->get_reason(&reason);
    // Here false hands the BSTR over, so text frees it. A reason left null has length 0 and gets
    // the substitute wording.
    const _bstr_t text(reason, false);
    std::ostringstream out;
    // The cast through ULONG keeps a negative code at 32 bits: without it a wider unsigned long
    // would show 0xFFFFFFFFC00CE508 instead of 0xC00CE508. std::dec then brings line and column
    // back to decimal.
    out << (text.length() > 0 ? utf8Of(text.view()) : "no reason given") << " (code 0x" << std::hex
        << std::uppercase << static_cast<unsigned long>(static_cast<ULONG>(code)) << std::dec << ", line "
        << line << ", column " << column << ")";
    return out.str();
}

// A DOM document loaded by the host from the file, for the "dom" source. A document the DOM does not
// load is reported here; the filter is handed the empty document all the same, as a host would.
IXMLDOMDocumentPtr loadHostDocument(const std::u16string& path, const std::string& shownPath) {
    IXMLDOMDocumentPtr doc;
    if (FAILED(doc.CreateInstance(u"Msxml2.DOMDocument"))) throw std::runtime_error("no DOM document class");
    _variant_t location(path.c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    // Neither the returned code nor ok is looked at; the parse error read next decides whether the
    // load failed, and it carries the reason and the position.
    doc->load(location, &ok);
    const std::string failure = loadFailure(doc);
    if (!failure.empty())
        std::cerr << "qdxml-import: the DOM does not load " << shownPath << ": " << failure << "\n";
    return doc;
}

// Holds a copy of the result, so it stays valid after the filter library is unloaded. The stream
// is filled only for ResultOk.
struct Outcome {
    WORD code = ResultFailed;
    std::vector<BYTE> stream;
    DWORD used = 0;
};

// Sets up the chosen source, calls the filter once and releases what the call used and returned.
// The library is declared first and so goes last, after the path, bytes and DOM document that the
// call borrows. Failures on the host's side throw; the filter's own failures come back in the
// code.
Outcome runImport(const Options& options, HWND window) {
    FilterLibrary library(filterPath());
    const std::string path = absolutePath(options.document);
    const std::u16string widePath = windowsPath(path);
    FilterParamsBuilder builder;
    builder.page(kPageWidth, 15840).margins(kMargin, kMargin, kMargin, kMargin).hostWindow(window);
    if (options.links) builder.importFlags(0x400);

    // These values stand for a source that is not in use, and the import call receives them as
    // they are unless the chosen kind replaces them.
    HGLOBAL xml = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::vector<BYTE> bytes;
    IXMLDOMDocumentPtr dom;
    if (options.source == "path") {
        // The record keeps the pointer and not the text, so widePath must live until the import
        // call returns.
        builder.sourcePath(widePath.c_str());
    } else if (options.source == "bytes") {
        bytes = readWhole(path);
        builder.byteCount(static_cast<DWORD>(bytes.size()));
    } else if (options.source == "global") {
        bytes = readWhole(path);
        // A movable block of size 0 has no memory to lock, so an empty document gets one byte here
        // and is refused further down.
        xml = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
        void* p = GlobalLock(xml);
        if (p == nullptr) throw std::runtime_error("cannot make the source block");
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(xml);
        if (bytes.empty()) throw std::runtime_error("the document is empty");
    } else if (options.source == "file") {
        file =
            CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    } else {
        dom = loadHostDocument(widePath, path);
        // The builder borrows the document; dom keeps its reference until this function returns.
        builder.hostDocument(dom);
    }

    // A copy of the built record, which the import call may write to: stylesheetLocation is read
    // from it afterwards.
    FilterParams params = builder.build();
    Outcome outcome;
    HGLOBAL result = nullptr;
    // The bytes pointer is passed for both the bytes and the global source, but a byteCount goes
    // with it for bytes alone.
    outcome.code =
        library.import()(xml, file, bytes.empty() ? nullptr : bytes.data(), &result, &params, &outcome.used);
    // The file handle and the source block still belong to this host after the call, so they are
    // released whatever the result.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (xml != nullptr) GlobalFree(xml);
    if (outcome.code == ResultOk && result != nullptr) {
        const auto* p = static_cast<const BYTE*>(GlobalLock(result));
        if (p != nullptr) outcome.stream.assign(p, p + GlobalSize(result));
        GlobalUnlock(result);
        GlobalFree(result);
    }
    // This host never sets the field, so a block found here was put there by the call. It is freed
    // for failed imports too.
    if (params.stylesheetLocation != nullptr) GlobalFree(params.stylesheetLocation);
    return outcome;
}

}  // namespace

// The exit status is 0 for success, 1 when the filter answers another result and 2 when something
// throws or the command line is wrong.
int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    // COM starts before the try block and ends after it, so the interface pointers held inside are
    // released while COM is still running.
    CoInitialize(nullptr);
    int status = 0;
    try {
        // The window keeps a reference to the measurer, so fonts is declared first and destroyed
        // last.
        std::unique_ptr<qdhost::FontMeasurer> fonts;
        std::unique_ptr<qdhost::MeasuringWindow> window;
        if (options.window) {
            fonts = std::make_unique<qdhost::FontMeasurer>();
            window = std::make_unique<qdhost::MeasuringWindow>(*fonts);
        }
        const Outcome outcome = runImport(options, window ? window->handle() : nullptr);
        // The window serves the import alone and is gone before the result is written or decoded.
        window.reset();
        if (outcome.code != ResultOk) {
            std::cerr << "qdxml-import: result " << outcome.code << " " << resultName(outcome.code) << "\n";
            status = 1;
        } else if (!options.output.empty()) {
            // The stream is written byte for byte, without decoding it, so --json has no effect
            // together with -o.
            std::ofstream out(options.output, std::ios::binary);
            out.write(reinterpret_cast<const char*>(outcome.stream.data()),
                      static_cast<std::streamsize>(outcome.stream.size()));
            if (!out) throw std::runtime_error("cannot write " + options.output);
        } else {
            const qdhost::DecodeResult decoded = qdhost::decodeStream(outcome.stream);
            if (!decoded) {
                throw std::runtime_error("the returned stream does not decode at byte " +
                                         std::to_string(decoded.error().offset) + ": " +
                                         decoded.error().message);
            }
            std::cout << (options.json ? qdhost::renderJson(decoded.document())
                                       : qdhost::renderText(decoded.document()));
        }
    } catch (const std::exception& e) {
        std::cerr << "qdxml-import: " << e.what() << "\n";
        status = 2;
    } catch (const _com_error& e) {
        // _com_error does not derive from std::exception, which is why it has a handler of its
        // own.
        std::cerr << "qdxml-import: COM failure 0x" << std::hex << static_cast<unsigned>(e.Error()) << "\n";
        status = 2;
    }
    CoUninitialize();
    return status;
}
