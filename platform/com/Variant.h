#pragma once
// VARIANT and its owning wrapper. The VT_* codes are part of stored data and
// keep their well-known values.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

#include <type_traits>

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        BYTE bVal;
        CHAR cVal;
        SHORT iVal;
        USHORT uiVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what the variant owns and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
// Deep copy: a new BSTR, an added reference.
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);
// Flags of VariantChangeType.
// Objects are never asked for their value property (there is no type
// information); the flag is accepted so that callers can state it.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
// Booleans become "True"/"False" instead of the numeric "-1"/"0".
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;

// Converts between the scalar types, text and the two object types, with the
// original runtime's results in the C locale:
// - VT_EMPTY is 0 as a number, the empty text as text, false as a boolean.
//   VT_NULL converts only to VT_NULL and VT_EMPTY (DISP_E_TYPEMISMATCH).
//   Any value converts to VT_EMPTY and VT_NULL (the value is dropped).
// - Floating values and currency become integers rounded half to even; a value
//   outside the target's range is DISP_E_OVERFLOW, never a wrapped number.
// - Text to number: optional blanks around a decimal number with "." and an
//   optional exponent; anything else (the empty text included) is
//   DISP_E_TYPEMISMATCH. Text to boolean also takes "True"/"False" in any case.
// - Number to text: integers in decimal; VT_R4 with up to 7 and VT_R8 with up to
//   15 significant digits ("%.7G"/"%.15G"); VT_CY with up to four decimals;
//   VT_BOOL as "-1"/"0" unless VARIANT_ALPHABOOL asks for "True"/"False".
// - VT_BOOL true is -1 as a signed number and all bits set as an unsigned one;
//   any non-zero number is true.
// - VT_DATE is the day number counted from 1899-12-30 with the time as the
//   fraction; as a number it converts like a double. Its text form is ISO:
//   "YYYY-MM-DD" at midnight, "YYYY-MM-DD hh:mm:ss" otherwise; text accepts the
//   same with a blank or "T" before the time and optional seconds. Years run
//   from 100 to 9999 (outside: DISP_E_OVERFLOW).
// - VT_ERROR converts only to itself. VT_UNKNOWN and VT_DISPATCH convert to each
//   other by QueryInterface; to anything else DISP_E_TYPEMISMATCH.
// - Types outside this set give DISP_E_BADVARTYPE.
// On failure the destination is left as it was; source and destination may be
// the same variant.
HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT flags, VARTYPE type);

// Owning VARIANT.
class Variant : public VARIANT {
public:
    Variant() { VariantInit(this); }
    Variant(const Variant& other) : Variant() { VariantCopy(this, &other); }
    Variant(const VARIANT& other) : Variant() { VariantCopy(this, &other); }
    Variant(Variant&& other) noexcept : Variant() { Swap(other); }
    ~Variant() { VariantClear(this); }
    Variant& operator=(const Variant& other) {
        if (this != &other)
            VariantCopy(this, &other);
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept {
        Swap(other);
        return *this;
    }

    Variant(std::wstring_view text);
    // Null text gives the empty text.
    Variant(const wchar_t* text) : Variant(text ? std::wstring_view(text) : std::wstring_view()) {}
    // Narrow text would otherwise become a VT_BOOL through the pointer's truth value.
    Variant(const char* text) = delete;
    // Only a bool itself: any pointer (u8 or UTF-16 text, a byte buffer) would
    // otherwise become a VT_BOOL through its truth value.
    template <class Bool, std::enable_if_t<std::is_same_v<Bool, bool>, int> = 0>
    Variant(Bool value) : Variant() {
        SetTyped(VT_BOOL, boolVal, value ? VARIANT_TRUE : VARIANT_FALSE);
    }
    Variant(CHAR value) : Variant() { SetTyped(VT_I1, cVal, value); }
    Variant(BYTE value) : Variant() { SetTyped(VT_UI1, bVal, value); }
    Variant(SHORT value) : Variant() { SetTyped(VT_I2, iVal, value); }
    Variant(USHORT value) : Variant() { SetTyped(VT_UI2, uiVal, value); }
    Variant(LONG value) : Variant() { SetTyped(VT_I4, lVal, value); }
    Variant(ULONG value) : Variant() { SetTyped(VT_UI4, ulVal, value); }
    Variant(LONGLONG value) : Variant() { SetTyped(VT_I8, llVal, value); }
    Variant(ULONGLONG value) : Variant() { SetTyped(VT_UI8, ullVal, value); }
    Variant(FLOAT value) : Variant() { SetTyped(VT_R4, fltVal, value); }
    Variant(DOUBLE value) : Variant() { SetTyped(VT_R8, dblVal, value); }
    // Takes a new reference; null stays a null pointer of that type.
    Variant(IUnknown* value);
    Variant(IDispatch* value);

    void Clear() { VariantClear(this); }
    void Swap(Variant& other) noexcept {
        VARIANT tmp = *this;
        static_cast<VARIANT&>(*this) = other;
        static_cast<VARIANT&>(other) = tmp;
    }
    // Takes over a VARIANT the caller owns and leaves it VT_EMPTY.
    void Attach(VARIANT* source);
    // Moves the content into an out VARIANT the caller owns; leaves this VT_EMPTY.
    void Detach(VARIANT* destination);
    // Converts in place; the HRESULT of the conversion.
    HRESULT ChangeType(VARTYPE type, const VARIANT* source = nullptr);

private:
    template <class F, class V> void SetTyped(VARTYPE type, F& field, V value) {
        vt = type;
        field = value;
    }
};
