#include "DeviceModel/uiservices/BrandingManager.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FilePaths.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"

namespace {

constexpr const wchar_t* kInformationNamespace = L"x-schema:DTMInformationSchema.xml";

void AnchorForModuleFolder() {}

} // namespace

CBrandingManager::CBrandingManager()
    : m_moduleFolder(GetModuleFolder(reinterpret_cast<const void*>(&AnchorForModuleFolder))) {}

CBrandingManager::CBrandingManager(std::wstring moduleFolder) : m_moduleFolder(std::move(moduleFolder)) {}

std::wstring CBrandingManager::MakeAbsolutePath(const std::wstring& path) const {
    if (path.find(L":\\") != std::wstring::npos)
        return path;
    return CombinePath(m_moduleFolder, path);
}

bool CBrandingManager::Initialize(const std::wstring& path) {
    try {
        XmlDocument document =
            GetXMLLoader().LoadFromFile(MakeAbsolutePath(path), false, GetNullNamespaceManager());
        if (!document.SelectSingleNode(L"/DTMBrandingData"))
            return false;
        m_document = std::move(document);
        return true;
    }
    ZELMAR_CATCH_AND_LOG(L"CBrandingManager::Initialize", L"")
    return false;
}

XmlNode CBrandingManager::GetDTMInformation() const {
    XmlNode copy;
    if (!m_document)
        return copy;
    try {
        const XmlNode source = m_document->SelectSingleNode(L"/DTMBrandingData/DTMInformationXML/FDT");
        if (!source)
            return copy;
        XmlDocument result;
        copy = result.AppendChild(result.ImportNode(source, true));
        XmlNode deviceTypes = copy.SelectSingleNode(L"./DtmInfo/DtmDeviceTypes");
        if (!deviceTypes) {
            const XmlNode info = copy.SelectSingleNode(L"./DtmInfo");
            if (!info)
                return copy;
            deviceTypes = info.AppendChild(result.CreateElementNs(L"DtmDeviceTypes", kInformationNamespace));
        }
        for (const XmlNode& deviceType : m_document->SelectNodes(L"//SupportedDeviceTypes/DeviceType")) {
            const XmlNode description = deviceType.SelectSingleNode(L"./DeviceTypeInfoXML/fdt:DtmDeviceType");
            if (!description)
                throw CBaseException(ZELMAR_HERE(), ErrorCode::kInvalidXPath,
                                     L"DeviceTypeInfoXML/fdt:DtmDeviceType");
            deviceTypes.AppendChild(result.ImportNode(description, true));
        }
    }
    ZELMAR_CATCH_AND_LOG(L"CBrandingManager::GetDTMInformation", L"")
    return copy;
}

XmlNode CBrandingManager::FindDeviceType(const std::wstring& name) const {
    for (const XmlNode& deviceType :
         m_document->SelectNodes(L"/DTMBrandingData/SupportedDeviceTypes/DeviceType"))
        if (deviceType.GetAttribute(L"name") == name)
            return deviceType;
    return {};
}

XmlNode CBrandingManager::GetDeviceIdentInformation(const std::wstring& deviceTypeName,
                                                    const std::wstring& protocolId) const {
    if (!m_document)
        return {};
    try {
        const XmlNode deviceType = FindDeviceType(deviceTypeName);
        if (!deviceType)
            return {};
        for (const XmlNode& ident : deviceType.SelectNodes(L"./DTMDeviceIdentInfoXML"))
            if (ident.GetAttribute(L"protocolId") == protocolId)
                return ident.SelectSingleNode(L"./FDT");
    }
    ZELMAR_CATCH_AND_LOG(L"CBrandingManager::GetDeviceIdentInformation", L"")
    return {};
}

std::wstring CBrandingManager::RequiredPath(const wchar_t* operation, const XmlNode& element,
                                            const wchar_t* describe) const {
    if (!element)
        throw CBaseException(ZELMAR_LOCATION(operation), ErrorCode::kInvalidXPath, describe);
    return MakeAbsolutePath(CXMLUtilities::GetAttributeValue(element, L"", L"path", true));
}

std::wstring CBrandingManager::DocumentPath(const wchar_t* operation, const wchar_t* query,
                                            const wchar_t* describe) const {
    if (!m_document)
        return {};
    try {
        return RequiredPath(operation, m_document->SelectSingleNode(query), describe);
    }
    ZELMAR_CATCH_AND_LOG(operation, L"")
    return {};
}

std::wstring CBrandingManager::GetCompanyLogoPath() const {
    return DocumentPath(L"CBrandingManager::GetCompanyLogoPath", L"/DTMBrandingData/CompanyLogo",
                        L"CompanyLogo");
}

std::wstring CBrandingManager::GetAboutFilePath() const {
    return DocumentPath(L"CBrandingManager::GetAboutFilePath", L"/DTMBrandingData/AboutFile", L"AboutFile");
}

std::wstring CBrandingManager::DeviceTypePath(const wchar_t* operation, const std::wstring& name,
                                              const wchar_t* child) const {
    if (!m_document)
        return {};
    try {
        const XmlNode deviceType = FindDeviceType(name);
        const XmlNode element =
            deviceType ? deviceType.SelectSingleNode(std::wstring(L"./") + child) : XmlNode();
        return RequiredPath(operation, element, child);
    }
    ZELMAR_CATCH_AND_LOG(operation, L"")
    return {};
}

std::wstring CBrandingManager::GetDevicePicturePath(const std::wstring& deviceTypeName) const {
    return DeviceTypePath(L"CBrandingManager::GetDevicePicturePath", deviceTypeName, L"DevicePicture");
}

std::wstring CBrandingManager::GetLargeDevicePicturePath(const std::wstring& deviceTypeName) const {
    if (!deviceTypeName.empty())
        return DeviceTypePath(L"CBrandingManager::GetLargeDevicePicturePath", deviceTypeName,
                              L"LargeDevicePicture");
    return DocumentPath(L"CBrandingManager::GetLargeDevicePicturePath", L"//LargeDevicePicture",
                        L"LargeDevicePicture");
}

std::wstring CBrandingManager::GetDeviceIconPath(const std::wstring& deviceTypeName) const {
    return DeviceTypePath(L"CBrandingManager::GetDeviceIconPath", deviceTypeName, L"DeviceIcon");
}
