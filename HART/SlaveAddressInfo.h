#pragma once
// CSlaveAddressInfo: the HART form of the bus information, the element
// SlaveAddress with the polling (short) address and the FDT access flags,
// all held as text. A document's address must be a polling address (0 to
// kMaxPollingAddress): the connection sends no other, and a larger number
// would reach the wire cut to another device's address. A stored address up
// to kMaxStoredAddress is loaded as the data set holds it, and
// GetSlaveAddress refuses one out of the polling range.
// Thread: no lock; the owner serialises access. Owner: its creator (the DTM
// core keeps the DTM's own one).
#include "framework/communication/BusInformation.h"

#include <cstdint>

class CSlaveAddressInfo : public CBusInformation {
public:
    static constexpr std::uint32_t kMaxPollingAddress = 63;
    // The largest address an earlier version stored; a larger one is refused
    // at load, as no document to the frame could carry it.
    static constexpr std::uint32_t kMaxStoredAddress = 255;
    // What an address must be, as a refusal tells it.
    static std::wstring PollingAddressRule();

    // A stored text that names no address is refused (552) and changes
    // nothing: it would be saved again with an empty address, which no load
    // takes. A parameter document may lack one (Parse). An address out of
    // the polling range loads as stored (data sets of earlier versions hold
    // up to 255); a larger one is refused (550).
    void ReadFromXML(const std::wstring& text) override;
    // 550, with the field, its value and the allowed range as details, for
    // an address that is no polling address.
    void Parse(const std::wstring& text) override;
    std::wstring GetXML() const override;
    bool IsEqual(const CBusInformation& other) const override;
    std::unique_ptr<CBusInformation> Clone() const override;
    XmlNode GetClonedNode() const override;

    // 550 with the reason when the text is no polling address.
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
    // Parse; a stored text is only checked to be a number.
    void Read(const std::wstring& text, bool stored);

    std::wstring m_slaveAddress;
    std::wstring m_readAccess;
    std::wstring m_writeAccess;
};
