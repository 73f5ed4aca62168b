#pragma once
// The descriptors of plain values: numbers with their range texts, strings
// with their length, and the five date and time forms with the parts of
// their value text.
// Thread: the control's window thread. Owner: the description factory's cache.
#include "ui/descriptors/ParameterDescriptor.h"

#include <memory>

class CNumericParameterDescriptor : public CParameterDescriptor {
public:
    CNumericParameterDescriptor(LONG dataSourceId, LONG parameterId, IParameterAccess* access,
                                const std::wstring& description);
    // The range as written, not converted.
    const std::wstring& GetMin() const { return m_min; }
    const std::wstring& GetMax() const { return m_max; }
    // Bytes of the value type; -1 for a type that is no number of this table.
    LONG GetValueSize() const;

protected:
    void ReadOwn(const XmlNode& controlData) override;

private:
    std::wstring m_min;
    std::wstring m_max;
};

class CStringParameterDescriptor : public CParameterDescriptor {
public:
    CStringParameterDescriptor(LONG dataSourceId, LONG parameterId, IParameterAccess* access,
                               const std::wstring& description);
    bool IsPackedAscii() const { return m_packedAscii; }
    // -1 when missing or no whole decimal number of 32 bits.
    LONG GetStringLength() const { return m_stringLength; }

protected:
    void ReadOwn(const XmlNode& controlData) override;

private:
    bool m_packedAscii = false;
    LONG m_stringLength = -1;
};

// The parts of a date or time value text, read by the rule of the value
// type the latest description names; a text that does not fit its form
// leaves the parts as they were.
class CDateOrTimeParameterDescriptor : public CParameterDescriptor {
public:
    // The class of the description's value type (90, 91, 102, 103, 104);
    // null for another type, no XML or no ControlData element.
    static std::unique_ptr<CDateOrTimeParameterDescriptor> Create(LONG dataSourceId, LONG parameterId,
                                                                  IParameterAccess* access,
                                                                  const std::wstring& description);

    std::uint8_t GetDay() const { return m_day; }
    std::uint8_t GetMonth() const { return m_month; }
    std::uint16_t GetYear() const { return m_year; }
    // First number of a time or duration; the milliseconds of a date and time.
    std::int32_t GetTimeNumber1() const { return m_timeNumber1; }
    std::int32_t GetTimeNumber2() const { return m_timeNumber2; }
    std::int64_t GetTimeValue() const { return m_timeValue; }
    std::int32_t GetHour() const { return m_hour; }
    std::int32_t GetMinute() const { return m_minute; }
    std::int32_t GetSecond() const { return m_second; }
    std::int32_t GetField8() const { return m_field8; }
    std::int32_t GetField9() const { return m_field9; }

protected:
    CDateOrTimeParameterDescriptor(LONG dataSourceId, LONG parameterId, IParameterAccess* access,
                                   const std::wstring& description);
    void ReadOwn(const XmlNode& controlData) override;

private:
    void ReadDate(const std::wstring& text);
    void ReadTime(const std::wstring& text);
    void ReadTimeValue(const std::wstring& text);
    void ReadDateAndTime(const std::wstring& text);

    std::uint8_t m_day = 0;
    std::uint8_t m_month = 0;
    std::uint16_t m_year = 0;
    std::int32_t m_timeNumber1 = 0;
    std::int32_t m_timeNumber2 = 0;
    std::int64_t m_timeValue = 0;
    std::int32_t m_hour = 0;
    std::int32_t m_minute = 0;
    std::int32_t m_second = 0;
    std::int32_t m_field8 = 0;
    std::int32_t m_field9 = 0;
};

// One class per value type, so that a caller can tell them apart.
template <EValueType Type> class CDateOrTimeOf final : public CDateOrTimeParameterDescriptor {
public:
    CDateOrTimeOf(LONG dataSourceId, LONG parameterId, IParameterAccess* access, const std::wstring& description)
        : CDateOrTimeParameterDescriptor(dataSourceId, parameterId, access, description) {}
};

using CDateParameterDescriptor = CDateOrTimeOf<eDate>;
using CTimeParameterDescriptor = CDateOrTimeOf<eTime>;
using CFFTimeValueParameterDescriptor = CDateOrTimeOf<eFFTimeValue>;
using CFFDateTimeParameterDescriptor = CDateOrTimeOf<eFFDateAndTime>;
using CFFDurationParameterDescriptor = CDateOrTimeOf<eFFDuration>;
