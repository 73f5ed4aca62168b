#pragma once
// The XDR data types (dt:type) that schemas give attributes and text-only
// elements: the check of a value's text and its typed value.
//
// Typed values: boolean VT_BOOL; i1, i2, i4/int, i8 VT_I1..VT_I8; ui1..ui8
// VT_UI1..VT_UI8; r4 VT_R4; r8 and float VT_R8; fixed.14.4 VT_CY; date,
// dateTime, dateTime.tz, time, time.tz VT_DATE; char VT_UI2; everything else
// (string, number, bin.hex, bin.base64, uuid, uri, id, idref, nmtoken,
// enumeration ...) the text as VT_BSTR. "number" keeps its text because it has
// no limit of digits.
#include "platform/com/Variant.h"

#include <string>
#include <string_view>
#include <vector>

enum class XdrValueCheck { Valid, Invalid, Overflow };

struct XdrDataType {
    std::wstring_view name;
    VARTYPE variantType;
    XdrValueCheck (*check)(std::wstring_view text);
};

// Null for a name that is not an XDR data type.
const XdrDataType* FindXdrDataType(std::wstring_view name);

// The part of a text that is the value: all but leading and trailing white
// space, except for "string", whose value is the whole text. Checking and
// typing both read values so.
std::wstring_view XdrValueText(const XdrDataType& type, std::wstring_view text);

// Checks a value; an enumeration's allowed values are given separately.
XdrValueCheck CheckXdrValue(const XdrDataType& type, std::wstring_view text,
                            const std::vector<std::wstring>& enumeration = {});

// The typed value of a text; raises ComError(DISP_E_OVERFLOW) for a number out
// of the type's range and ComError(DISP_E_TYPEMISMATCH) for any other misfit.
Variant XdrTypedValue(const XdrDataType& type, std::wstring_view text);
