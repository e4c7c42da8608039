/*
 * Collects host settings in one zero-initialised record through chained setters, then hands out a
 * copy. Setters touch separate fields, so their order does not matter, and a repeated call
 * replaces the earlier value. Fields never set stay zero, which the filter takes as not given for
 * the sources.
 */
#include "host/filter_params_builder.h"

#include <cstring>

namespace {

// Taking the arrays by reference keeps their length in N, so ranges of different sizes do not
// compile and memcmp covers the whole range.
template <std::size_t N>
bool sameBytes(const BYTE (&a)[N], const BYTE (&b)[N]) {
    return std::memcmp(a, b, N) == 0;
}

}  // namespace

FilterParamsBuilder& FilterParamsBuilder::reservedBytes(BYTE value) {
    std::memset(params_.reserved00, value, sizeof params_.reserved00);
    std::memset(params_.reserved24, value, sizeof params_.reserved24);
    std::memset(params_.reservedC6, value, sizeof params_.reservedC6);
    std::memset(params_.reservedEE, value, sizeof params_.reservedEE);
    std::memset(params_.reservedFE, value, sizeof params_.reservedFE);
    std::memset(params_.reserved10C, value, sizeof params_.reserved10C);
    std::memset(params_.reserved13A, value, sizeof params_.reserved13A);
    return *this;
}

FilterParamsBuilder& FilterParamsBuilder::page(LONG width, LONG height) {
    params_.pageWidth = width;
    params_.pageHeight = height;
    return *this;
}

FilterParamsBuilder& FilterParamsBuilder::margins(SHORT left, SHORT top, SHORT right, SHORT bottom) {
    params_.marginLeft = left;
    params_.marginTop = top;
    params_.marginRight = right;
    params_.marginBottom = bottom;
    return *this;
}

// Replaces the whole flag word, so flags that belong together must be passed in one call.
FilterParamsBuilder& FilterParamsBuilder::importFlags(DWORD flags) {
    params_.importFlags = flags;
    return *this;
}

// Keeps only the pointer. A path set here takes precedence over every other source in the filter.
FilterParamsBuilder& FilterParamsBuilder::sourcePath(const WCHAR* path) {
    params_.sourcePath = path;
    return *this;
}

// The filter uses this document only if it has children; otherwise it goes on to the next source
// given.
FilterParamsBuilder& FilterParamsBuilder::hostDocument(IUnknown* document) {
    params_.hostDocument = document;
    return *this;
}

FilterParamsBuilder& FilterParamsBuilder::secondPassNode(IUnknown* node) {
    params_.secondPassNode = node;
    return *this;
}

// Needed with a bytes source: a count of zero makes the filter answer ResultNoSource.
FilterParamsBuilder& FilterParamsBuilder::byteCount(DWORD count) {
    params_.byteCount = count;
    return *this;
}

// The builder never frees this block; that is left to whoever holds the built record.
FilterParamsBuilder& FilterParamsBuilder::stylesheetLocation(HGLOBAL block) {
    params_.stylesheetLocation = block;
    return *this;
}

FilterParamsBuilder& FilterParamsBuilder::hostWindow(HWND window) {
    params_.hostWindow = window;
    return *this;
}

FilterParamsBuilder& FilterParamsBuilder::cssModuleFolder(const WCHAR* folder) {
    params_.cssModuleFolder = folder;
    return *this;
}

// Compares the reserved ranges only, so records that differ in named fields still count as the
// same.
bool sameReservedBytes(const FilterParams& a, const FilterParams& b) {
    return sameBytes(a.reserved00, b.reserved00) && sameBytes(a.reserved24, b.reserved24) &&
           sameBytes(a.reservedC6, b.reservedC6) && sameBytes(a.reservedEE, b.reservedEE) &&
           sameBytes(a.reservedFE, b.reservedFE) && sameBytes(a.reserved10C, b.reserved10C) &&
           sameBytes(a.reserved13A, b.reserved13A);
}
