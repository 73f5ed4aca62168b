#pragma once
// Width-driven access to the unsigned value of an enumeration or bit
// enumeration: the wrapper's byte size (1, 2, 3 or 4) decides the getter, the
// setter and how strictly a decimal text is parsed.
#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <stdexcept>
#include <string>

#include "DeviceModel/parameters/TerminatedText.h"
#include "DeviceModel/parameters/ValueWrapper.h"
#include "ui/text/Conversions.h"

namespace UnsignedValue {

inline std::uint32_t Read(CValueWrapper& wrapper) {
    switch (wrapper.GetSize()) {
    case 1:
        return wrapper.GetUInt8();
    case 2:
        return wrapper.GetUInt16();
    default:
        return wrapper.GetUInt32();
    }
}

// The 3-byte wrapper refuses values above 16777215 with std::range_error.
inline void Store(CValueWrapper& wrapper, std::uint32_t value) {
    switch (wrapper.GetSize()) {
    case 1:
        wrapper.SetUInt8(static_cast<std::uint8_t>(value));
        break;
    case 2:
        wrapper.SetUInt16(static_cast<std::uint16_t>(value));
        break;
    default:
        wrapper.SetUInt32(value);
        break;
    }
}

// Strict unsigned decimal of the width: 1 byte up to 255, 2 bytes up to
// 65535, wider up to 32 bits. Throws the conversion helpers' errors, and
// std::invalid_argument for a minus sign after leading blanks (the C rule
// would take " -1" for the largest value) or text after a U+0000.
inline std::uint32_t Parse(const std::wstring& text, std::uint32_t byteSize) {
    // The blanks the parser skips.
    const auto first =
        std::find_if(text.begin(), text.end(), [](wchar_t character) { return !std::iswspace(character); });
    if ((first != text.end() && *first == L'-') || HasTextAfterTerminator(text)) {
        throw std::invalid_argument("Not an unsigned number");
    }
    switch (byteSize) {
    case 1:
        return CConversions::to_uchar(text.c_str(), 10);
    case 2:
        return CConversions::to_ushort(text.c_str(), 10);
    default:
        return CConversions::to_ulong(text.c_str(), 10);
    }
}

} // namespace UnsignedValue
