/*
 * Turns an XML text into four strings and those strings back into one MasterSlaveBus element.
 * Parse replaces all four members together, and GetXML, IsEqual and Clone work from what it left.
 * GetClonedNode builds its node from the text of GetXML, so the node shows the members as they are
 * at the time of the call.
 */
#include "Profibus/MasterSlaveBusInfo.h"

#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"

void CMasterSlaveBusInfo::Parse(const std::wstring& text) {
    constexpr const wchar_t* kLocation = L"CMasterSlaveBusInfo::Parse";
    // The values collect in locals, so a text that fails to load or an address that fails its
    // check leaves the members as they were. Without a BusInformation element the locals stay
    // empty, and the object then ends up with four empty strings.
    std::wstring address, configurationPart, readAccess, writeAccess;
    try {
        const XmlDocument document = GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
        // The test is on BusInformation: one that holds a SlaveAddress fails below.
        if (document.SelectSingleNode(L"//BusInformation")) {
            const XmlNode root = document.Node();
            address = CXMLUtilities::GetNodeValue(root, L"//BusInformation/MasterSlaveBus/@busAddress", true);
            CheckUnsigned(address, kLocation);
            configurationPart = CXMLUtilities::GetNodeValue(
                root, L"//BusInformation/MasterSlaveBus/@busMasterConfigurationPart", true);
            readAccess = ReadOptional(document, L"//BusInformation/MasterSlaveBus/@fdt:readAccess");
            writeAccess = ReadOptional(document, L"//BusInformation/MasterSlaveBus/@fdt:writeAccess");
        }
    }
    ZELMAR_CATCH_AND_RETHROW(kLocation)
    m_busAddress = std::move(address);
    m_busMasterConfigurationPart = std::move(configurationPart);
    m_readAccess = std::move(readAccess);
    m_writeAccess = std::move(writeAccess);
    m_modified = true;
}

std::wstring CMasterSlaveBusInfo::GetXML() const {
    return WriteElement(
        L"MasterSlaveBus",
        {{L"busAddress", m_busAddress}, {L"busMasterConfigurationPart", m_busMasterConfigurationPart}},
        m_readAccess, m_writeAccess);
}

bool CMasterSlaveBusInfo::IsEqual(const CBusInformation& other) const {
    try {
        const auto* master = dynamic_cast<const CMasterSlaveBusInfo*>(&other);
        // The throw ends in the catch right below: a foreign type is logged and the answer is
        // false, so the caller sees no exception.
        if (!master)
            throw CBaseException(ZELMAR_LOCATION(L""), ErrorCode::kTypeMismatch, L"CMasterSlaveBusInfo");
        // Two objects that differ only in their access flags count as equal.
        return master->m_busAddress == m_busAddress &&
               master->m_busMasterConfigurationPart == m_busMasterConfigurationPart;
    }
    ZELMAR_CATCH_AND_LOG(L"", {})
    return false;
}

std::unique_ptr<CBusInformation> CMasterSlaveBusInfo::Clone() const {
    auto copy = std::make_unique<CMasterSlaveBusInfo>();
    copy->m_busAddress = m_busAddress;
    copy->m_busMasterConfigurationPart = m_busMasterConfigurationPart;
    copy->m_readAccess = m_readAccess;
    copy->m_writeAccess = m_writeAccess;
    return copy;
}

XmlNode CMasterSlaveBusInfo::GetClonedNode() const {
    return CloneElement(GetXML(), L"CMasterSlaveBusInfo::GetNode");
}
