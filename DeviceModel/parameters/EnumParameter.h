#pragma once
// CEnumParameter: an unsigned integer of 1 to 4 bytes whose meaningful values
// are listed as entries with label and help keys. The engineering text is the
// plain decimal value; a text is accepted only when an entry has its value.
// The four concrete classes differ in width, value type and wrapper; the
// width decides how the value is read, parsed and stored.
// Thread: that of its data set's user. Owner: its data set; owns its entries.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeviceModel/parameters/EnumeratedParameter.h"
#include "DeviceModel/parameters/NumericValueWrappers.h"

class CEnumParameter : public CEnumeratedParameter {
public:
    ~CEnumParameter() override;

    // The default value when one was set, else the first entry's value, else nothing.
    void ApplyDefaultValue() override;

    virtual void ClearPossibleValues();
    virtual std::wstring GetValueLabel();
    virtual std::wstring GetValueHelp();
    std::optional<std::wstring> GetEntryLabelKey() override { return GetValueLabel(); }
    std::optional<std::wstring> GetEntryLabelKeyFor(std::uint32_t code) override {
        return GetLabelForValue(code);
    }
    virtual bool IsValueDefined(std::uint32_t value) const;
    bool IsStoredValueValid(std::wstring& reason) override;
    // Index of the first entry holding the current value; 0 when none does.
    virtual std::uint32_t GetCurrentIndex();
    virtual std::uint32_t GetPossibleValueCount() const;

    // Entries are kept in the order of adding; equal values are not checked.
    void AddPossibleValue(std::uint32_t value, const std::wstring& labelKey, const std::wstring& helpKey);
    // Label or help key of the first entry with the value; "UNKNOWN_VALUE" when none.
    std::wstring GetLabelForValue(std::uint32_t value) const;
    std::wstring GetHelpForValue(std::uint32_t value) const;
    // False when the index is not below the number of entries.
    bool GetValueAt(std::uint32_t index, std::uint8_t& value) const;
    bool GetValueAt(std::uint32_t index, std::uint16_t& value) const;
    bool GetValueAt(std::uint32_t index, std::uint32_t& value) const;
    const std::vector<std::unique_ptr<CPossibleEnumValue>>& GetPossibleValues() const {
        return Entries().GetEntries();
    }

protected:
    using CEnumeratedParameter::CEnumeratedParameter;
    CEnumParameter(const CEnumParameter& other, IVirtualMemory* dataSet)
        : CEnumeratedParameter(other, dataSet) {}

    // Refuses a value without entry.
    bool StoreParsedValue(std::uint32_t value, std::wstring& errorText) override;

private:
    // The refusal of a typed write: a value without entry.
    bool IsStoredValueDefined(std::uint32_t value, std::wstring& errorText) const;
    std::uint32_t ReadValue();
    void StoreValue(std::uint32_t value);
};

using CEnum8Parameter = CSizedEnumeration<CEnumParameter, CUInt8ValueWrapper, EEnum8>;
using CEnum16Parameter = CSizedEnumeration<CEnumParameter, CUInt16ValueWrapper, EEnum16>;
using CEnum24Parameter = CSizedEnumeration<CEnumParameter, CUInt24ValueWrapper, EEnum24>;
using CEnum32Parameter = CSizedEnumeration<CEnumParameter, CUInt32ValueWrapper, EEnum32>;
