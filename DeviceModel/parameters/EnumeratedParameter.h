#pragma once
// CEnumeratedParameter: what enumerations and bit enumerations share: an
// unsigned integer of 1 to 4 bytes whose engineering text is its plain
// decimal, a list of entries with label and help keys, and a default value.
// CSizedEnumeration makes a concrete class of one width, value type and wrapper.
// Thread: that of its data set's user. Owner: its data set; owns its entries.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "DeviceModel/parameters/PossibleEnumValue.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"

class CEnumeratedParameter : public CPrimitiveParameter {
public:
    std::uint32_t GetValueSize() override;
    std::wstring GetEngineeringValue() override;
    // Never throws; refuses empty text, text that is not an unsigned decimal
    // of the class's width and what StoreParsedValue refuses.
    bool SetFromEngineeringValue(const std::wstring& text, std::wstring& errorText) override;
    virtual void SetDefaultValue(std::uint32_t value);
    // Entries or bits built once and shared with the parameters of other data sets.
    void ShareEntries(CPossibleEnumValueList::Shared entries) { m_entries.Share(std::move(entries)); }
    // The entries as they are now, shared with copies of the parameter
    // instead of copied for each; a later change copies them first.
    void SealEntries() { m_entries.Seal(); }

protected:
    CEnumeratedParameter(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name,
                         std::int32_t valueType);
    // The copy of other for dataSet; shared entries stay shared.
    CEnumeratedParameter(const CEnumeratedParameter& other, IVirtualMemory* dataSet)
        : CPrimitiveParameter(other, dataSet), m_defaultValue(other.m_defaultValue),
          m_defaultSet(other.m_defaultSet), m_entries(other.m_entries) {}

    // Stores a value parsed from text; may throw, which refuses the text as invalid.
    virtual bool StoreParsedValue(std::uint32_t value, std::wstring& errorText) = 0;
    bool HasDefaultValue() const { return m_defaultSet; }
    std::uint32_t GetDefaultValue() const { return m_defaultValue; }
    CPossibleEnumValueList& Entries() { return m_entries; }
    const CPossibleEnumValueList& Entries() const { return m_entries; }

private:
    std::uint32_t m_defaultValue = 0;
    bool m_defaultSet = false;
    CPossibleEnumValueList m_entries;
};

template <class TBase, class TWrapper, std::int32_t ValueType> class CSizedEnumeration : public TBase {
public:
    CSizedEnumeration(IVirtualMemory* dataSet, std::int32_t id, const std::wstring& name)
        : TBase(dataSet, id, name, ValueType) {
        this->SetValueWrapper(std::make_unique<TWrapper>(dataSet, id));
    }
    // The copy of other for dataSet.
    CSizedEnumeration(const CSizedEnumeration& other, IVirtualMemory* dataSet) : TBase(other, dataSet) {}
    std::unique_ptr<CParameterBase> CloneFor(IVirtualMemory* dataSet) const override {
        return std::make_unique<CSizedEnumeration>(*this, dataSet);
    }
};
