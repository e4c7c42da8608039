// Obtaining the document: the host's own, loaded from the source path, or loaded from bytes.
#include <algorithm>

#include "import/dom/dom_calls.h"
#include "import/reader/byte_array.h"
#include "import/reader/qd_css_formatter.h"
#include "frame/filter_params.h"
#include "frame/throw_code.h"

namespace {

constexpr LONG kInvalidCharacter = static_cast<LONG>(0xC00CE508);
// Shortening one byte at a time costs a parse per byte; past this many attempts the full-size
// retry decides.
constexpr int kMaxShortenings = 64;

// True when the bytes are in an 8-bit encoding or UTF-8: no UTF-16 or UCS-4 signature, with or
// without a byte-order mark.
bool isByteEncoded(const BYTE* bytes, DWORD count) {
    if (count < 2) return true;
    if ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE)) return false;
    if (bytes[0] == 0x00 || bytes[1] == 0x00) return false;
    return true;
}

// A byte that no 8-bit encoding or UTF-8 uses for anything but the control character itself,
// which XML does not allow.
bool isDisallowedByte(BYTE b) {
    return b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D;
}

void prepareLoad(IXMLDOMDocument* doc, bool fromBytes) {
    dom::setAsync(doc, false);
    dom::setValidateOnParse(doc, false);
    if (fromBytes) dom::setPreserveWhiteSpace(doc, false);
    dom::setResolveExternals(doc, true);
}

}  // namespace

IXMLDOMDocumentPtr QdCssFormatter::loadDocument(const BYTE* bytes, DWORD* count) {
    try {
        IXMLDOMDocumentPtr doc;
        if (params->hostDocument != nullptr) {
            doc = dom::queryDocument(params->hostDocument);
            if (!doc) throw _com_error(E_POINTER);
            if (dom::hasChildNodes(doc)) return doc;
        } else {
            doc = dom::createDocument();
            ownDocument = true;
        }
        if (params->sourcePath != nullptr) {
            prepareLoad(doc, false);
            dom::loadLocation(doc, params->sourcePath);
            if (dom::parseErrorCode(doc) != 0) throwCode(ResultParseError);
            return doc;
        }
        return loadBytes(doc, bytes, count);
    } catch (const _com_error&) {
        throwCode(ResultFailed);
    }
}

IXMLDOMDocumentPtr QdCssFormatter::loadBytes(const IXMLDOMDocumentPtr& doc, const BYTE* bytes, DWORD* count) {
    dom::require(doc.GetInterfacePtr());
    const DWORD full = *count;
    DWORD size = full;
    ByteArray array(bytes, size);
    bool fullRetryDone = false;
    int shortenings = 0;
    const bool byteEncoded = isByteEncoded(bytes, full);
    while (true) {
        prepareLoad(doc, true);
        dom::loadBytes(doc, array.get());
        const LONG error = dom::parseErrorCode(doc);
        if (error == 0) {
            *count = size;
            return doc;
        }
        if (fullRetryDone) throwCode(ResultParseError);
        if (error == kInvalidCharacter && size > 1) {
            // Every attempt longer than the position of a bad single byte fails on that byte
            // again, so the shortening can go there at once.
            const LONG pos = dom::parseErrorPosition(doc);
            DWORD next = size - 1;
            if (byteEncoded && pos >= 0 && static_cast<DWORD>(pos) < size - 1 &&
                isDisallowedByte(bytes[pos])) {
                next = std::max<DWORD>(static_cast<DWORD>(pos), 1);
            } else if (++shortenings > kMaxShortenings) {
                next = full;
            }
            if (next != full && array.shrink(next)) {
                size = next;
                continue;
            }
        }
        if (size != full) {
            array.reset(bytes, full);
            size = full;
            fullRetryDone = true;
            continue;
        }
        throwCode(ResultParseError);
    }
}
