/*
 * Wraps the Device nodes of a validated list text and writes the same DOM out again as text.
 * LoadXML must have succeeded before GetXML can answer.
 */
#include "framework/topology/DtmDeviceList.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/XMLLoader.h"

void CDtmDeviceList::LoadXML(const std::wstring& text) {
    Clear();
    CNamespaceManager namespaces;
    namespaces.AddNamespace(L"devList", L"x-schema:DTMDeviceListSchema.xml");
    XmlDocument document = GetXMLLoader().LoadFromString(text, true, namespaces);
    // An unprefixed XPath name matches only elements without a namespace, so both spellings are
    // needed.
    for (const XmlNode& device :
         document.SelectNodes(L"/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device"))
        AddDtmDevice(std::make_unique<CDtmDevice>(device));
    m_document = std::move(document);
}

void CDtmDeviceList::AddDtmDevice(std::unique_ptr<CDtmDevice> device) {
    if (!device)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCDtmDeviceList_AddDtmDevice),
                             ErrorCode::kInvalidArgument, {});
    // Only the vector grows; a device whose node lies outside the held document does not appear in
    // GetXML.
    m_devices.push_back(std::move(device));
}

std::wstring CDtmDeviceList::GetXML() const {
    if (!m_document)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCDtmDeviceList_GetXML),
                             ErrorCode::kClassNotInitialized, {});
    return m_document->Xml();
}

void CDtmDeviceList::Clear() {
    m_devices.clear();
    m_document.reset();
}
