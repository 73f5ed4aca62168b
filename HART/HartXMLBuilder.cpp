#include "HART/HartXMLBuilder.h"

#include "framework/foundation/XMLLoader.h"
#include "platform/com/ComError.h"

namespace {

constexpr const wchar_t* kConnectTemplate =
    L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t<ConnectRequest fdt:tag='' >\t\t"
    L"<ShortAddress shortAddress='' />\t\t</ConnectRequest>\t\t</FDT>";
constexpr const wchar_t* kDisconnectTemplate =
    L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t<DisconnectRequest communicationReference='' "
    L"/>\t\t</FDT>";
constexpr const wchar_t* kDataExchangeTemplate =
    L"<?xml version='1.0'?>\t\t<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t\t<DataExchangeRequest commandNumber='' "
    L"communicationReference='' >\t\t</DataExchangeRequest>\t\t</FDT>";
constexpr const wchar_t* kAbortTemplate =
    L"<?xml version='1.0' ?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><Abort communicationReference='' /></FDT>";

XmlDocument LoadTemplate(const wchar_t* text) {
    return GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
}

// Sets the attribute the query selects; a template without it is a programming error.
void SetValue(const XmlDocument& document, const wchar_t* query, const std::wstring& value) {
    const XmlNode node = document.SelectSingleNode(query);
    if (!node)
        throw ComError(E_FAIL, std::wstring(L"Template node missing: ") + query);
    node.SetNodeValue(value);
}

} // namespace

std::wstring CHartXMLBuilder::BuildConnectRequest(const std::wstring& tag, std::uint8_t shortAddress,
                                                  const std::wstring& systemTag) const {
    const XmlDocument document = LoadTemplate(kConnectTemplate);
    SetValue(document, L"//@fdt:tag", tag);
    SetValue(document, L"//@shortAddress", std::to_wstring(shortAddress));
    if (m_schemaVersion.Compare(1, 2, 1, 0) >= 0 && !systemTag.empty())
        document.SelectSingleNode(L"//ConnectRequest").SetAttribute(L"fdt:systemTag", systemTag);
    return document.Xml();
}

std::wstring CHartXMLBuilder::BuildDisconnectRequest(const std::wstring& communicationReference) const {
    const XmlDocument document = LoadTemplate(kDisconnectTemplate);
    SetValue(document, L"//@communicationReference", communicationReference);
    return document.Xml();
}

std::wstring CHartXMLBuilder::BuildDataExchangeRequest(std::uint8_t commandNumber,
                                                       const std::wstring& communicationReference,
                                                       const std::wstring& requestData) const {
    const XmlDocument document = LoadTemplate(kDataExchangeTemplate);
    SetValue(document, L"//@commandNumber", std::to_wstring(commandNumber));
    SetValue(document, L"//@communicationReference", communicationReference);
    if (!requestData.empty()) {
        const XmlNode data = document.CreateElement(L"fdt:CommunicationData");
        data.SetAttribute(L"byteArray", requestData);
        const XmlNode request = document.SelectSingleNode(L"//DataExchangeRequest");
        request.InsertBefore(data, request.FirstChild());
    }
    return document.Xml();
}

std::wstring CHartXMLBuilder::BuildAbortRequest(const std::wstring& communicationReference) const {
    const XmlDocument document = LoadTemplate(kAbortTemplate);
    SetValue(document, L"//@communicationReference", communicationReference);
    return document.Xml();
}
