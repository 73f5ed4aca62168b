#pragma once
// CDateParameter: the HART date, three bytes in the data set: day of the
// month, month and the year minus 1900. Shown and accepted as "YYYY-MM-DD".
// A date is checked as a whole before any part of it is stored, so a refused
// date leaves the value as it was.
// Thread: that of its data set's user. Owner: its data set.
#include <cstdint>
#include <string>

#include "DeviceModel/parameters/PrimitiveParameter.h"

class CDateParameter : public CPrimitiveParameter {
public:
    // Reads and writes the three date bytes. Each part setter checks its
    // range (std::range_error with the language text of the part's key) and
    // writes and notifies only when the part changes.
    class CDateValueWrapper : public CValueWrapper {
    public:
        static constexpr std::int32_t kFirstYear = 1901;
        static constexpr std::int32_t kLastYear = 2155;

        CDateValueWrapper(IVirtualMemory* dataSet, std::int32_t parameterId);
        std::unique_ptr<CValueWrapper> CloneFor(IVirtualMemory* dataSet) const override {
            return CopyFor(*this, dataSet);
        }
        void SetRawData(const BYTE* bytes, std::uint16_t index = kWholeValue) override;
        std::wstring GetString(std::uint16_t index = kWholeValue) override;
        // "YYYY-MM-DD" (blanks before each number allowed, anything after the
        // day ignored); a text without three numbers throws CParameterError,
        // a part out of range std::range_error, both before anything is stored.
        void SetString(const std::wstring& text, std::uint16_t index = kWholeValue) override;
        void SetDay(std::int32_t day, std::uint16_t index = kWholeValue) override;
        std::int32_t GetDay(std::uint16_t index = kWholeValue) override;
        void SetMonth(std::int32_t month, std::uint16_t index = kWholeValue) override;
        std::int32_t GetMonth(std::uint16_t index = kWholeValue) override;
        void SetYear(std::int32_t year, std::uint16_t index = kWholeValue) override;
        std::int32_t GetYear(std::uint16_t index = kWholeValue) override;
        std::uint32_t GetSize(std::uint16_t = kWholeValue) override { return 3; }

    private:
        enum Part : std::uint32_t { kDay = 0, kMonth = 1, kYear = 2 };
        BYTE ReadPart(Part part) const;
        void WritePart(Part part, BYTE value);
    };

    CDateParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name);
    CDateParameter(const CDateParameter& other, IVirtualMemory* dataSet)
        : CPrimitiveParameter(other, dataSet) {}
    std::unique_ptr<CParameterBase> CloneFor(IVirtualMemory* dataSet) const override {
        return std::make_unique<CDateParameter>(*this, dataSet);
    }

    std::uint32_t GetValueSize() override;
    std::wstring GetEngineeringValue() override;
    // Any refusal gives the language text of "DATEPARAMETER_INVALID_DATE_FORMAT".
    bool SetFromEngineeringValue(const std::wstring& text, std::wstring& errorText) override;
    bool IsStoredValueValid(std::wstring& reason) override;
    // 2000-01-01.
    void ApplyDefaultValue() override;
};
