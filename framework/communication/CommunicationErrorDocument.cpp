/*
 * Writes the FDT error document from a template and recognises it in answers. Both text and loaded
 * forms of the check, and CommunicationErrorOf, rest on CommunicationErrorElement, so they agree
 * on what counts as an error. Recognition compares names and namespaces element by element instead
 * of running a query.
 */
#include "framework/communication/CommunicationErrorDocument.h"

#include "framework/communication/XmlDocuments.h"
#include "framework/foundation/CommunicationError.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"

namespace {
// The two required attributes are present but empty, because they are filled by selecting existing
// nodes; the optional ones are added later as new nodes.
constexpr const wchar_t* kTemplate = L"<?xml version='1.0' ?>\n"
                                     L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n"
                                     L"\t<fdt:CommunicationError communicationError='' tag=''/>\n"
                                     L"</FDT>";

// An empty value leaves the attribute out altogether, so a reader can tell it from one that is
// present.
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
    // Independent of the error code: a descriptor alone is written too.
    AddAttributeUnlessEmpty(document, element, L"descriptor", descriptor);
    return document.Xml();
}

bool IsCommunicationErrorDocument(const std::wstring& xml) {
    return IsCommunicationErrorDocument(GetXMLLoader().LoadFromString(xml, false, GetNullNamespaceManager()));
}

namespace {

// What "//fdt:CommunicationError" finds with the fdt prefix as the document
// declares it; a document that never declares it cannot hold the element.
XmlNode CommunicationErrorElement(const XmlDocument& document) {
    const auto fdt = CommunicationXml::DeclaredNamespace(document, L"fdt");
    if (!fdt)
        return {};
    XmlNode found;
    CommunicationXml::ForEachElement(document, [&](const XmlNode& element) {
        // The prefix written on the element does not matter, only the namespace it stands for:
        // another prefix bound to the same namespace matches as well.
        if (element.BaseName() == L"CommunicationError" && element.NamespaceUri() == *fdt)
            found = element;
        // Turns false at the match, the signal that no further element is needed.
        return !found;
    });
    return found;
}

} // namespace

bool IsCommunicationErrorDocument(const XmlDocument& document) {
    return static_cast<bool>(CommunicationErrorElement(document));
}

// An element without the attribute and a document without the element both give an empty text;
// IsCommunicationErrorDocument tells the two apart.
std::wstring CommunicationErrorOf(const XmlDocument& document) {
    const XmlNode element = CommunicationErrorElement(document);
    return element ? element.GetAttribute(L"communicationError").value_or(L"") : std::wstring();
}
