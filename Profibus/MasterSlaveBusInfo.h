#pragma once
// CMasterSlaveBusInfo: the PROFIBUS form of the bus information, the element
// MasterSlaveBus with the station address, the bus master's configuration
// part and the FDT access flags, all held as text.
// Thread: no lock; the owner serialises access. Owner: its creator.
#include "framework/communication/BusInformation.h"

class CMasterSlaveBusInfo : public CBusInformation {
public:
    void Parse(const std::wstring& text) override;
    std::wstring GetXML() const override;
    bool IsEqual(const CBusInformation& other) const override;
    std::unique_ptr<CBusInformation> Clone() const override;
    XmlNode GetClonedNode() const override;
    // The name the node getter has in this form.
    XmlNode GetNode() const { return GetClonedNode(); }

    const std::wstring& GetBusAddress() const { return m_busAddress; }
    const std::wstring& GetBusMasterConfigurationPart() const { return m_busMasterConfigurationPart; }

private:
    std::wstring m_busAddress;
    std::wstring m_busMasterConfigurationPart;
    std::wstring m_readAccess;
    std::wstring m_writeAccess;
};
