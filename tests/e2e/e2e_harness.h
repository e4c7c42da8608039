// Imports through the filter loaded as a host loads it, from any kind of source, and reads the
// returned document back through the stream decoder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/filter_params.h"
#include "frame/filter_result.h"
#include "host/filter_library.h"
#include "host/filter_params_builder.h"
#include "host/sources.h"
#include "host/stream_decoder.h"
#include "qdplatform/windows.h"

QD_SMARTPTR_TYPEDEF(IXMLDOMDocument);
QD_SMARTPTR_TYPEDEF(IXMLDOMElement);
QD_SMARTPTR_TYPEDEF(IXMLDOMNodeList);
QD_SMARTPTR_TYPEDEF(IXMLDOMNode);

namespace e2e {

// Three of these reach the filter as arguments of their own (block, file handle, byte pointer),
// while the path and the DOM document travel inside the parameter record; importAs does the
// mapping.
enum class Source { Path, Bytes, Global, File, Dom };

inline const char* sourceName(Source s) {
    switch (s) {
        case Source::Path:
            return "path";
        case Source::Bytes:
            return "bytes";
        case Source::Global:
            return "global";
        case Source::File:
            return "file";
        case Source::Dom:
            return "dom";
    }
    // Reached only for a value outside the enumeration. With no default label, a compiler can warn
    // when a new kind lacks its case.
    return "?";
}

inline FilterLibrary& filter() {
    // The library is loaded on the first call and then shared by all later calls in the process.
    static FilterLibrary library(std::string(QD_BINARY_DIR) + "/lib/libqdxml.so");
    return library;
}

inline std::string narrow(const std::u16string& s) {
    std::string out;
    // Every unit from 0x80 up becomes '?', so two different non-ASCII letters compare as equal in
    // the results.
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

struct Para {
    std::string text;
    std::string style;
    // Compares text and style, which lets a test compare whole lists of paragraphs in one step.
    bool operator==(const Para&) const = default;
};

// Test failures print paragraphs through this operator; it has to be in the namespace of Para to
// be found.
inline std::ostream& operator<<(std::ostream& os, const Para& p) {
    return os << "{\"" << p.text << "\", " << p.style << "}";
}

inline std::string styleName(const qdhost::DecodedDocument& doc, unsigned number) {
    // Style numbers start at 1: number 2 reads styles[1]. Zero or a number past the table gives
    // "-" instead of an access outside it.
    if (number == 0 || number > doc.styles.size()) return "-";
    return narrow(doc.styles[number - 1].styleName);
}

// Every paragraph but the empty one that closes each block, without its closing line feed.
inline std::vector<Para> paragraphs(const qdhost::DecodedDocument& doc) {
    std::vector<Para> out;
    for (const auto& block : doc.textBlocks) {
        for (const auto& p : block.paragraphs) {
            // With a textLength of 3 the closing paragraph has first and last both at 4, one past
            // the text, and is left out.
            if (p.first == p.last && p.first == block.textLength + 1u) continue;
            // Positions start at 1 and include both ends: first 1 and last 3 take three characters
            // from offset 0, so "ab\n" becomes "ab" once the line feed is removed.
            std::u16string text = block.text.substr(p.first - 1, p.last - p.first + 1u);
            if (!text.empty() && text.back() == u'\n') text.pop_back();
            out.push_back({narrow(text), styleName(doc, p.paraStyleNumber)});
        }
    }
    return out;
}

inline std::vector<std::string> styleNames(const qdhost::DecodedDocument& doc) {
    std::vector<std::string> names;
    // The order of the table is kept, so the name at index i belongs to style number i + 1.
    for (const auto& s : doc.styles) names.push_back(narrow(s.styleName));
    return names;
}

// The defaults describe a failure. The document stays empty unless the import succeeds and its
// stream can be decoded.
struct Outcome {
    WORD code = ResultFailed;
    DWORD used = 0;
    qdhost::DecodedDocument doc;
};

// A DOM document of the host's own, loaded from text (none for an empty text).
inline IXMLDOMDocumentPtr hostDocument(const std::string& xml) {
    IXMLDOMDocumentPtr doc;
    EXPECT_EQ(doc.CreateInstance(u"Msxml2.DOMDocument"), S_OK);
    if (!xml.empty()) {
        // Each byte becomes one 16-bit unit without any decoding, so the text must be ASCII.
        std::u16string wide(xml.begin(), xml.end());
        _bstr_t text(wide);
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(doc->loadXML(text.GetBSTR(), &ok), S_OK);
    }
    return doc;
}

// Imports xml (ASCII) from the given kind of source with the parameter record `params`.
inline Outcome importAs(Source source, const std::string& xml, FilterParams params) {
    Outcome outcome;
    HGLOBAL result = nullptr;
    // These locals own what the call only points to: the path text, the file, the memory block and
    // the DOM document. They are declared outside the switch so that they live until the import
    // has returned.
    std::u16string path;
    std::unique_ptr<FileSource> file;
    GlobalBlock block;
    IXMLDOMDocumentPtr dom;
    HGLOBAL xmlBlock = nullptr;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const BYTE* bytes = nullptr;
    switch (source) {
        case Source::Path:
            file = std::make_unique<FileSource>(xml);
            path = windowsPath(file->path());
            // The record keeps a bare pointer into path, so path must not change before the call.
            params.sourcePath = path.c_str();
            break;
        case Source::Bytes:
            bytes = reinterpret_cast<const BYTE*>(xml.data());
            // A byte pointer carries no length, so the size goes into the record.
            params.byteCount = static_cast<DWORD>(xml.size());
            break;
        case Source::Global:
            block = makeGlobalSource(xml);
            xmlBlock = block.get();
            break;
        case Source::File:
            file = std::make_unique<FileSource>(xml);
            handle = file->handle();
            break;
        case Source::Dom:
            dom = hostDocument(xml);
            params.hostDocument = dom;
            break;
    }
    // Only the chosen source is set; the others keep their null pointer or INVALID_HANDLE_VALUE.
    outcome.code = filter().import()(xmlBlock, handle, bytes, &result, &params, &outcome.used);
    if (outcome.code == ResultOk) {
        // The stream is copied out first, so the block can be freed at once and decoding works on
        // the copy.
        const std::string stream = readGlobal(result);
        GlobalFree(result);
        auto decoded = qdhost::decodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
        EXPECT_TRUE(decoded.ok()) << (decoded.ok() ? "" : decoded.error().message);
        if (decoded.ok()) outcome.doc = decoded.document();
    } else {
        // A failed import must hand back no block, since nothing here would free it.
        EXPECT_EQ(result, nullptr);
    }
    return outcome;
}

inline Outcome importAs(Source source, const std::string& xml) {
    return importAs(source, xml, FilterParamsBuilder().build());
}

// An object of this class has to outlive every DOM pointer used in the test, so declare it before
// them.
class ComApartment {
  public:
    ComApartment() { CoInitialize(nullptr); }
    ~ComApartment() { CoUninitialize(); }
};

}  // namespace e2e
