// The abstract source reader that the frame drives: it turns a source into a formatted-text document.
#pragma once

#include <memory>
#include <string>

#include "qdplatform/windows.h"

class FmtObject;

class QdReader {
  public:
    QdReader() = default;
    QdReader(const QdReader&) = delete;
    QdReader& operator=(const QdReader&) = delete;

    // Fills a document from the source. For a source held in memory `bytes` points to it, `count` holds
    // the bytes available and `fromBuffer` is true; on return `count` holds the leading bytes loaded.
    // For the path and host-document sources the reader takes the document from the parameter record:
    // `bytes` is a placeholder that is never read, `count` 0 and `fromBuffer` false. The reader keeps a
    // share of the document until it is destroyed. Failures leave as exceptions.
    virtual std::shared_ptr<FmtObject> generate(const BYTE* bytes, DWORD* count, bool fromBuffer) = 0;
    virtual void setName(const std::string& name);
    virtual const std::string& getName() const;
    virtual ~QdReader();

  private:
    std::string sourceName;
};
