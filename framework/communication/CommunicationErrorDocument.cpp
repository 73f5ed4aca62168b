#include "framework/communication/CommunicationErrorDocument.h"

#include "framework/communication/XmlDocuments.h"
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
    return IsCommunicationErrorDocument(GetXMLLoader().LoadFromString(xml, false, GetNullNamespaceManager()));
}

bool IsCommunicationErrorDocument(const XmlDocument& document) {
    // What "//fdt:CommunicationError" finds with the fdt prefix as the document
    // declares it; a document that never declares it cannot hold the element.
    const auto fdt = CommunicationXml::DeclaredNamespace(document, L"fdt");
    if (!fdt)
        return false;
    bool found = false;
    CommunicationXml::ForEachElement(document, [&](const XmlNode& element) {
        found = element.BaseName() == L"CommunicationError" && element.NamespaceUri() == *fdt;
        return !found;
    });
    return found;
}
