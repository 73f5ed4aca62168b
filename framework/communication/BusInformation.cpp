/*
 * Holds the parts that the concrete bus forms share: reading with the modified flag, writing the
 * element, copying it and checking numbers. A derived class supplies Parse and GetXML and can
 * build on these helpers. Documents are loaded through the process-wide loader without validation,
 * and errors leave with the location of the calling method.
 */
#include "framework/communication/BusInformation.h"

#include "framework/communication/XmlDocuments.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/XMLLoader.h"
#include "ui/text/NumberReader.h"
#include "ui/text/StringUtilities.h"

namespace {

constexpr const wchar_t* kParameterNamespace = L"x-schema:DTMParameterSchema.xml";
// Declares the fdt prefix up front, because WriteElement may add fdt:readAccess and
// fdt:writeAccess below it.
constexpr const wchar_t* kEmptyElement =
    L"<BusInformation xmlns='x-schema:DTMParameterSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'/>";

} // namespace

void CBusInformation::ReadFromXML(const std::wstring& text) {
    try {
        Parse(text);
        // Reached only when Parse succeeded; after a failure the flag keeps its old value.
        m_modified = false;
    }
    ZELMAR_CATCH_AND_RETHROW(L"CBusInformation::ReadFromXML")
}

// The attributes are taken by value because the access flags are appended to them here.
std::wstring CBusInformation::WriteElement(const wchar_t* child, Attributes attributes,
                                           const std::wstring& readAccess, const std::wstring& writeAccess) {
    if (!readAccess.empty())
        attributes.emplace_back(L"fdt:readAccess", readAccess);
    if (!writeAccess.empty())
        attributes.emplace_back(L"fdt:writeAccess", writeAccess);
    const XmlDocument document =
        GetXMLLoader().LoadFromString(kEmptyElement, false, GetNullNamespaceManager());
    const XmlNode root = document.DocumentElement();
    // The child gets the same namespace as the root's default; without it the output would carry
    // an empty xmlns on the child.
    const XmlNode element = root.AppendChild(document.CreateElementNs(child, kParameterNamespace));
    for (const auto& [name, value] : attributes)
        element.SetAttribute(name, value);
    return root.Xml();
}

// The location is passed in so that a failure names the calling method, not this helper.
XmlNode CBusInformation::CloneElement(const std::wstring& text, const wchar_t* location) {
    try {
        const XmlDocument document = GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
        return document.SelectSingleNode(L"//BusInformation").CloneNode(true);
    }
    ZELMAR_CATCH_AND_RETHROW(location)
}

std::wstring CBusInformation::ReadOptional(const XmlDocument& document, const std::wstring& query) {
    return CommunicationXml::NodeText(CommunicationXml::SelectIfDeclared(document, L"fdt", query));
}

std::uint32_t CBusInformation::CheckUnsigned(const std::wstring& text, const wchar_t* location) {
    try {
        // The number rule of documents: a sign, a blank inside or a C form is no address, nothing wraps
        // around.
        return static_cast<std::uint32_t>(CNumberReader::ToUnsigned(text, NumberType::UInt32));
    } catch (const std::exception& error) {
        throw CBaseException(ZELMAR_LOCATION(location), error);
    }
}
