#pragma once
// CEnumParameter: an unsigned integer of 1 to 4 bytes whose meaningful values
// are listed as entries with label and help keys. The engineering text is the
// plain decimal value; a text is accepted only when an entry has its value.
// The four concrete classes differ in width, value type and wrapper; the
// width decides how the value is read, parsed and stored.
// Thread: that of its data set's user. Owner: its data set; owns its entries.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/PossibleEnumValue.h"
#include "DeviceModel/PrimitiveParameter.h"

class CEnumParameter : public CPrimitiveParameter {
public:
    ~CEnumParameter() override;

    std::uint32_t GetValueSize() override;
    std::wstring GetEngineeringValue() override;
    // Never throws; refuses empty text, text that is not an unsigned decimal
    // of the class's width and values without entry.
    bool SetFromEngineeringValue(const std::wstring& text, std::wstring& errorText) override;
    // The default value when one was set, else the first entry's value, else nothing.
    void ApplyDefaultValue() override;

    virtual void ClearPossibleValues();
    virtual std::wstring GetValueLabel();
    virtual std::wstring GetValueHelp();
    virtual bool IsValueDefined(std::uint32_t value) const;
    // Index of the first entry holding the current value; 0 when none does.
    virtual std::uint32_t GetCurrentIndex();
    virtual std::uint32_t GetPossibleValueCount() const;
    virtual void SetDefaultValue(std::uint32_t value);

    // Entries are kept in the order of adding; equal values are not checked.
    void AddPossibleValue(std::uint32_t value, const std::wstring& labelKey, const std::wstring& helpKey);
    // Label or help key of the first entry with the value; "UNKNOWN_VALUE" when none.
    std::wstring GetLabelForValue(std::uint32_t value) const;
    std::wstring GetHelpForValue(std::uint32_t value) const;
    // False when the index is not below the number of entries.
    bool GetValueAt(std::uint32_t index, std::uint8_t& value) const;
    bool GetValueAt(std::uint32_t index, std::uint16_t& value) const;
    bool GetValueAt(std::uint32_t index, std::uint32_t& value) const;
    const std::vector<std::unique_ptr<CPossibleEnumValue>>& GetPossibleValues() const { return m_entries; }

protected:
    CEnumParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name,
                   std::int32_t valueType);

private:
    const CPossibleEnumValue* FindEntry(std::uint32_t value) const;
    std::uint32_t ReadValue();
    void StoreValue(std::uint32_t value);

    std::uint32_t m_defaultValue = 0;
    bool m_defaultSet = false;
    std::vector<std::unique_ptr<CPossibleEnumValue>> m_entries;
};

class CEnum8Parameter : public CEnumParameter {
public:
    CEnum8Parameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name);
};

class CEnum16Parameter : public CEnumParameter {
public:
    CEnum16Parameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name);
};

class CEnum24Parameter : public CEnumParameter {
public:
    CEnum24Parameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name);
};

class CEnum32Parameter : public CEnumParameter {
public:
    CEnum32Parameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name);
};
