// The filter library loaded once for a whole test program, as a host loads it, with the entries
// called the way a host calls them.
#pragma once

#include <gtest/gtest.h>

#include "filter_path.h"
#include "host/filter_library.h"

class LoadedFilter : public ::testing::Environment {
  public:
    void SetUp() override { library_ = new FilterLibrary(filterLibraryPath); }
    void TearDown() override {
        delete library_;
        library_ = nullptr;
    }
    static FilterLibrary& library() { return *library_; }

  private:
    static inline FilterLibrary* library_ = nullptr;
};

inline WORD qdImport(HGLOBAL xml, HANDLE file, const BYTE* bytes, HGLOBAL* result, FilterParams* params,
                     DWORD* used) {
    return LoadedFilter::library().import()(xml, file, bytes, result, params, used);
}

inline WORD qdExport(HGLOBAL source, HANDLE file, HGLOBAL* result, FilterParams* params, DWORD* used) {
    return LoadedFilter::library().exportDocument()(source, file, result, params, used);
}

inline void qdFilterInfo(FilterInfo* info) {
    LoadedFilter::library().filterInfo()(info);
}
