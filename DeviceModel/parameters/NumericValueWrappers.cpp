/*
 * Keeps one number of a fixed format in a binary buffer and moves it between its bytes and its C++
 * type. The template's Format fixes the width, the type code and what happens to values that do
 * not fit, so one body serves integers of one to four bytes, floats and doubles. Fits judges a
 * candidate integer, and Store compares it with what Read returns, writes only a difference and
 * sends the matching notification. Store itself checks no range, so a value has to be judged
 * before it gets there.
 */
#include "DeviceModel/parameters/NumericValueWrappers.h"

#include <bit>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "ui/text/Conversions.h"

namespace {
// Marked noreturn so that the case in Refuse that calls it needs neither break nor return.
[[noreturn]] void ThrowOutOfRange() {
    throw std::range_error(ModelTextUtf8(L"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE"));
}

// False for a value to be ignored; throws for one to be refused.
bool Refuse(ENumericOutOfRange handling) {
    switch (handling) {
    case ENumericOutOfRange::kIgnored:
        return false;
    case ENumericOutOfRange::kEngineeringError:
        ThrowOutOfRange();
    case ENumericOutOfRange::kInt24Error:
        throw std::range_error("Int32 used for Int24Parameters is bigger than INT24_MAX");
    }
    // Reached only by a value outside the enumerators, which is then ignored as well.
    return false;
}

// The range of the stored integer: its C++ type's, narrowed for three-byte storage.
template <class TValue, std::uint32_t Size> constexpr std::int64_t Minimum() {
    // A three-byte number is carried in a 32-bit type, whose own limits would be far too wide. The
    // 64-bit result lets signed and unsigned limits be compared with one candidate type.
    if constexpr (Size == 3 && std::is_signed_v<TValue>) {
        return -0x800000;
    }
    return std::int64_t{std::numeric_limits<TValue>::min()};
}
template <class TValue, std::uint32_t Size> constexpr std::int64_t Maximum() {
    if constexpr (Size == 3) {
        // 8388607 when signed and 16777215 when unsigned.
        return std::is_signed_v<TValue> ? 0x7FFFFF : 0xFFFFFF;
    }
    return std::int64_t{std::numeric_limits<TValue>::max()};
}
} // namespace

template <class TValue, SNumericFormat Format>
CNumericValueWrapper<TValue, Format>::CNumericValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId)
    : CValueWrapper(dataSet, parameterId, Format.typeCode) {
    // Reserves the stored width, not sizeof(TValue): three bytes for the 24-bit formats.
    ReserveBytes(Format.size);
}

template <class TValue, SNumericFormat Format>
void CNumericValueWrapper<TValue, Format>::SetRawData(const BYTE* bytes, std::uint16_t index) {
    // Formats with rawDataAnyIndex copy the bytes whatever the index; the others leave the index
    // to the base class.
    if constexpr (Format.rawDataAnyIndex) {
        CopyRawData(bytes);
    } else {
        CValueWrapper::SetRawData(bytes, index);
    }
}

template <class TValue, SNumericFormat Format>
std::wstring CNumericValueWrapper<TValue, Format>::GetString(std::uint16_t) {
    if constexpr (std::is_floating_point_v<TValue>) {
        return CConversions::to_string(static_cast<double>(Read()));
    } else if constexpr (std::is_signed_v<TValue>) {
        // Widening to 32 bits makes the narrow types print as numbers and not as characters.
        return CConversions::to_string(static_cast<std::int32_t>(Read()));
    } else {
        return CConversions::to_string(static_cast<std::uint32_t>(Read()));
    }
}

template <class TValue, SNumericFormat Format>
double CNumericValueWrapper<TValue, Format>::GetDouble(std::uint16_t) {
    // Exact for every format, since a double holds all 32-bit integers and all floats.
    return static_cast<double>(Read());
}

template <class TValue, SNumericFormat Format>
bool CNumericValueWrapper<TValue, Format>::Fits(std::int64_t value) {
    if constexpr (std::is_floating_point_v<TValue>) {
        return true;
    } else {
        // A negative value for an unsigned type is turned down without consulting the format's
        // policy, so it never throws. For an 8-bit unsigned format, -1 gives false here, while 256
        // goes on to Refuse, which may throw.
        if (std::is_unsigned_v<TValue> && value < 0) {
            return false;
        }
        if (value >= Minimum<TValue, Format.size>() && value <= Maximum<TValue, Format.size>()) {
            return true;
        }
        return Refuse(Format.outOfRange);
    }
}

template <class TValue, SNumericFormat Format>
void CNumericValueWrapper<TValue, Format>::Store(TValue value) {
    // Compared as numbers, so a NaN is always written.
    if (Read() == value) {
        // An equal value leaves the bytes alone but is still reported as stored. 0.0 equals -0.0,
        // so storing one over the other keeps the old sign bit.
        NotifyStored();
        return;
    }
    // Written before the notification, so that whoever reacts to it reads the new value.
    Write(value);
    NotifyChanged();
}

template <class TValue, SNumericFormat Format> TValue CNumericValueWrapper<TValue, Format>::Read() const {
    const CBinaryBuffer& buffer = CurrentBuffer();
    // The floating types are tested first because a float would otherwise match the last branch,
    // which reads four bytes as an integer.
    if constexpr (std::is_same_v<TValue, double>) {
        return buffer.ReadDouble(Offset());
    } else if constexpr (std::is_same_v<TValue, float>) {
        return buffer.ReadFloat(Offset());
    } else if constexpr (Format.size == 1) {
        return static_cast<TValue>(ReadByte());
    } else if constexpr (Format.size == 2) {
        // The cast restores unsigned values: the bits FFFF are read as -1 and become 65535.
        return static_cast<TValue>(buffer.ReadInt16(Offset()));
    } else if constexpr (Format.size == 3 && std::is_signed_v<TValue>) {
        // Signed and unsigned need separate reads, as a cast between 32-bit types cannot extend
        // the sign of three bytes: FFFFFF is -1 in one and 16777215 in the other.
        return buffer.ReadInt24(Offset());
    } else if constexpr (Format.size == 3) {
        return buffer.ReadUInt24(Offset());
    } else {
        return static_cast<TValue>(buffer.ReadInt32(Offset()));
    }
}

template <class TValue, SNumericFormat Format>
void CNumericValueWrapper<TValue, Format>::Write(TValue value) {
    // The branches mirror those of Read and must change together with them, or a value would not
    // read back as it was stored.
    CBinaryBuffer& buffer = CurrentBuffer();
    if constexpr (std::is_same_v<TValue, double>) {
        buffer.WriteDouble(value, Offset());
    } else if constexpr (std::is_same_v<TValue, float>) {
        // Copies the float's bits unchanged into an integer of the same size; a numeric cast would
        // drop the fraction.
        buffer.WriteInt32(std::bit_cast<std::int32_t>(value), Offset());
    } else if constexpr (Format.size == 1) {
        WriteByte(static_cast<BYTE>(value));
    } else if constexpr (Format.size == 2) {
        buffer.WriteInt16(static_cast<std::int16_t>(value), Offset());
    } else if constexpr (Format.size == 3 && std::is_signed_v<TValue>) {
        buffer.WriteInt24(value, Offset());
    } else if constexpr (Format.size == 3) {
        buffer.WriteUInt24(value, Offset());
    } else {
        buffer.WriteInt32(static_cast<std::int32_t>(value), Offset());
    }
}

// The 24-bit and 32-bit formats share a C++ type and differ only in Format, so each pair is a
// class of its own.
template class CNumericValueWrapper<std::uint8_t, kUInt8Format>;
template class CNumericValueWrapper<std::uint16_t, kUInt16Format>;
template class CNumericValueWrapper<std::uint32_t, kUInt24Format>;
template class CNumericValueWrapper<std::uint32_t, kUInt32Format>;
template class CNumericValueWrapper<std::int8_t, kInt8Format>;
template class CNumericValueWrapper<std::int16_t, kInt16Format>;
template class CNumericValueWrapper<std::int32_t, kInt24Format>;
template class CNumericValueWrapper<std::int32_t, kInt32Format>;
template class CNumericValueWrapper<float, kFloatFormat>;
template class CNumericValueWrapper<double, kDoubleFormat>;
