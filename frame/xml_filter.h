// The one filter object: imports XML through the reader and the writer its factory makes and hands the
// written document stream to the host in a new global-memory block. It exports nothing.
#pragma once

#include <memory>

#include "common/fmt_visitor.h"
#include "frame/qd_filter_base.h"
#include "frame/qd_filter_factory.h"
#include "common/qd_reader.h"

class XMLFilter : public QdFilterBase {
  public:
    // The one filter object, built on the first call and destroyed at module exit.
    static XMLFilter& instance();

    FilterResult importDocument(HGLOBAL xml, HANDLE file, const BYTE* bytes, HGLOBAL* result,
                                FilterParams* params, DWORD* used) override;
    ~XMLFilter() override;

    // Lets the reader generate the document, gives it its folder and title, and lets the writer visit it.
    virtual FilterResult convert(QdReader* reader, FmtVisitor* writer, const BYTE* bytes, HGLOBAL* result,
                                 FilterParams* params, DWORD* count, bool fromBuffer);

  protected:
    XMLFilter();
    // A filter whose reader and writer come from `factory` (tests convert through their own reader).
    explicit XMLFilter(std::unique_ptr<QdFilterFactory> factory);

    FilterResult importBuffer(const BYTE* bytes, HGLOBAL* result, FilterParams* params, DWORD* count,
                              bool fromBuffer) override;
    FilterResult exportBuffer(const BYTE* bytes, HGLOBAL* result, FilterParams* params, DWORD* used) override;
    bool getInfoFlag() override;
    void getInfoValues(LONG& valueA, LONG& valueB) override;
    WORD getInfoWordD() override;
    WORD getInfoWordA() override;
    WORD getInfoWordC() override;
    WORD getInfoWordB() override;

  private:
    // Picks the first source given, in the order path, host document with children, global block, file,
    // bytes, and imports it.
    FilterResult importSource(HGLOBAL xml, HANDLE file, const BYTE* bytes, HGLOBAL* result,
                              FilterParams* params, DWORD* count);

    std::unique_ptr<QdFilterFactory> factory;
};
