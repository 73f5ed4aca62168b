/*
 * Reads and writes numbers of fixed width in the data set's buffer, with one class for each
 * storage type. The classes add no fields, so a getter fetches the number afresh on each call.
 * Within a class the other typed setters hand over to one final setter, which compares with the
 * stored value, writes and then calls NotifyChanged. SetRawData takes a separate path through
 * CopyRawData. The trailing std::uint16_t parameter is unnamed throughout and has no influence on
 * the result.
 */
#include "DeviceModel/NumericValueWrappers.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "DeviceModel/BinaryBuffer.h"
#include "DeviceModel/ModelTexts.h"
#include "ui/Conversions.h"

namespace {
// Equal to 2^24 - 1, or 16777215, the most that three unsigned bytes can hold.
constexpr std::uint32_t kUInt24Max = 0xFFFFFF;
// Lower end of three-byte two's complement, -8388608; it reaches one step further from zero than
// the upper end, 8388607.
constexpr std::int32_t kInt24Min = -0x800000;
constexpr std::int32_t kInt24Max = 0x7FFFFF;

// The UTF-8 form of the text is used because std::range_error takes a narrow string.
[[noreturn]] void ThrowOutOfRange() {
    throw std::range_error(ModelTextUtf8(L"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE"));
}
} // namespace

// ---- CUInt8ValueWrapper

CUInt8ValueWrapper::CUInt8ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId)
    : CValueWrapper(dataSet, parameterId, EUInt8) {
    // The count must match GetSize() and the width of the buffer accesses below, else the value
    // would reach into bytes it has not reserved.
    ReserveBytes(1);
}

// The pointer comes without a length, and neither the range test nor the comparison of the typed
// setters is made here.
void CUInt8ValueWrapper::SetRawData(const BYTE* bytes, std::uint16_t) {
    CopyRawData(bytes);
}
std::wstring CUInt8ValueWrapper::GetString(std::uint16_t) {
    // The cast selects the overload for 32-bit integers instead of passing on a character-sized
    // type.
    return CConversions::to_string(static_cast<std::int32_t>(GetUInt8()));
}
std::int32_t CUInt8ValueWrapper::GetInt32(std::uint16_t) {
    return GetUInt8();
}
std::uint32_t CUInt8ValueWrapper::GetUInt32(std::uint16_t) {
    return GetUInt8();
}
std::uint16_t CUInt8ValueWrapper::GetUInt16(std::uint16_t) {
    return GetUInt8();
}
std::uint8_t CUInt8ValueWrapper::GetUInt8(std::uint16_t) {
    return ReadByte();
}
double CUInt8ValueWrapper::GetDouble(std::uint16_t) {
    return GetUInt8();
}

void CUInt8ValueWrapper::SetInt8(std::int8_t value, std::uint16_t) {
    // A negative number leaves the stored byte as it is, with no exception and no notification.
    // Without the test the cast would turn -1 into 255.
    if (value >= 0) {
        SetUInt8(static_cast<std::uint8_t>(value));
    }
}

void CUInt8ValueWrapper::SetUInt32(std::uint32_t value, std::uint16_t) {
    // Tested before the cast, which would otherwise turn 256 into 0.
    if (value > 0xFF) {
        ThrowOutOfRange();
    }
    SetUInt8(static_cast<std::uint8_t>(value));
}

void CUInt8ValueWrapper::SetUInt8(std::uint8_t value, std::uint16_t) {
    // An equal value ends here, so NotifyChanged follows only when the stored byte differs from
    // the new one.
    if (GetUInt8() == value) {
        return;
    }
    WriteByte(value);
    NotifyChanged();
}

// ---- CUInt16ValueWrapper

CUInt16ValueWrapper::CUInt16ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId)
    : CValueWrapper(dataSet, parameterId, EUInt16) {
    ReserveBytes(2);
}

void CUInt16ValueWrapper::SetRawData(const BYTE* bytes, std::uint16_t) {
    CopyRawData(bytes);
}
std::wstring CUInt16ValueWrapper::GetString(std::uint16_t) {
    return CConversions::to_string(static_cast<std::uint32_t>(GetUInt16()));
}

std::uint16_t CUInt16ValueWrapper::GetUInt16(std::uint16_t) {
    // The buffer delivers a signed number and the cast restores the unsigned one: the bits 0x9C40
    // are read as -25536 and returned as 40000.
    return static_cast<std::uint16_t>(CurrentBuffer().ReadInt16(Offset()));
}

std::uint32_t CUInt16ValueWrapper::GetUInt32(std::uint16_t) {
    return GetUInt16();
}
double CUInt16ValueWrapper::GetDouble(std::uint16_t) {
    return GetUInt16();
}

void CUInt16ValueWrapper::SetInt8(std::int8_t value, std::uint16_t) {
    // Negative input is dropped before the cast, which would make 65535 out of -1.
    if (value >= 0) {
        SetUInt16(static_cast<std::uint16_t>(value));
    }
}

void CUInt16ValueWrapper::SetUInt16(std::uint16_t value, std::uint16_t) {
    if (GetUInt16() == value) {
        return;
    }
    // The cast keeps the bit pattern, so the -25536 written for 40000 is turned back into 40000 by
    // GetUInt16.
    CurrentBuffer().WriteInt16(static_cast<std::int16_t>(value), Offset());
    NotifyChanged();
}

void CUInt16ValueWrapper::SetUInt8(std::uint8_t value, std::uint16_t) {
    SetUInt16(value);
}

// ---- CUInt24ValueWrapper

CUInt24ValueWrapper::CUInt24ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId)
    : CValueWrapper(dataSet, parameterId, EUInt24) {
    ReserveBytes(3);
}

void CUInt24ValueWrapper::SetRawData(const BYTE* bytes, std::uint16_t) {
    CopyRawData(bytes);
}
std::wstring CUInt24ValueWrapper::GetString(std::uint16_t) {
    return CConversions::to_string(GetUInt32());
}
std::uint32_t CUInt24ValueWrapper::GetUInt32(std::uint16_t) {
    // ReadUInt24 is the unsigned read, so the cast used by the two-byte and four-byte classes is
    // not needed.
    return CurrentBuffer().ReadUInt24(Offset());
}
double CUInt24ValueWrapper::GetDouble(std::uint16_t) {
    return GetUInt32();
}

void CUInt24ValueWrapper::SetInt8(std::int8_t value, std::uint16_t) {
    if (value >= 0) {
        SetUInt32(static_cast<std::uint32_t>(value));
    }
}

// Sixteen and eight bits always fit into three bytes, so the range test in SetUInt32 cannot fail
// for this setter or the next.
void CUInt24ValueWrapper::SetUInt16(std::uint16_t value, std::uint16_t) {
    SetUInt32(value);
}
void CUInt24ValueWrapper::SetUInt8(std::uint8_t value, std::uint16_t) {
    SetUInt32(value);
}

void CUInt24ValueWrapper::SetUInt32(std::uint32_t value, std::uint16_t) {
    // The test precedes the comparison and the write, so a refused number such as 16777216, which
    // needs a fourth byte, leaves the stored value alone.
    if (value > kUInt24Max) {
        ThrowOutOfRange();
    }
    if (GetUInt32() == value) {
        return;
    }
    CurrentBuffer().WriteUInt24(value, Offset());
    NotifyChanged();
}

// ---- CUInt32ValueWrapper

CUInt32ValueWrapper::CUInt32ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId)
    : CValueWrapper(dataSet, parameterId, EUInt32) {
    ReserveBytes(4);
}

void CUInt32ValueWrapper::SetRawData(const BYTE* bytes, std::uint16_t) {
    CopyRawData(bytes);
}
std::wstring CUInt32ValueWrapper::GetString(std::uint16_t) {
    return CConversions::to_string(GetUInt32());
}

std::uint32_t CUInt32ValueWrapper::GetUInt32(std::uint16_t) {
    // A signed read with the same bits: 0xFFFFFFFF arrives as -1 and leaves as 4294967295.
    return static_cast<std::uint32_t>(CurrentBuffer().ReadInt32(Offset()));
}

double CUInt32ValueWrapper::GetDouble(std::uint16_t) {
    // Exact for the whole range, as a double has 53 significant bits.
    return GetUInt32();
}

// No range test is needed, because argument and storage are both 32 bits wide.
void CUInt32ValueWrapper::SetUInt32(std::uint32_t value, std::uint16_t) {
    if (GetUInt32() == value) {
        return;
    }
    CurrentBuffer().WriteInt32(static_cast<std::int32_t>(value), Offset());
    NotifyChanged();
}

void CUInt32ValueWrapper::SetUInt16(std::uint16_t value, std::uint16_t) {
    SetUInt32(value);
}
void CUInt32ValueWrapper::SetUInt8(std::uint8_t value, std::uint16_t) {
    SetUInt32(value);
}

void CUInt32ValueWrapper::SetInt8(std::int8_t value, std::uint16_t) {
    // Without this test the cast would turn -1 into 4294967295.
    if (value >= 0) {
        SetUInt32(static_cast<std::uint32_t>(value));
    }
}

// ---- CInt8ValueWrapper

CInt8ValueWrapper::CInt8ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId)
    : CValueWrapper(dataSet, parameterId, EInt8) {
    ReserveBytes(1);
}

std::wstring CInt8ValueWrapper::GetString(std::uint16_t) {
    return CConversions::to_string(static_cast<std::int32_t>(GetInt8()));
}
std::int16_t CInt8ValueWrapper::GetInt16(std::uint16_t) {
    return GetInt8();
}
std::int32_t CInt8ValueWrapper::GetInt32(std::uint16_t) {
    return GetInt8();
}
std::int8_t CInt8ValueWrapper::GetInt8(std::uint16_t) {
    // Reinterprets the raw byte as two's complement: 0xFF gives -1 and 0x80 gives -128.
    return static_cast<std::int8_t>(ReadByte());
}
double CInt8ValueWrapper::GetDouble(std::uint16_t) {
    return GetInt8();
}

void CInt8ValueWrapper::SetInt32(std::int32_t value, std::uint16_t) {
    // A value the byte cannot hold is dropped, whichever side it lies on.
    if (value < -128 || value > 127) {
        // The caller gets no sign of this, whereas CInt24ValueWrapper throws: after SetInt32(200)
        // the old value is still in place.
        return;
    }
    SetInt8(static_cast<std::int8_t>(value));
}

void CInt8ValueWrapper::SetInt8(std::int8_t value, std::uint16_t) {
    if (GetInt8() == value) {
        return;
    }
    // The byte keeps the bits of the signed number, so -1 is written as 0xFF and GetInt8 returns
    // -1 again.
    WriteByte(static_cast<BYTE>(value));
    NotifyChanged();
}

// ---- CInt16ValueWrapper

CInt16ValueWrapper::CInt16ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId)
    : CValueWrapper(dataSet, parameterId, EInt16) {
    ReserveBytes(2);
}

std::wstring CInt16ValueWrapper::GetString(std::uint16_t) {
    return CConversions::to_string(static_cast<std::int32_t>(GetInt16()));
}
std::int16_t CInt16ValueWrapper::GetInt16(std::uint16_t) {
    return CurrentBuffer().ReadInt16(Offset());
}
std::int32_t CInt16ValueWrapper::GetInt32(std::uint16_t) {
    return GetInt16();
}
double CInt16ValueWrapper::GetDouble(std::uint16_t) {
    return GetInt16();
}

void CInt16ValueWrapper::SetInt16(std::int16_t value, std::uint16_t) {
    if (GetInt16() == value) {
        return;
    }
    CurrentBuffer().WriteInt16(value, Offset());
    NotifyChanged();
}

void CInt16ValueWrapper::SetInt8(std::int8_t value, std::uint16_t) {
    SetInt16(value);
}
// The values 0 to 255 lie inside the signed sixteen-bit range, so 200 stays 200.
void CInt16ValueWrapper::SetUInt8(std::uint8_t value, std::uint16_t) {
    SetInt16(value);
}

// ---- CInt24ValueWrapper

CInt24ValueWrapper::CInt24ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId)
    : CValueWrapper(dataSet, parameterId, EInt24) {
    ReserveBytes(3);
}

void CInt24ValueWrapper::SetRawData(const BYTE* bytes, std::uint16_t) {
    CopyRawData(bytes);
}
std::wstring CInt24ValueWrapper::GetString(std::uint16_t) {
    return CConversions::to_string(GetInt32());
}
std::int32_t CInt24ValueWrapper::GetInt32(std::uint16_t) {
    return CurrentBuffer().ReadInt24(Offset());
}
double CInt24ValueWrapper::GetDouble(std::uint16_t) {
    return GetInt32();
}

void CInt24ValueWrapper::SetInt32(std::int32_t value, std::uint16_t) {
    // Both ends are tested before the stored value is touched: -8388608 passes and -8388609
    // throws.
    if (value < kInt24Min || value > kInt24Max) {
        throw std::range_error("Int32 used for Int24Parameters is bigger than INT24_MAX");
    }
    if (GetInt32() == value) {
        return;
    }
    CurrentBuffer().WriteInt24(value, Offset());
    NotifyChanged();
}

// Sixteen-bit and eight-bit numbers lie well inside the three-byte range, so these two setters
// never cause the range exception.
void CInt24ValueWrapper::SetInt16(std::int16_t value, std::uint16_t) {
    SetInt32(value);
}
void CInt24ValueWrapper::SetInt8(std::int8_t value, std::uint16_t) {
    SetInt32(value);
}

// ---- CInt32ValueWrapper

CInt32ValueWrapper::CInt32ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId)
    : CValueWrapper(dataSet, parameterId, EInt32) {
    ReserveBytes(4);
}

std::wstring CInt32ValueWrapper::GetString(std::uint16_t) {
    return CConversions::to_string(GetInt32());
}
std::int32_t CInt32ValueWrapper::GetInt32(std::uint16_t) {
    return CurrentBuffer().ReadInt32(Offset());
}
double CInt32ValueWrapper::GetDouble(std::uint16_t) {
    return GetInt32();
}

void CInt32ValueWrapper::SetInt32(std::int32_t value, std::uint16_t) {
    // Only the comparison stands before the write; each std::int32_t fits the four bytes.
    if (GetInt32() == value) {
        return;
    }
    CurrentBuffer().WriteInt32(value, Offset());
    NotifyChanged();
}

void CInt32ValueWrapper::SetInt16(std::int16_t value, std::uint16_t) {
    SetInt32(value);
}
void CInt32ValueWrapper::SetInt8(std::int8_t value, std::uint16_t) {
    SetInt32(value);
}
// The conversion to std::int32_t keeps the number: 65535 stays 65535 and does not become -1.
void CInt32ValueWrapper::SetUInt16(std::uint16_t value, std::uint16_t) {
    SetInt32(value);
}
void CInt32ValueWrapper::SetUInt8(std::uint8_t value, std::uint16_t) {
    SetInt32(value);
}

// ---- CFloatValueWrapper

CFloatValueWrapper::CFloatValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId)
    : CValueWrapper(dataSet, parameterId, EFloat) {
    ReserveBytes(4);
}

std::wstring CFloatValueWrapper::GetString(std::uint16_t) {
    // The float is widened before formatting, so the text is made from the double nearest to
    // nothing but the float itself: 0.1f enters as about 0.10000000149.
    return CConversions::to_string(static_cast<double>(GetFloat()));
}
float CFloatValueWrapper::GetFloat(std::uint16_t) {
    return CurrentBuffer().ReadFloat(Offset());
}
double CFloatValueWrapper::GetDouble(std::uint16_t) {
    return GetFloat();
}

void CFloatValueWrapper::SetFloat(float value, std::uint16_t) {
    // Compared as numbers, so a NaN is always written.
    if (GetFloat() == value) {
        // Also reached when -0.0 is set over a stored 0.0, since the two compare equal; the stored
        // sign then stays.
        return;
    }
    // The bits go out through the integer call, 1.0f as 0x3F800000. ReadFloat has to take the same
    // four bytes in the same order, so the two calls belong together.
    CurrentBuffer().WriteInt32(std::bit_cast<std::int32_t>(value), Offset());
    NotifyChanged();
}

// A float has 24 significant bits, so sixteen-bit and eight-bit integers convert exactly.
void CFloatValueWrapper::SetInt16(std::int16_t value, std::uint16_t) {
    SetFloat(static_cast<float>(value));
}
void CFloatValueWrapper::SetInt8(std::int8_t value, std::uint16_t) {
    SetFloat(static_cast<float>(value));
}
void CFloatValueWrapper::SetUInt8(std::uint8_t value, std::uint16_t) {
    SetFloat(static_cast<float>(value));
}

// ---- CDoubleValueWrapper

CDoubleValueWrapper::CDoubleValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId)
    : CValueWrapper(dataSet, parameterId, EDouble) {
    ReserveBytes(8);
}

std::wstring CDoubleValueWrapper::GetString(std::uint16_t) {
    return CConversions::to_string(GetDouble());
}
double CDoubleValueWrapper::GetDouble(std::uint16_t) {
    return CurrentBuffer().ReadDouble(Offset());
}

void CDoubleValueWrapper::SetDouble(double value, std::uint16_t) {
    // Compared as numbers, as in the float wrapper: a NaN equals nothing and is written and
    // notified each time, while -0.0 over a stored 0.0 is skipped.
    if (GetDouble() == value) {
        return;
    }
    CurrentBuffer().WriteDouble(value, Offset());
    NotifyChanged();
}

// Widening is exact but adds no precision, so 0.1f does not compare equal to a stored 0.1.
void CDoubleValueWrapper::SetFloat(float value, std::uint16_t) {
    SetDouble(value);
}
void CDoubleValueWrapper::SetInt16(std::int16_t value, std::uint16_t) {
    SetDouble(value);
}
void CDoubleValueWrapper::SetInt8(std::int8_t value, std::uint16_t) {
    SetDouble(value);
}
void CDoubleValueWrapper::SetUInt8(std::uint8_t value, std::uint16_t) {
    SetDouble(value);
}
