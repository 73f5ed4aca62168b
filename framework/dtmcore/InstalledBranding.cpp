/*
 * Builds the DTM information text from an XML branding file: the information element becomes a
 * document of its own, gains a list of the supported device types, and is kept as text.
 */
#include "framework/dtmcore/InstalledBranding.h"

#include "framework/foundation/FilePaths.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/XMLLoader.h"

void CInstalledBranding::Initialize(const std::wstring& moduleFolder, const std::wstring& relativePath) {
    // Cleared first, so that a file without the information element leaves an empty text, not that
    // of an earlier call.
    m_information.clear();
    CXMLLoader& loader = GetXMLLoader();
    const XmlDocument file =
        loader.LoadFromFile(CombinePath(moduleFolder, relativePath), false, GetNullNamespaceManager());
    const XmlNode fdt = file.SelectSingleNode(L"/DTMBrandingData/DTMInformationXML/*");
    if (!fdt)
        return;
    const XmlDocument information = loader.LoadFromString(fdt.Xml(), false, GetNullNamespaceManager());
    const XmlNode root = information.DocumentElement();
    const XmlNode types = root.AppendChild(information.CreateElementNs(L"DtmDeviceTypes", root.NamespaceUri()));
    const XmlNodeList supported = file.SelectNodes(L"/DTMBrandingData/SupportedDeviceTypes/DeviceType/DeviceTypeInfoXML/*");
    for (std::size_t index = 0; index < supported.Length(); ++index)
        types.AppendChild(supported.Item(index));
    m_information = information.Xml();
}
