#include "HART/SlaveAddressInfo.h"

#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"

void CSlaveAddressInfo::Parse(const std::wstring& text) {
    constexpr const wchar_t* kLocation = L"CSlaveAddressInfo::Parse";
    std::wstring address, readAccess, writeAccess;
    try {
        const XmlDocument document = GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
        if (document.SelectSingleNode(L"//BusInformation/SlaveAddress")) {
            address = CXMLUtilities::GetNodeValue(document.Node(),
                                                  L"//BusInformation/SlaveAddress/@slaveAddress", true);
            CheckUnsigned(address, kLocation);
            readAccess = ReadOptional(document, L"//BusInformation/SlaveAddress/@fdt:readAccess");
            writeAccess = ReadOptional(document, L"//BusInformation/SlaveAddress/@fdt:writeAccess");
        }
    }
    ZELMAR_CATCH_AND_RETHROW(kLocation)
    m_slaveAddress = std::move(address);
    m_readAccess = std::move(readAccess);
    m_writeAccess = std::move(writeAccess);
    m_modified = true;
}

std::wstring CSlaveAddressInfo::GetXML() const {
    return WriteElement(L"SlaveAddress", {{L"slaveAddress", m_slaveAddress}}, m_readAccess, m_writeAccess);
}

bool CSlaveAddressInfo::IsEqual(const CBusInformation& other) const {
    try {
        const auto* slave = dynamic_cast<const CSlaveAddressInfo*>(&other);
        if (!slave)
            throw CBaseException(ZELMAR_LOCATION(L""), ErrorCode::kTypeMismatch, L"CSlaveAddressInfo");
        return slave->m_slaveAddress == m_slaveAddress;
    }
    ZELMAR_CATCH_AND_LOG(L"", {})
    return false;
}

std::unique_ptr<CBusInformation> CSlaveAddressInfo::Clone() const {
    auto copy = std::make_unique<CSlaveAddressInfo>();
    copy->m_slaveAddress = m_slaveAddress;
    copy->m_readAccess = m_readAccess;
    copy->m_writeAccess = m_writeAccess;
    return copy;
}

XmlNode CSlaveAddressInfo::GetClonedNode() const {
    return CloneElement(GetXML(), L"CSlaveAddressInfo::GetClonedNode");
}

std::uint8_t CSlaveAddressInfo::GetSlaveAddress() const {
    constexpr const wchar_t* kLocation = L"CSlaveAddressInfo::GetSlaveAddress";
    try {
        const std::uint32_t address = CheckUnsigned(m_slaveAddress, kLocation);
        if (address > 255)
            throw CBaseException(ZELMAR_LOCATION(kLocation), ErrorCode::kStandardException,
                                 L"Value is out of range");
        return static_cast<std::uint8_t>(address);
    }
    ZELMAR_CATCH_AND_RETHROW(kLocation)
}

void CSlaveAddressInfo::SetSlaveAddress(std::uint8_t address) {
    std::wstring text = std::to_wstring(address);
    if (text == m_slaveAddress)
        return;
    m_slaveAddress = std::move(text);
    m_modified = true;
}
