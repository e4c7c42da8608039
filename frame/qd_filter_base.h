// The abstract filter behind the exported functions: checks the caller's result pointer, keeps a copy of the
// parameter record, picks the source by kind, reads global blocks and files into memory, fills the filter
// information and turns every failure into a result code at the boundary.
#pragma once

#include "frame/filter_info.h"
#include "frame/filter_params.h"
#include "frame/filter_result.h"
#include "qdplatform/windows.h"

class QdFilterBase {
  public:
    QdFilterBase(const QdFilterBase&) = delete;
    QdFilterBase& operator=(const QdFilterBase&) = delete;

    virtual FilterResult importDocument(HGLOBAL xml, HANDLE file, const BYTE* bytes, HGLOBAL* result,
                                        FilterParams* params, DWORD* used) = 0;
    virtual FilterResult exportDocument(HGLOBAL source, HANDLE file, HGLOBAL* result, FilterParams* params,
                                        DWORD* used);
    virtual void getFilterInfo(FilterInfo* info);
    // Reinstalls the structured-exception translator that construction replaced.
    virtual ~QdFilterBase() = 0;

  protected:
    // Installs the structured-exception translator and keeps the one it replaces.
    QdFilterBase();

    virtual FilterResult importBuffer(const BYTE* bytes, HGLOBAL* result, FilterParams* params, DWORD* count,
                                      bool fromBuffer) = 0;
    virtual FilterResult exportBuffer(const BYTE* bytes, HGLOBAL* result, FilterParams* params,
                                      DWORD* used) = 0;
    virtual FilterResult importGlobal(HGLOBAL xml, HGLOBAL* result, FilterParams* params, DWORD* count);
    virtual FilterResult exportGlobal(HGLOBAL source, HGLOBAL* result, FilterParams* params, DWORD* used);
    virtual FilterResult importFile(HANDLE file, HGLOBAL* result, FilterParams* params, DWORD* count);
    virtual FilterResult exportFile(HANDLE file, HGLOBAL* result, FilterParams* params, DWORD* used);
    virtual bool getInfoFlag();
    virtual void getInfoValues(LONG& valueA, LONG& valueB) = 0;
    virtual WORD getInfoWordD() = 0;
    virtual WORD getInfoWordA() = 0;
    virtual WORD getInfoWordC() = 0;
    virtual WORD getInfoWordB() = 0;

    // True when the caller's result pointer can be read and written for a whole handle.
    static bool resultPointerUsable(HGLOBAL* result);
    // Copies the caller's record, when given, into keptParams.
    void keepParams(const FilterParams* params);

    FilterParams keptParams{};
    FilterInfo filterInfo{};
};
