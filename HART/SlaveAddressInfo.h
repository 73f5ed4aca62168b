#pragma once
// CSlaveAddressInfo: the HART form of the bus information, the element
// SlaveAddress with the polling (short) address and the FDT access flags,
// all held as text.
// Thread: no lock; the owner serialises access. Owner: its creator (the DTM
// core keeps the DTM's own one).
#include "framework/communication/BusInformation.h"

#include <cstdint>

class CSlaveAddressInfo : public CBusInformation {
public:
    // A stored text that names no address is refused (552) and changes
    // nothing: it would be saved again with an empty address, which no load
    // takes. A parameter document may lack one (Parse).
    void ReadFromXML(const std::wstring& text) override;
    void Parse(const std::wstring& text) override;
    std::wstring GetXML() const override;
    bool IsEqual(const CBusInformation& other) const override;
    std::unique_ptr<CBusInformation> Clone() const override;
    XmlNode GetClonedNode() const override;

    // 550 when the text is no address of 0 to 255.
    std::uint8_t GetSlaveAddress() const;
    void SetSlaveAddress(std::uint8_t address);

    const std::wstring& GetSlaveAddressText() const { return m_slaveAddress; }
    const std::wstring& GetReadAccess() const { return m_readAccess; }
    const std::wstring& GetWriteAccess() const { return m_writeAccess; }
    void SetAccess(std::wstring readAccess, std::wstring writeAccess) {
        m_readAccess = std::move(readAccess);
        m_writeAccess = std::move(writeAccess);
    }

private:
    std::wstring m_slaveAddress;
    std::wstring m_readAccess;
    std::wstring m_writeAccess;
};
