/*
 * Rebuilds the list of linked DTMs from the system tags the frame reports, reading each child's
 * parameter document through a short-lived CDTMProxy. Refresh needs SetContainerServices first; it
 * creates one bus information object per tag and hands it to the linked DTM, whose Load fills it.
 * Later changes go to the child first and are then read back by the same Load.
 */
#include "framework/topology/LinkedDTMList.h"

#include "framework/communication/XmlDocuments.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IContainerServices.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLUtilities.h"
#include "framework/topology/BusInformationFactory.h"
#include "framework/topology/DTMProxy.h"

#include <stdexcept>

bool CLinkedDTMImpl::Initialize(const std::wstring& systemTag,
                                std::unique_ptr<CBusInformation> busInformation,
                                IContainerServices& containerServices) {
    m_systemTag = systemTag;
    m_busInformation = std::move(busInformation);
    m_containerServices = &containerServices;
    return Load();
}

bool CLinkedDTMImpl::Load() {
    try {
        CDTMProxy child(*m_containerServices, m_systemTag);
        const XmlDocument document = child.GetParameterDocument();
        m_tag = CommunicationXml::NodeText(
            CommunicationXml::SelectIfDeclared(document, L"fdt", L"//DtmDevice/@fdt:tag"));
        m_deviceTypeName = CommunicationXml::NodeText(CommunicationXml::SelectIfDeclared(
            document, L"fdt", L"//fdt:DtmDeviceType/fdt:VersionInformation/@name"));
        // Bus information is optional for reading: without it only the tag and the device-type
        // name are filled.
        if (m_busInformation)
            m_busInformation->Parse(document.Xml());
        return true;
    }
    ZELMAR_CATCH_AND_LOG(L"", {})
    return false;
}

void CLinkedDTMImpl::SetBusInformation(const std::wstring& busInformation) {
    if (!m_busInformation || !m_containerServices)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, {});
    CDTMProxy child(*m_containerServices, m_systemTag);
    // Parses into a clone so that a malformed text or a child that refuses it leaves the held bus
    // information as it was.
    const auto copy = m_busInformation->Clone();
    copy->Parse(busInformation);
    child.SetBusInformation(*copy);
    // Reads through a second proxy what the child now holds; a failure here is logged, not thrown.
    Load();
}

std::wstring CLinkedDTMImpl::GetBusInformation() {
    return m_busInformation ? m_busInformation->GetXML() : L"";
}

CLinkedDTM& CLinkedDTMListImpl::GetAt(std::int32_t index) {
    if (index >= GetCount())
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCLinkedDTMListImpl_GetAt),
                             ErrorCode::kInvalidIndex, {});
    // Must come before the cast, which would turn -1 into a huge unsigned index. With two entries,
    // 2 raises kInvalidIndex above, while -1 passes that test and ends here.
    if (index < 0)
        throw std::out_of_range("CLinkedDTMListImpl::GetAt");
    return *m_linked[static_cast<std::size_t>(index)];
}

void CLinkedDTMListImpl::Refresh(const std::wstring& first, const std::wstring& second,
                                 const std::wstring& protocolId) {
    if (!m_containerServices)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCLinkedDTMListImpl_Refresh),
                             ErrorCode::kClassNotInitialized, {});
    // Destroys the old entries before the frame is asked, so references from GetAt end here, and a
    // failure below does not bring the old list back.
    Clear();
    std::vector<std::wstring> systemTags;
    m_containerServices->GetLinkedDTMs(first, second, systemTags);
    for (const std::wstring& systemTag : systemTags) {
        // Made anew per tag because the linked DTM takes ownership. An unsupported protocol is
        // therefore noticed only when at least one tag was reported.
        auto busInformation = CreateBusInformation(protocolId);
        if (!busInformation)
            throw CBaseException(ZELMAR_LOCATION(LocationText::kCLinkedDTMListImpl_Refresh),
                                 ErrorCode::kProtocolNotSupported, protocolId);
        auto linked = std::make_unique<CLinkedDTMImpl>();
        // Skipped children shift the positions: of three tags with the second unreadable, index 1
        // is the third tag.
        if (linked->Initialize(systemTag, std::move(busInformation), *m_containerServices))
            m_linked.push_back(std::move(linked));
    }
}
