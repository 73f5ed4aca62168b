#include "HART/HartXMLBuilder.h"

#include "platform/xml/XmlEscape.h"

namespace {

// The requests are written as the XML platform writes the filled-in templates,
// without parsing a template for each one: values are escaped, the rest is fixed.
constexpr const wchar_t* kDocumentStart =
    L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:FDTHARTCommunicationSchema.xml\" "
    L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">";
constexpr const wchar_t* kDocumentEnd = L"</FDT>";

std::wstring Attribute(const wchar_t* name, std::wstring_view value) {
    return std::wstring(L" ") + name + L"=\"" + EscapeXmlAttribute(value) + L"\"";
}

// An element without children carrying the reference alone.
std::wstring ReferenceRequest(const wchar_t* element, const std::wstring& communicationReference) {
    return kDocumentStart + (L"<" + std::wstring(element)) +
           Attribute(L"communicationReference", communicationReference) + L"/>" + kDocumentEnd;
}

} // namespace

std::wstring CHartXMLBuilder::BuildConnectRequest(const std::wstring& tag, std::uint8_t shortAddress,
                                                  const std::wstring& systemTag) const {
    std::wstring request = kDocumentStart;
    request += L"<ConnectRequest" + Attribute(L"fdt:tag", tag);
    if (m_schemaVersion.Compare(1, 2, 1, 0) >= 0 && !systemTag.empty())
        request += Attribute(L"fdt:systemTag", systemTag);
    request += L"><ShortAddress" + Attribute(L"shortAddress", std::to_wstring(shortAddress)) +
               L"/></ConnectRequest>";
    return request + kDocumentEnd;
}

std::wstring CHartXMLBuilder::BuildDisconnectRequest(const std::wstring& communicationReference) const {
    return ReferenceRequest(L"DisconnectRequest", communicationReference);
}

std::wstring CHartXMLBuilder::BuildDataExchangeRequest(std::uint8_t commandNumber,
                                                       const std::wstring& communicationReference,
                                                       const std::wstring& requestData) const {
    std::wstring request = kDocumentStart;
    request += L"<DataExchangeRequest" + Attribute(L"commandNumber", std::to_wstring(commandNumber)) +
               Attribute(L"communicationReference", communicationReference);
    if (requestData.empty())
        return request + L"/>" + kDocumentEnd;
    request +=
        L"><fdt:CommunicationData" + Attribute(L"byteArray", requestData) + L"/></DataExchangeRequest>";
    return request + kDocumentEnd;
}

std::wstring CHartXMLBuilder::BuildAbortRequest(const std::wstring& communicationReference) const {
    return ReferenceRequest(L"Abort", communicationReference);
}
