#include "frame/xml_filter.h"

#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "common/code_page.h"
#include "frame/exception_boundary.h"
#include "frame/global_block_output.h"
#include "frame/throw_code.h"
#include "import/reader/qd_css_formatter.h"
#include "model/fmt_object.h"
#include "model/writer/qd_fmt_writer.h"
#include "qdplatform/comdef.h"

namespace {

class XMLFilterFactory : public QdFilterFactory {
  public:
    std::unique_ptr<QdReader> createReader(FilterParams* params) override {
        return std::make_unique<QdCssFormatter>(params);
    }
    std::unique_ptr<FmtVisitor> createWriter(std::ostream* stream) override {
        return std::make_unique<QDFmtWriter>(*stream);
    }
};

// Stands for the bytes of a source the reader takes from the parameter record itself: not null, never read.
const BYTE sourceInParams = 0;

// Whether the host's DOM document has content to import as it stands. An object that is not a DOM document
// fails the import.
bool hostDocumentHasChildren(IUnknown* hostDocument) {
    _com_ptr_t<IXMLDOMDocument> document;
    HRESULT hr = hostDocument->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(&document));
    if (hr == E_NOINTERFACE) _com_issue_error(E_POINTER);
    if (FAILED(hr)) _com_issue_error(hr);
    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    hr = document->hasChildNodes(&hasChildren);
    if (FAILED(hr)) _com_issue_error(hr);
    return hasChildren != VARIANT_FALSE;
}

// The folder of a source path: cut after its last backslash, or after its last slash when it has no backslash
// (a URL, a bare name); empty when it has neither.
std::u16string_view sourceFolder(std::u16string_view path) {
    std::size_t cut = path.rfind(u'\\');
    if (cut == std::u16string_view::npos) cut = path.rfind(u'/');
    return cut == std::u16string_view::npos ? std::u16string_view() : path.substr(0, cut + 1);
}

std::u16string upToNul(std::u16string text) {
    text.resize(std::u16string_view(text.c_str()).size());
    return text;
}

std::string upToNul(std::string text) {
    text.resize(std::strlen(text.c_str()));
    return text;
}

// A call without a parameter record still gives the reader a record, with no host settings; a stylesheet
// location the reader stores there has no one to receive it and is freed.
class DetachedParams {
  public:
    DetachedParams() = default;
    ~DetachedParams() {
        if (params_.stylesheetLocation) GlobalFree(params_.stylesheetLocation);
    }
    DetachedParams(const DetachedParams&) = delete;
    DetachedParams& operator=(const DetachedParams&) = delete;
    FilterParams* get() { return &params_; }

  private:
    FilterParams params_{};
};

}  // namespace

XMLFilter& XMLFilter::instance() {
    static XMLFilter filter;
    return filter;
}

XMLFilter::XMLFilter() : XMLFilter(std::make_unique<XMLFilterFactory>()) {}

XMLFilter::XMLFilter(std::unique_ptr<QdFilterFactory> factory) : factory(std::move(factory)) {}

XMLFilter::~XMLFilter() {
    factory.reset();
}

FilterResult XMLFilter::importDocument(HGLOBAL xml, HANDLE file, const BYTE* bytes, HGLOBAL* result,
                                       FilterParams* params, DWORD* used) {
    if (!resultPointerUsable(result)) return ResultFailed;
    // From here the handle behind result is either this call's block or none, so a failure after the block
    // was stored (a bad `used` pointer) can free it instead of losing it.
    *result = nullptr;
    FilterResult code;
    try {
        DWORD count = 0;
        keepParams(params);
        code = importSource(xml, file, bytes, result, params, &count);
        if (used) *used = count;
    } catch (...) {
        code = currentExceptionResult();
    }
    if (code != ResultOk) {
        if (*result) GlobalFree(*result);
        *result = nullptr;
    }
    return code;
}

FilterResult XMLFilter::importSource(HGLOBAL xml, HANDLE file, const BYTE* bytes, HGLOBAL* result,
                                     FilterParams* params, DWORD* count) {
    if (params && params->sourcePath) return importBuffer(&sourceInParams, result, params, count, false);
    if (params && params->hostDocument && hostDocumentHasChildren(params->hostDocument))
        return importBuffer(&sourceInParams, result, params, count, false);
    if (xml) return importGlobal(xml, result, params, count);
    if (file != INVALID_HANDLE_VALUE) return importFile(file, result, params, count);
    if (bytes) {
        if (!params || params->byteCount == 0) throwCode(ResultNoSource);
        *count = params->byteCount;
        return importBuffer(bytes, result, params, count, true);
    }
    throwCode(ResultNoSource);
}

FilterResult XMLFilter::importBuffer(const BYTE* bytes, HGLOBAL* result, FilterParams* params, DWORD* count,
                                     bool fromBuffer) {
    DetachedParams detached;
    GlobalBlockOutput output;
    std::ostream stream(&output);
    FilterResult code;
    {
        std::unique_ptr<QdReader> reader = factory->createReader(params ? params : detached.get());
        std::unique_ptr<FmtVisitor> writer = factory->createWriter(&stream);
        code = convert(reader.get(), writer.get(), bytes, result, params, count, fromBuffer);
    }
    // A failed conversion hands nothing to the host, so it gets no block either. The stream goes straight
    // into the result block, so it fails when that block cannot be made.
    if (code != ResultOk) return code;
    if (!stream) throwCode(ResultNoMemory);
    // A writer that wrote fewer bytes than it announced, or announced none, leaves no whole document.
    HGLOBAL block = output.release();
    if (!block) throwCode(ResultFailed);
    *result = block;
    return code;
}

FilterResult XMLFilter::convert(QdReader* reader, FmtVisitor* writer, const BYTE* bytes, HGLOBAL* result,
                                FilterParams* /*params*/, DWORD* count, bool fromBuffer) {
    if (!reader || !bytes) {
        if (count) *count = 0;
        return ResultNoSource;
    }
    if (!writer || !result) {
        if (count) *count = 0;
        return ResultNoTarget;
    }
    // The wide path is made from the wide source path itself, so characters outside the ANSI code page
    // survive in it; the reader gets the narrow form.
    std::u16string path;
    std::string folder;
    if (keptParams.sourcePath) {
        path = std::u16string(sourceFolder(keptParams.sourcePath));
        folder = upToNul(toNarrow(path, CP_ACP));
    } else {
        folder = currentDirectory();
        path = upToNul(toWide(folder, CP_ACP));
    }
    reader->setName(folder);
    DWORD n = count ? *count : 0xFFFFFFFF;
    std::shared_ptr<FmtObject> document = reader->generate(bytes, &n, fromBuffer);
    if (count) *count = n;
    if (!document) throwCode(ResultFailed);
    document->setPath(std::move(path));
    document->setTitle(u"My Document Title");
    writer->visitFmtObject(*document);
    return ResultOk;
}

FilterResult XMLFilter::exportBuffer(const BYTE*, HGLOBAL*, FilterParams*, DWORD*) {
    return ResultNotSupported;
}

bool XMLFilter::getInfoFlag() {
    return true;
}

void XMLFilter::getInfoValues(LONG& valueA, LONG& valueB) {
    valueA = 1800;
    valueB = 1800;
}

WORD XMLFilter::getInfoWordD() {
    return 47;
}
WORD XMLFilter::getInfoWordA() {
    return 0;
}
WORD XMLFilter::getInfoWordC() {
    return 0;
}
WORD XMLFilter::getInfoWordB() {
    return 1024;
}
