// VariantChangeType: numbers, booleans and strings convert into each other; interfaces convert by
// query. Reals round to the nearest integer with ties to even; a value outside the target's range
// is DISP_E_OVERFLOW; text that is not a number is DISP_E_TYPEMISMATCH. The destination is only
// written on success. Text is read and written without locale: '.' is the decimal separator.
#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "com/variant_types.h"

namespace {

// A scalar value on its way between types.
struct Number {
    // kind says which of i, u and r holds the value; the other two stay 0 and mean nothing.
    enum Kind { Signed, Unsigned, Real } kind = Signed;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double r = 0;
    bool single = false;   // the real came from a VT_R4, and prints with its own precision
    bool boolean = false;  // the value came from a VT_BOOL
};

Number fromSigned(std::int64_t v) {
    Number n;
    n.i = v;
    return n;
}

Number fromUnsigned(std::uint64_t v) {
    Number n;
    n.kind = Number::Unsigned;
    n.u = v;
    return n;
}

Number fromReal(double v, bool single) {
    Number n;
    n.kind = Number::Real;
    n.r = v;
    n.single = single;
    return n;
}

double roundHalfEven(double x) {
    // floor makes diff non-negative for negative x too. 2.5 has floor 2, which is even, and gives
    // 2; 3.5 gives 4; -2.5 has floor -3, which is odd, and gives -2. An infinity makes diff NaN,
    // fails both tests and comes back unchanged.
    double floor = std::floor(x);
    double diff = x - floor;
    if (diff > 0.5) return floor + 1;
    if (diff < 0.5) return floor;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

bool isAsciiSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool asciiEqualNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? a[i] + 32 : a[i];
        char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? b[i] + 32 : b[i];
        if (x != y) return false;
    }
    return true;
}

// The power of ten of the leading significant digit of well-formed decimal text ("123e5" gives 7,
// "0.004" gives -3); far out of range only matters by its sign.
long long decimalExponent(const std::string& ascii) {
    std::size_t mark = ascii.find('e');
    long long exponent = 0;
    if (mark != std::string::npos) {
        std::string_view digits(ascii.data() + mark + 1, ascii.size() - mark - 1);
        bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        // The cap keeps a long run of exponent digits from overflowing the sum.
        for (char c : digits) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    std::string_view mantissa(ascii.data(), mark == std::string::npos ? ascii.size() : mark);
    std::size_t point = mantissa.find('.');
    if (point == std::string_view::npos) point = mantissa.size();
    std::size_t first = mantissa.find_first_not_of("0.");
    // A mantissa of zeros alone has no leading digit and counts as far below the range.
    if (first == std::string_view::npos) return -1'000'000'000;
    // Places before the point count up from 0, places after it down from -1. "12.5" has point 2
    // and first 0, which gives 1; "0.05" has point 1 and first 3, which gives -2.
    long long lead =
        first < point ? static_cast<long long>(point - first - 1) : -static_cast<long long>(first - point);
    return lead + exponent;
}

// Decimal text: optional white space around, an optional sign, digits with an optional point,
// an optional exponent.
HRESULT parseNumber(std::u16string_view text, Number& out) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isAsciiSpace(text[begin])) ++begin;
    while (end > begin && isAsciiSpace(text[end - 1])) --end;
    // Collects the number as plain char text for from_chars, which accepts no leading plus. The
    // sign is kept apart in negative and applied to the parsed magnitude.
    std::string ascii;
    bool negative = false;
    std::size_t i = begin;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::size_t digits = 0;
    bool integral = true;
    for (; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) ascii += static_cast<char>(text[i]);
    if (i < end && text[i] == u'.') {
        integral = false;
        ascii += '.';
        for (++i; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
            ascii += static_cast<char>(text[i]);
    }
    // digits counts both sides of the point, so "5." and ".5" get past this test and a lone "." or
    // sign does not.
    if (digits == 0) return DISP_E_TYPEMISMATCH;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        integral = false;
        ascii += 'e';
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-')) ascii += static_cast<char>(text[i++]);
        std::size_t exponentDigits = 0;
        for (; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i, ++exponentDigits)
            ascii += static_cast<char>(text[i]);
        if (exponentDigits == 0) return DISP_E_TYPEMISMATCH;
    }
    // Anything left over, as in "12x" or "1 2", means that the text as a whole is not a number.
    if (i != end) return DISP_E_TYPEMISMATCH;
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    // Whole numbers are tried as integers first, because a double cannot hold every integer above
    // 2^53. Digits that exceed 64 unsigned bits fall through and are read as a real.
    if (integral) {
        std::uint64_t magnitude = 0;
        auto [ptr, ec] = std::from_chars(first, last, magnitude);
        if (ec == std::errc() && ptr == last) {
            // 2^63 is the magnitude of the smallest signed value. No positive int64 can be negated
            // to reach it, so that case is named directly; larger negative magnitudes are kept as
            // reals.
            constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
            if (!negative) {
                out = fromUnsigned(magnitude);
            } else if (magnitude <= kMinMagnitude) {
                out = fromSigned(magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                            : -static_cast<std::int64_t>(magnitude));
            } else {
                out = fromReal(-static_cast<double>(magnitude), false);
            }
            return S_OK;
        }
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // from_chars reports too large and too small alike and leaves value unchanged, so the exponent
    // decides: "1e400" gives 400 and overflows, "1e-400" gives -400 and reads as 0.
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; only magnitudes too large overflow.
        if (decimalExponent(ascii) >= 0) return DISP_E_OVERFLOW;
        value = 0;
    } else if (ec != std::errc() || ptr != last) {
        return DISP_E_TYPEMISMATCH;
    }
    out = fromReal(negative ? -value : value, false);
    return S_OK;
}

// The source as a number; strings are parsed, booleans are 0 and -1.
HRESULT toNumber(const VARIANT& v, Number& out) {
    switch (v.vt) {
        case VT_EMPTY:
            out = fromSigned(0);
            return S_OK;
        case VT_I1:
            out = fromSigned(v.cVal);
            return S_OK;
        case VT_UI1:
            out = fromUnsigned(v.bVal);
            return S_OK;
        case VT_I2:
            out = fromSigned(v.iVal);
            return S_OK;
        case VT_UI2:
            out = fromUnsigned(v.uiVal);
            return S_OK;
        case VT_I4:
            out = fromSigned(v.lVal);
            return S_OK;
        case VT_INT:
            out = fromSigned(v.intVal);
            return S_OK;
        case VT_UI4:
            out = fromUnsigned(v.ulVal);
            return S_OK;
        case VT_UINT:
            out = fromUnsigned(v.uintVal);
            return S_OK;
        case VT_I8:
            out = fromSigned(v.llVal);
            return S_OK;
        case VT_UI8:
            out = fromUnsigned(v.ullVal);
            return S_OK;
        case VT_R4:
            out = fromReal(v.fltVal, true);
            return S_OK;
        case VT_R8:
            out = fromReal(v.dblVal, false);
            return S_OK;
        case VT_BOOL:
            // VARIANT_TRUE is -1 and becomes the integer -1. The boolean mark lets formatNumber
            // print a word instead.
            out = fromSigned(v.boolVal);
            out.boolean = true;
            return S_OK;
        case VT_BSTR:
            // SysStringLen of a null BSTR is 0, so null is parsed as text without digits and ends
            // as a type mismatch.
            return parseNumber(
                std::u16string_view(v.bstrVal == nullptr ? u"" : v.bstrVal, SysStringLen(v.bstrVal)), out);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

// Fits the number into [min, max] as a 64-bit signed value (or as unsigned for the 64-bit target).
HRESULT toInteger(const Number& n, std::int64_t min, std::uint64_t max, std::int64_t& si, std::uint64_t& ui) {
    switch (n.kind) {
        case Number::Signed:
            // The sign is tested before the cast, since a negative i turned unsigned would look
            // huge. Unsigned targets pass min 0, which keeps negatives out.
            if (n.i < min || (n.i > 0 && static_cast<std::uint64_t>(n.i) > max)) return DISP_E_OVERFLOW;
            si = n.i;
            ui = static_cast<std::uint64_t>(n.i);
            return S_OK;
        case Number::Unsigned:
            if (n.u > max) return DISP_E_OVERFLOW;
            // si wraps for values from 2^63 up. Only the VT_UI8 range admits those, and toScalar
            // reads ui for it.
            si = static_cast<std::int64_t>(n.u);
            ui = n.u;
            return S_OK;
        case Number::Real: {
            // NaN makes both range comparisons below false and would reach the integer cast.
            if (std::isnan(n.r)) return DISP_E_OVERFLOW;
            // Rounding comes before the range test: for VT_I1, 127.4 becomes 127 and fits, while
            // 127.5 becomes 128 and meets the bound 127 + 1. For VT_I8, max itself turns into 2^63
            // as a double, which the >= still shuts out.
            double r = roundHalfEven(n.r);
            // 2^64 and -2^63 are exact doubles; max + 1 as a double bounds the range from above.
            if (r < static_cast<double>(min) || r >= static_cast<double>(max) + 1.0) return DISP_E_OVERFLOW;
            // Casting a negative double to an unsigned type is undefined, so negatives go through
            // si. The other branch goes through ui, because values from 2^63 up do not fit si.
            if (r < 0) {
                si = static_cast<std::int64_t>(r);
                ui = static_cast<std::uint64_t>(si);
            } else {
                ui = static_cast<std::uint64_t>(r);
                si = static_cast<std::int64_t>(ui);
            }
            return S_OK;
        }
    }
    return DISP_E_TYPEMISMATCH;
}

double toDouble(const Number& n) {
    switch (n.kind) {
        case Number::Signed:
            return static_cast<double>(n.i);
        case Number::Unsigned:
            return static_cast<double>(n.u);
        case Number::Real:
            return n.r;
    }
    return 0;
}

bool isZero(const Number& n) {
    switch (n.kind) {
        case Number::Signed:
            return n.i == 0;
        case Number::Unsigned:
            return n.u == 0;
        case Number::Real:
            // Negative zero compares equal to 0; NaN does not, so toBool makes it true.
            return n.r == 0;
    }
    return true;
}

std::u16string formatNumber(const Number& n, USHORT flags) {
    char buffer[64];
    char* end = buffer;
    // Without one of these flags a boolean falls through and prints as its integer, "-1" for
    // VARIANT_TRUE.
    if (n.boolean && (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))) {
        return n.i != 0 ? u"True" : u"False";
    }
    switch (n.kind) {
        case Number::Signed:
            end = std::to_chars(buffer, buffer + sizeof buffer, n.i).ptr;
            break;
        case Number::Unsigned:
            end = std::to_chars(buffer, buffer + sizeof buffer, n.u).ptr;
            break;
        case Number::Real: {
            // Negative zero prints as "0"; exponents are written with a capital E.
            double value = n.r == 0 ? 0.0 : n.r;
            // At 15 digits a widened VT_R4 would show its binary rounding: 0.1f prints as
            // 0.100000001490116, but as 0.1 at 7. The general format drops trailing zeros and uses
            // an exponent once the number needs more places than the precision, so 1e15 gives
            // "1E+15".
            end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                n.single ? 7 : 15)
                      .ptr;
            break;
        }
    }
    std::u16string text;
    for (char* p = buffer; p != end; ++p) text += static_cast<char16_t>(*p == 'e' ? 'E' : *p);
    return text;
}

HRESULT toBstr(const VARIANT& src, USHORT flags, VARIANT& out) {
    std::u16string text;
    // VT_EMPTY becomes a string of no units; through toNumber it would come out as "0".
    if (src.vt != VT_EMPTY) {
        Number n;
        HRESULT hr = toNumber(src, n);
        if (FAILED(hr)) return hr;
        text = formatNumber(n, flags);
    }
    BSTR s = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (s == nullptr) return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    out.bstrVal = s;
    return S_OK;
}

HRESULT toBool(const VARIANT& src, VARIANT& out) {
    // The two words are tried before the numeric route. Other text must parse as a number: "0.0"
    // is false, "-2" is true and "yes" is a type mismatch.
    if (src.vt == VT_BSTR) {
        std::u16string_view text(src.bstrVal == nullptr ? u"" : src.bstrVal, SysStringLen(src.bstrVal));
        while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
        while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
        if (asciiEqualNoCase(text, u"true") || asciiEqualNoCase(text, u"false")) {
            out.vt = VT_BOOL;
            out.boolVal = asciiEqualNoCase(text, u"true") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    Number n;
    HRESULT hr = toNumber(src, n);
    if (FAILED(hr)) return hr;
    out.vt = VT_BOOL;
    out.boolVal = isZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT toInterface(const VARIANT& src, VARTYPE vt, VARIANT& out) {
    if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    void* result = nullptr;
    // A null interface stays null and only changes its type. Otherwise QueryInterface hands over a
    // reference, which out then owns.
    if (src.punkVal != nullptr) {
        HRESULT hr = src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &result);
        if (FAILED(hr)) return hr;
    }
    out.vt = vt;
    out.punkVal = static_cast<IUnknown*>(result);
    return S_OK;
}

HRESULT toScalar(const VARIANT& src, VARTYPE vt, VARIANT& out) {
    struct Range {
        std::int64_t min;
        std::uint64_t max;
    };
    // VT_R4 and VT_R8 have no case below, because they return before range is used.
    Range range{};
    switch (vt) {
        case VT_I1:
            range = {-128, 127};
            break;
        case VT_UI1:
            range = {0, 255};
            break;
        case VT_I2:
            range = {-32768, 32767};
            break;
        case VT_UI2:
            range = {0, 65535};
            break;
        case VT_I4:
        case VT_INT:
            range = {std::numeric_limits<std::int32_t>::min(), 0x7FFFFFFF};
            break;
        case VT_UI4:
        case VT_UINT:
            range = {0, 0xFFFFFFFF};
            break;
        case VT_I8:
            range = {std::numeric_limits<std::int64_t>::min(), 0x7FFFFFFFFFFFFFFF};
            break;
        case VT_UI8:
            range = {0, std::numeric_limits<std::uint64_t>::max()};
            break;
        default:
            break;
    }
    Number n;
    HRESULT hr = toNumber(src, n);
    if (FAILED(hr)) return hr;
    if (vt == VT_R4 || vt == VT_R8) {
        double d = toDouble(n);
        // Only a finite value too large for a float overflows, such as 1e39; infinities and NaN
        // pass through.
        if (vt == VT_R4 && std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
        out.vt = vt;
        if (vt == VT_R4)
            out.fltVal = static_cast<float>(d);
        else
            out.dblVal = d;
        return S_OK;
    }
    std::int64_t si = 0;
    std::uint64_t ui = 0;
    // After this check the narrowing casts below lose nothing. Signed targets read si and unsigned
    // ones ui.
    hr = toInteger(n, range.min, range.max, si, ui);
    if (FAILED(hr)) return hr;
    out.vt = vt;
    switch (vt) {
        case VT_I1:
            out.cVal = static_cast<CHAR>(si);
            break;
        case VT_UI1:
            out.bVal = static_cast<BYTE>(ui);
            break;
        case VT_I2:
            out.iVal = static_cast<SHORT>(si);
            break;
        case VT_UI2:
            out.uiVal = static_cast<USHORT>(ui);
            break;
        case VT_I4:
            out.lVal = static_cast<LONG>(si);
            break;
        case VT_INT:
            out.intVal = static_cast<INT>(si);
            break;
        case VT_UI4:
            out.ulVal = static_cast<ULONG>(ui);
            break;
        case VT_UINT:
            out.uintVal = static_cast<UINT>(ui);
            break;
        case VT_I8:
            out.llVal = si;
            break;
        case VT_UI8:
            out.ullVal = ui;
            break;
        default:
            return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// A by-value view of a by-reference variant; it owns nothing.
HRESULT dereference(const VARIANT& src, VARIANT& view) {
    // The view is a bitwise copy, so a string, array or interface in it still belongs to the
    // source. It must not be passed to VariantClear.
    if (!(src.vt & VT_BYREF)) {
        view = src;
        return S_OK;
    }
    if (src.byref == nullptr) return E_INVALIDARG;
    VARTYPE base = src.vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
        view = *static_cast<const VARIANT*>(src.byref);
        // One level is followed; a by-reference VARIANT inside another is refused.
        if (view.vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    VariantInit(&view);
    if (base & VT_ARRAY) {
        view.vt = base;
        view.parray = *static_cast<SAFEARRAY**>(src.byref);
        return S_OK;
    }
    std::size_t size = 0;
    switch (base) {
        case VT_I1:
        case VT_UI1:
            size = 1;
            break;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            size = 2;
            break;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            size = 4;
            break;
        // Takes in the 8-byte numbers and also the BSTR and interface pointers.
        default:
            size = 8;
            break;
    }
    view.vt = base;
    // The union's members share one address, so copying size bytes to llVal sets the member that
    // base selects.
    __builtin_memcpy(&view.llVal, src.byref, size);
    return S_OK;
}

HRESULT coerce(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT& out) {
    // Equal types still need a deep copy, since src is only a view. This is also the only route by
    // which out can receive an array or a VT_ERROR value.
    if (src.vt == vt) return VariantCopy(&out, &src);
    // out arrives as VT_EMPTY from VariantInit, so there is nothing to write.
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_NULL) {
        if (src.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    if (src.vt == VT_NULL || src.vt == VT_ERROR || vt == VT_ERROR || (src.vt & VT_ARRAY) || (vt & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    switch (vt) {
        case VT_BSTR:
            return toBstr(src, flags, out);
        case VT_BOOL:
            return toBool(src, out);
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return toInterface(src, vt, out);
        default:
            return toScalar(src, vt, out);
    }
}

bool isValidTarget(VARTYPE vt) {
    if (vt & VT_BYREF) return false;
    if (vt & VT_ARRAY) return qd::isValidVariantType(vt);
    // isScalarVartype leaves out VT_VARIANT, so it is no target on its own, though an array of it
    // is.
    return qd::isScalarVartype(vt);
}

}  // namespace

QD_API HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
    if (dst == nullptr || src == nullptr) return E_INVALIDARG;
    if (!qd::isValidVariantType(src->vt) || !isValidTarget(vt)) return DISP_E_BADVARTYPE;
    // vt carries no VT_BYREF at this point, so equal types mean that the value is already held by
    // value and can stay in place.
    if (dst == src && src->vt == vt) return S_OK;
    VARIANT view;
    HRESULT hr = dereference(*src, view);
    if (FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    // result is complete and owns its contents before dst is cleared. That order lets dst be src,
    // whose contents view still borrows, and leaves dst unchanged when the conversion fails.
    hr = coerce(view, flags, vt, result);
    if (FAILED(hr)) return hr;
    hr = VariantClear(dst);
    if (FAILED(hr)) {
        // dst can refuse to be cleared, as with a locked array; the converted value is then
        // released here, since no one else holds it.
        VariantClear(&result);
        return hr;
    }
    *dst = result;
    return S_OK;
}
