#pragma once
// The value wrappers of the integer and floating-point storage types: one
// class template over the stored C++ type and a format that lists what the
// class takes. The enumerations and bit enumerations use the unsigned
// wrappers of their width. Each constructor appends the value's zero bytes to
// the data set's committed buffer. Typed setters first drop or refuse what the
// class does not take, then write only when the stored value differs, and
// then notify.
// Thread: that of the data set's user. Owner: the parameter.
#include <cstdint>
#include <string>
#include <type_traits>

#include "DeviceModel/parameters/ValueWrapper.h"

// The typed getters and setters a wrapper offers beyond GetDouble and
// GetString; the others throw as CValueWrapper's do.
enum ENumericAccess : std::uint32_t {
    kAsInt8 = 1U << 0,
    kAsInt16 = 1U << 1,
    kAsInt32 = 1U << 2,
    kAsUInt8 = 1U << 3,
    kAsUInt16 = 1U << 4,
    kAsUInt32 = 1U << 5,
    kAsFloat = 1U << 6,
    kAsDouble = 1U << 7,
};

// The access bit of each typed getter's and setter's value type.
template <class T> inline constexpr std::uint32_t kNumericAccessOf = 0;
template <> inline constexpr std::uint32_t kNumericAccessOf<std::int8_t> = kAsInt8;
template <> inline constexpr std::uint32_t kNumericAccessOf<std::int16_t> = kAsInt16;
template <> inline constexpr std::uint32_t kNumericAccessOf<std::int32_t> = kAsInt32;
template <> inline constexpr std::uint32_t kNumericAccessOf<std::uint8_t> = kAsUInt8;
template <> inline constexpr std::uint32_t kNumericAccessOf<std::uint16_t> = kAsUInt16;
template <> inline constexpr std::uint32_t kNumericAccessOf<std::uint32_t> = kAsUInt32;
template <> inline constexpr std::uint32_t kNumericAccessOf<float> = kAsFloat;
template <> inline constexpr std::uint32_t kNumericAccessOf<double> = kAsDouble;

// What a setter does with an integer the type cannot hold. A negative value
// for an unsigned type is always ignored.
enum class ENumericOutOfRange { kIgnored, kEngineeringError, kInt24Error };

struct SNumericFormat {
    EValueType typeCode;
    std::uint32_t size;
    // SetRawData copies whatever the index; otherwise only kWholeValue is taken.
    bool rawDataAnyIndex;
    ENumericOutOfRange outOfRange;
    std::uint32_t getters;
    std::uint32_t setters;
};

// The out-of-line members are defined and instantiated for the formats below
// in the source file.
template <class TValue, SNumericFormat Format> class CNumericValueWrapper : public CValueWrapper {
public:
    using Value = TValue;
    static constexpr EValueType kTypeCode = Format.typeCode;

    CNumericValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId);
    std::unique_ptr<CValueWrapper> CloneFor(IVirtualMemory* dataSet) const override {
        return CopyFor(*this, dataSet);
    }

    void SetRawData(const BYTE* bytes, std::uint16_t index = kWholeValue) override;
    std::wstring GetString(std::uint16_t index = kWholeValue) override;
    std::int8_t GetInt8(std::uint16_t = kWholeValue) override { return Get<std::int8_t>(); }
    std::int16_t GetInt16(std::uint16_t = kWholeValue) override { return Get<std::int16_t>(); }
    std::int32_t GetInt32(std::uint16_t = kWholeValue) override { return Get<std::int32_t>(); }
    std::uint8_t GetUInt8(std::uint16_t = kWholeValue) override { return Get<std::uint8_t>(); }
    std::uint16_t GetUInt16(std::uint16_t = kWholeValue) override { return Get<std::uint16_t>(); }
    std::uint32_t GetUInt32(std::uint16_t = kWholeValue) override { return Get<std::uint32_t>(); }
    float GetFloat(std::uint16_t = kWholeValue) override { return Get<float>(); }
    double GetDouble(std::uint16_t index = kWholeValue) override;
    void SetInt8(std::int8_t value, std::uint16_t = kWholeValue) override { Set(value); }
    void SetInt16(std::int16_t value, std::uint16_t = kWholeValue) override { Set(value); }
    void SetInt32(std::int32_t value, std::uint16_t = kWholeValue) override { Set(value); }
    void SetUInt8(std::uint8_t value, std::uint16_t = kWholeValue) override { Set(value); }
    void SetUInt16(std::uint16_t value, std::uint16_t = kWholeValue) override { Set(value); }
    void SetUInt32(std::uint32_t value, std::uint16_t = kWholeValue) override { Set(value); }
    void SetFloat(float value, std::uint16_t = kWholeValue) override { Set(value); }
    void SetDouble(double value, std::uint16_t = kWholeValue) override { Set(value); }
    std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return Format.size; }

private:
    template <class TOut> TOut Get() const {
        if constexpr ((Format.getters & kNumericAccessOf<TOut>) == 0) {
            ThrowUnsupported();
        } else {
            return static_cast<TOut>(Read());
        }
    }
    template <class TIn> void Set(TIn value) {
        if constexpr ((Format.setters & kNumericAccessOf<TIn>) == 0) {
            ThrowUnsupported();
        } else if constexpr (std::is_floating_point_v<TValue>) {
            Store(static_cast<TValue>(value));
        } else if (Fits(value)) {
            Store(static_cast<TValue>(value));
        }
    }
    // False when the value is to be dropped; throws when it is to be refused.
    static bool Fits(std::int64_t value);
    // Writes and notifies only when the value differs.
    void Store(TValue value);
    TValue Read() const;
    void Write(TValue value);
};

// One entry per class: type code, size, raw data at any index, out-of-range
// handling; then the extra getters and the setters.
// clang-format off
inline constexpr SNumericFormat kUInt8Format{  EUInt8,  1, true,  ENumericOutOfRange::kEngineeringError,
    kAsUInt8 | kAsUInt16 | kAsUInt32 | kAsInt32,
    kAsUInt8 | kAsUInt32 | kAsInt8};
inline constexpr SNumericFormat kUInt16Format{ EUInt16, 2, true,  ENumericOutOfRange::kEngineeringError,
    kAsUInt16 | kAsUInt32,
    kAsUInt16 | kAsUInt8 | kAsInt8};
inline constexpr SNumericFormat kUInt24Format{ EUInt24, 3, true,  ENumericOutOfRange::kEngineeringError,
    kAsUInt32,
    kAsUInt32 | kAsUInt16 | kAsUInt8 | kAsInt8};
inline constexpr SNumericFormat kUInt32Format{ EUInt32, 4, true,  ENumericOutOfRange::kEngineeringError,
    kAsUInt32,
    kAsUInt32 | kAsUInt16 | kAsUInt8 | kAsInt8};
// A value outside -128..127 is ignored.
inline constexpr SNumericFormat kInt8Format{   EInt8,   1, false, ENumericOutOfRange::kIgnored,
    kAsInt8 | kAsInt16 | kAsInt32,
    kAsInt8 | kAsInt32};
inline constexpr SNumericFormat kInt16Format{  EInt16,  2, false, ENumericOutOfRange::kEngineeringError,
    kAsInt16 | kAsInt32,
    kAsInt16 | kAsInt8 | kAsUInt8};
// A value outside -8388608..8388607 throws std::range_error.
inline constexpr SNumericFormat kInt24Format{  EInt24,  3, true,  ENumericOutOfRange::kInt24Error,
    kAsInt32,
    kAsInt32 | kAsInt16 | kAsInt8};
inline constexpr SNumericFormat kInt32Format{  EInt32,  4, false, ENumericOutOfRange::kEngineeringError,
    kAsInt32,
    kAsInt32 | kAsInt16 | kAsInt8 | kAsUInt16 | kAsUInt8};
inline constexpr SNumericFormat kFloatFormat{  EFloat,  4, false, ENumericOutOfRange::kEngineeringError,
    kAsFloat,
    kAsFloat | kAsInt16 | kAsInt8 | kAsUInt8};
inline constexpr SNumericFormat kDoubleFormat{ EDouble, 8, false, ENumericOutOfRange::kEngineeringError,
    0,
    kAsDouble | kAsFloat | kAsInt16 | kAsInt8 | kAsUInt8};
// clang-format on

// Negative values are ignored; SetUInt32 above 255 throws std::range_error.
using CUInt8ValueWrapper = CNumericValueWrapper<std::uint8_t, kUInt8Format>;
using CUInt16ValueWrapper = CNumericValueWrapper<std::uint16_t, kUInt16Format>;
// SetUInt32 above 16777215 throws std::range_error.
using CUInt24ValueWrapper = CNumericValueWrapper<std::uint32_t, kUInt24Format>;
using CUInt32ValueWrapper = CNumericValueWrapper<std::uint32_t, kUInt32Format>;
using CInt8ValueWrapper = CNumericValueWrapper<std::int8_t, kInt8Format>;
using CInt16ValueWrapper = CNumericValueWrapper<std::int16_t, kInt16Format>;
using CInt24ValueWrapper = CNumericValueWrapper<std::int32_t, kInt24Format>;
using CInt32ValueWrapper = CNumericValueWrapper<std::int32_t, kInt32Format>;
using CFloatValueWrapper = CNumericValueWrapper<float, kFloatFormat>;
using CDoubleValueWrapper = CNumericValueWrapper<double, kDoubleFormat>;
