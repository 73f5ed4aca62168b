/*
 * Fixes for each storage type which conversions its wrapper performs itself and how many bytes it
 * reports. A call that a class does not override lands in CValueWrapper's version, so the set of
 * overrides is what a caller has to check before choosing a getter or setter. GetSize returns the
 * count that the constructor reserves, and the enumeration parameters pass it on to text parsing.
 */
#pragma once
// The value wrappers of the integer and floating-point storage types. The
// enumerations and bit enumerations use the unsigned wrappers of their width.
// Each constructor appends the value's zero bytes to the data set's
// committed buffer. Typed setters first drop or refuse what the class does
// not take, then write only when the stored value differs, and then notify.
// Thread: that of the data set's user. Owner: the parameter.
#include "DeviceModel/ValueWrapper.h"

// SetUInt32 is overridden with a range test, so a caller holding the number in 32 bits can pass it
// on without narrowing it first.
class CUInt8ValueWrapper : public CValueWrapper {
public:
    CUInt8ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId);
    // Takes the value as stored bytes, not as a number, so the caller must deliver them in the
    // buffer's byte order.
    void SetRawData(const BYTE* bytes, std::uint16_t index = kWholeValue) override;
    std::wstring GetString(std::uint16_t index = kWholeValue) override;
    // The result lies in 0 to 255 and is never negative, as the byte is unsigned.
    std::int32_t GetInt32(std::uint16_t index = kWholeValue) override;
    std::uint32_t GetUInt32(std::uint16_t index = kWholeValue) override;
    std::uint16_t GetUInt16(std::uint16_t index = kWholeValue) override;
    std::uint8_t GetUInt8(std::uint16_t index = kWholeValue) override;
    double GetDouble(std::uint16_t index = kWholeValue) override;
    // Negative values are ignored.
    void SetInt8(std::int8_t value, std::uint16_t index = kWholeValue) override;
    // Values above 255 throw std::range_error.
    void SetUInt32(std::uint32_t value, std::uint16_t index = kWholeValue) override;
    // The final setter of this class: SetInt8 and SetUInt32 both end here once their tests have
    // passed.
    void SetUInt8(std::uint8_t value, std::uint16_t index = kWholeValue) override;
    // Must stay equal to the count given to ReserveBytes in the constructor.
    std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return 1; }
};

// SetUInt32 is not overridden, although GetUInt32 is. A number held in 32 bits has to be narrowed
// by the caller to reach SetUInt16, and the range test is then the caller's task.
class CUInt16ValueWrapper : public CValueWrapper {
public:
    CUInt16ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId);
    void SetRawData(const BYTE* bytes, std::uint16_t index = kWholeValue) override;
    std::wstring GetString(std::uint16_t index = kWholeValue) override;
    std::uint16_t GetUInt16(std::uint16_t index = kWholeValue) override;
    std::uint32_t GetUInt32(std::uint16_t index = kWholeValue) override;
    double GetDouble(std::uint16_t index = kWholeValue) override;
    // Negative values are ignored.
    void SetInt8(std::int8_t value, std::uint16_t index = kWholeValue) override;
    // Takes the full range 0 to 65535; nothing is refused or dropped.
    void SetUInt16(std::uint16_t value, std::uint16_t index = kWholeValue) override;
    void SetUInt8(std::uint8_t value, std::uint16_t index = kWholeValue) override;
    std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return 2; }
};

// Works with std::uint32_t, as C++ has no three-byte integer type. The range test in SetUInt32
// keeps the top byte of an accepted number at zero, so three stored bytes are enough.
class CUInt24ValueWrapper : public CValueWrapper {
public:
    CUInt24ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId);
    void SetRawData(const BYTE* bytes, std::uint16_t index = kWholeValue) override;
    std::wstring GetString(std::uint16_t index = kWholeValue) override;
    std::uint32_t GetUInt32(std::uint16_t index = kWholeValue) override;
    double GetDouble(std::uint16_t index = kWholeValue) override;
    // Negative values are ignored.
    void SetInt8(std::int8_t value, std::uint16_t index = kWholeValue) override;
    // Passes through SetUInt32 and so shares its comparison and notification.
    void SetUInt16(std::uint16_t value, std::uint16_t index = kWholeValue) override;
    void SetUInt8(std::uint8_t value, std::uint16_t index = kWholeValue) override;
    // Values above 16777215 throw std::range_error.
    void SetUInt32(std::uint32_t value, std::uint16_t index = kWholeValue) override;
    // Three and not sizeof(std::uint32_t), because the value occupies only three bytes in the
    // buffer.
    std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return 3; }
};

// The storage is as wide as the widest unsigned setter, so SetUInt32 accepts everything. Only
// negative input to SetInt8 is turned away.
class CUInt32ValueWrapper : public CValueWrapper {
public:
    CUInt32ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId);
    void SetRawData(const BYTE* bytes, std::uint16_t index = kWholeValue) override;
    std::wstring GetString(std::uint16_t index = kWholeValue) override;
    std::uint32_t GetUInt32(std::uint16_t index = kWholeValue) override;
    // Values above 2147483647 stay positive, since the conversion starts from the unsigned number.
    double GetDouble(std::uint16_t index = kWholeValue) override;
    void SetUInt32(std::uint32_t value, std::uint16_t index = kWholeValue) override;
    void SetUInt16(std::uint16_t value, std::uint16_t index = kWholeValue) override;
    void SetUInt8(std::uint8_t value, std::uint16_t index = kWholeValue) override;
    // Negative values are ignored.
    void SetInt8(std::int8_t value, std::uint16_t index = kWholeValue) override;
    std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return 4; }
};

// Signed getters up to 32 bits are overridden, but no unsigned getter or setter and no SetRawData.
class CInt8ValueWrapper : public CValueWrapper {
public:
    CInt8ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId);
    std::wstring GetString(std::uint16_t index = kWholeValue) override;
    std::int16_t GetInt16(std::uint16_t index = kWholeValue) override;
    std::int32_t GetInt32(std::uint16_t index = kWholeValue) override;
    std::int8_t GetInt8(std::uint16_t index = kWholeValue) override;
    double GetDouble(std::uint16_t index = kWholeValue) override;
    // Values outside -128..127 are ignored.
    void SetInt32(std::int32_t value, std::uint16_t index = kWholeValue) override;
    // The final setter; SetInt32 narrows its argument and ends here.
    void SetInt8(std::int8_t value, std::uint16_t index = kWholeValue) override;
    std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return 1; }
};

// Reads widen up to 32 bits, but the widest integer setter is SetInt16, so a std::int32_t must be
// narrowed by the caller first.
class CInt16ValueWrapper : public CValueWrapper {
public:
    CInt16ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId);
    std::wstring GetString(std::uint16_t index = kWholeValue) override;
    std::int16_t GetInt16(std::uint16_t index = kWholeValue) override;
    std::int32_t GetInt32(std::uint16_t index = kWholeValue) override;
    double GetDouble(std::uint16_t index = kWholeValue) override;
    void SetInt16(std::int16_t value, std::uint16_t index = kWholeValue) override;
    void SetInt8(std::int8_t value, std::uint16_t index = kWholeValue) override;
    // Present here and not in CInt8ValueWrapper: 200 fits two signed bytes but not one.
    void SetUInt8(std::uint8_t value, std::uint16_t index = kWholeValue) override;
    std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return 2; }
};

// Out-of-range input raises an exception here, while CInt8ValueWrapper drops it silently; code
// that handles both must be ready for either.
class CInt24ValueWrapper : public CValueWrapper {
public:
    CInt24ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId);
    // The only signed wrapper that overrides this method.
    void SetRawData(const BYTE* bytes, std::uint16_t index = kWholeValue) override;
    std::wstring GetString(std::uint16_t index = kWholeValue) override;
    std::int32_t GetInt32(std::uint16_t index = kWholeValue) override;
    double GetDouble(std::uint16_t index = kWholeValue) override;
    // Values outside -8388608..8388607 throw std::range_error.
    void SetInt32(std::int32_t value, std::uint16_t index = kWholeValue) override;
    void SetInt16(std::int16_t value, std::uint16_t index = kWholeValue) override;
    void SetInt8(std::int8_t value, std::uint16_t index = kWholeValue) override;
    std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return 3; }
};

// Takes the signed and unsigned types of 8 and 16 bits, since each of them fits. SetUInt32 is not
// overridden; numbers above 2147483647 would not fit.
class CInt32ValueWrapper : public CValueWrapper {
public:
    CInt32ValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId);
    std::wstring GetString(std::uint16_t index = kWholeValue) override;
    std::int32_t GetInt32(std::uint16_t index = kWholeValue) override;
    double GetDouble(std::uint16_t index = kWholeValue) override;
    void SetInt32(std::int32_t value, std::uint16_t index = kWholeValue) override;
    void SetInt16(std::int16_t value, std::uint16_t index = kWholeValue) override;
    void SetInt8(std::int8_t value, std::uint16_t index = kWholeValue) override;
    void SetUInt16(std::uint16_t value, std::uint16_t index = kWholeValue) override;
    void SetUInt8(std::uint8_t value, std::uint16_t index = kWholeValue) override;
    std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return 4; }
};

// Overrides integer setters up to 16 bits only. A float holds every integer exactly just up to
// 16777216, so a 32-bit one could be rounded.
class CFloatValueWrapper : public CValueWrapper {
public:
    CFloatValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId);
    std::wstring GetString(std::uint16_t index = kWholeValue) override;
    float GetFloat(std::uint16_t index = kWholeValue) override;
    double GetDouble(std::uint16_t index = kWholeValue) override;
    // Writes and notifies for each NaN, even when a NaN is already stored.
    void SetFloat(float value, std::uint16_t index = kWholeValue) override;
    void SetInt16(std::int16_t value, std::uint16_t index = kWholeValue) override;
    void SetInt8(std::int8_t value, std::uint16_t index = kWholeValue) override;
    void SetUInt8(std::uint8_t value, std::uint16_t index = kWholeValue) override;
    std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return 4; }
};

// SetFloat is overridden but GetFloat is not, so the number is read back through GetDouble or
// GetString.
class CDoubleValueWrapper : public CValueWrapper {
public:
    CDoubleValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId);
    std::wstring GetString(std::uint16_t index = kWholeValue) override;
    double GetDouble(std::uint16_t index = kWholeValue) override;
    void SetDouble(double value, std::uint16_t index = kWholeValue) override;
    // Ends in SetDouble, like the integer setters below, and is compared there as a double.
    void SetFloat(float value, std::uint16_t index = kWholeValue) override;
    void SetInt16(std::int16_t value, std::uint16_t index = kWholeValue) override;
    void SetInt8(std::int8_t value, std::uint16_t index = kWholeValue) override;
    void SetUInt8(std::uint8_t value, std::uint16_t index = kWholeValue) override;
    std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return 8; }
};
