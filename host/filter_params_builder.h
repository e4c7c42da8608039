// Fills a FilterParams record field by field, as a host does. Strings and objects are borrowed: the
// caller keeps them alive while the record is in use.
#pragma once

#include "frame/filter_params.h"

class FilterParamsBuilder {
  public:
    FilterParamsBuilder() = default;

    // Every reserved byte takes this value (the host's own data there must pass through untouched).
    FilterParamsBuilder& reservedBytes(BYTE value);
    FilterParamsBuilder& page(LONG width, LONG height);
    FilterParamsBuilder& margins(SHORT left, SHORT top, SHORT right, SHORT bottom);
    FilterParamsBuilder& importFlags(DWORD flags);
    FilterParamsBuilder& sourcePath(const WCHAR* path);
    FilterParamsBuilder& hostDocument(IUnknown* document);
    FilterParamsBuilder& secondPassNode(IUnknown* node);
    FilterParamsBuilder& byteCount(DWORD count);
    FilterParamsBuilder& stylesheetLocation(HGLOBAL block);
    FilterParamsBuilder& hostWindow(HWND window);
    FilterParamsBuilder& cssModuleFolder(const WCHAR* folder);

    FilterParams build() const { return params_; }

  private:
    FilterParams params_{};
};

// Whether two records hold the same bytes in every reserved range.
bool sameReservedBytes(const FilterParams& a, const FilterParams& b);
