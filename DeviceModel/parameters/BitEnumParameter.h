#pragma once
// CBitEnumParameter: an unsigned integer of 1 to 4 bytes whose bits are
// independent flags, each listed with label and help keys and a status
// class. The engineering text is the plain decimal value; any number of the
// class's width is accepted, also with bits that no entry describes. The four
// concrete classes differ in width, value type and wrapper.
// Thread: that of its data set's user. Owner: its data set; owns its bits.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModel/parameters/EnumeratedParameter.h"
#include "DeviceModel/parameters/NumericValueWrappers.h"

class CBitEnumParameter : public CEnumeratedParameter {
public:
    // Status class reported for a mask without bit entry.
    static constexpr std::int32_t kUnknownBitStatus = 2;
    // Control kind shown as LEDs; every other kind as a bit-enumerated control.
    static constexpr std::int32_t kLedControl = 1;

    ~CBitEnumParameter() override;

    // The default value when one was set, else 0.
    void ApplyDefaultValue() override;

    virtual void ClearBits();
    virtual std::uint32_t GetBitCount() const;
    virtual void SetControlKind(std::int32_t kind);

    // Bits are kept in the order of adding; masks are not checked.
    void AddBit(std::uint32_t mask, const std::wstring& labelKey, const std::wstring& helpKey);
    // Sets the status class of the first bit with exactly this mask, if any.
    void SetBitStatus(std::uint32_t mask, std::int32_t statusClass);
    std::int32_t GetControlKind() const { return m_controlKind; }
    // Throws std::runtime_error "Invalid index" past the end.
    std::uint32_t GetBitValueAt(std::uint32_t index) const;
    // False past the end.
    bool GetBitAt(std::uint32_t index, std::uint8_t& mask) const;
    bool GetBitAt(std::uint32_t index, std::uint32_t& mask) const;
    // A stored value with a bit that no entry describes did not come from a
    // typed write of the listed bits.
    bool IsStoredValueValid(std::wstring& reason) override;
    // Masks compare as a whole: 0x03 does not combine the bits 0x01 and 0x02.
    std::wstring GetBitLabel(std::uint32_t mask) const;
    std::wstring GetBitHelp(std::uint32_t mask) const;
    std::int32_t GetBitStatus(std::uint32_t mask) const;
    const std::vector<std::unique_ptr<CPossibleEnumValue>>& GetBits() const { return Entries().GetEntries(); }

protected:
    using CEnumeratedParameter::CEnumeratedParameter;
    CBitEnumParameter(const CBitEnumParameter& other, IVirtualMemory* dataSet)
        : CEnumeratedParameter(other, dataSet), m_controlKind(other.m_controlKind) {}

    bool StoreParsedValue(std::uint32_t value, std::wstring& errorText) override;

private:
    std::int32_t m_controlKind = 0;
};

using CBitEnum8Parameter = CSizedEnumeration<CBitEnumParameter, CUInt8ValueWrapper, EBitEnum8>;
using CBitEnum16Parameter = CSizedEnumeration<CBitEnumParameter, CUInt16ValueWrapper, EBitEnum16>;
using CBitEnum24Parameter = CSizedEnumeration<CBitEnumParameter, CUInt24ValueWrapper, EBitEnum24>;
using CBitEnum32Parameter = CSizedEnumeration<CBitEnumParameter, CUInt32ValueWrapper, EBitEnum32>;
