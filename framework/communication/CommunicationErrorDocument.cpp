#include "framework/communication/CommunicationErrorDocument.h"

#include "framework/foundation/CommunicationError.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"

namespace {
constexpr const wchar_t* kTemplate = L"<?xml version='1.0' ?>\n"
                                     L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n"
                                     L"\t<fdt:CommunicationError communicationError='' tag=''/>\n"
                                     L"</FDT>";

void AddAttributeUnlessEmpty(const XmlDocument& document, const XmlNode& element, const wchar_t* name,
                             const std::wstring& value) {
    if (value.empty())
        return;
    const XmlNode attribute = document.CreateAttribute(name);
    attribute.SetNodeValue(value);
    element.SetAttributeNode(attribute);
}

// The fdt prefix as the document itself declares it; a document that never
// declares it cannot hold the element.
bool DeclaresFdtPrefix(const XmlDocument& document) {
    const XmlNodeList elements = document.SelectNodes(L"//*");
    for (const XmlNode& element : elements)
        if (element.LookupNamespaceUri(L"fdt"))
            return true;
    return false;
}
} // namespace

std::wstring CreateCommunicationErrorDocument(std::int32_t communicationError, const std::wstring& tag,
                                              const std::wstring& errorCode, const std::wstring& descriptor) {
    const XmlDocument document = GetXMLLoader().LoadFromString(kTemplate, false, GetNullNamespaceManager());
    CXMLUtilities::SetNodeValue(document.Node(), L"//@communicationError",
                                CommunicationErrorToString(communicationError));
    CXMLUtilities::SetNodeValue(document.Node(), L"//@tag", tag);
    const XmlNode element = document.SelectSingleNode(L"//fdt:CommunicationError");
    AddAttributeUnlessEmpty(document, element, L"errorCode", errorCode);
    AddAttributeUnlessEmpty(document, element, L"descriptor", descriptor);
    return document.Xml();
}

bool IsCommunicationErrorDocument(const std::wstring& xml) {
    const XmlDocument document = GetXMLLoader().LoadFromString(xml, false, GetNullNamespaceManager());
    return DeclaresFdtPrefix(document) && document.SelectSingleNode(L"//fdt:CommunicationError");
}
