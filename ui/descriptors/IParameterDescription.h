#pragma once
// One device parameter's description as typed data: the texts every
// ControlData element carries, its value and parameter type, the time of its
// value and whether the value is available; the kind-specific classes add
// their own attributes.
// Thread: the control's window thread. Owner: the description factory's cache.
#include "platform/system/Types.h"

#include <cstdint>
#include <string>

enum EValueType : LONG {
    eUnknownValueType = 0,
    eUInt8 = 10,
    eUInt16 = 11,
    eUInt24 = 12,
    eUInt32 = 13,
    eInt8 = 18,
    eInt16 = 19,
    eInt24 = 20,
    eInt32 = 21,
    eFloat = 50,
    eDouble = 51,
    eEnum8 = 60,
    eEnum16 = 61,
    eEnum24 = 62,
    eEnum32 = 63,
    eBitEnum8 = 70,
    eBitEnum16 = 71,
    eBitEnum24 = 72,
    eBitEnum32 = 73,
    ePackedAscii = 80,
    eAscii = 81,
    eDate = 90,
    eTime = 91,
    eFFOctet = 100,
    eFFVisible = 101,
    eFFTimeValue = 102,
    eFFDateAndTime = 103,
    eFFDuration = 104,
    eFFValueArray = 105,
    eBoolean = 110,
};

enum eParameterType : LONG {
    eUnspecifiedParameterType = 0,
    ePrimitive = 1,
    eReferenceArray = 2,
    eValueStruct = 3,
    eReferenceStruct = 4,
};

// The time of day of the value, as the DTM writes it ("%4d%4d%4d%4d").
struct ParameterTimestamp {
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint32_t millisecond = 0;
    bool operator==(const ParameterTimestamp&) const = default;
};

class IParameterDescription {
public:
    virtual ~IParameterDescription() = default;
    virtual const std::wstring& GetLabel() const = 0;
    virtual const std::wstring& GetTooltip() const = 0;
    virtual const std::wstring& GetValue() const = 0;
    virtual const std::wstring& GetUnit() const = 0;
    virtual const std::wstring& GetName() const = 0;
    virtual EValueType GetValueType() const = 0;
    virtual eParameterType GetParameterType() const = 0;
    // Fetches the description again from the data source and reads it.
    virtual void Refresh(LONG dataSourceId) = 0;
    virtual const ParameterTimestamp& GetTimestamp() const = 0;
    // Whether the value is one the DTM holds as the device told it: false
    // for a value it marks not available (never read, a failed reply, a
    // command that may have changed it since).
    virtual bool IsAvailable() const = 0;
};

// Raise std::invalid_argument for a text outside their tables; the case of
// the text does not count.
EValueType StringToEValueType(const std::wstring& text);
eParameterType StringToEParameterType(const std::wstring& text);
