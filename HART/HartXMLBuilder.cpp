/*
 * Writes the four HART communication requests as finished XML text by appending fixed markup and
 * values to one string. Each public method starts from the shared opening, adds its own element
 * and ends with the closing tag of the root; disconnect and abort differ in the element name alone
 * and share one helper. Caller's texts pass through the attribute escaping, while element and
 * attribute names are constants written as they are. The only state read is the schema version,
 * which must be set before a connect request that should carry the system tag.
 */
#include "HART/HartXMLBuilder.h"

#include "platform/xml/XmlEscape.h"

#include <iterator>

namespace {

// The requests are written as the XML platform writes the filled-in templates,
// without parsing a template for each one: values are escaped, the rest is fixed.
constexpr std::wstring_view kDocumentStart =
    L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:FDTHARTCommunicationSchema.xml\" "
    L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">";
constexpr std::wstring_view kDocumentEnd = L"</FDT>";

// Appended in place: a transaction's request is written without a copy per value.
void AppendAttribute(std::wstring& request, std::wstring_view name, std::wstring_view value) {
    // The leading blank separates this attribute from whatever stands before it, so callers append
    // an element name without a trailing space.
    request += L' ';
    request += name;
    request += L"=\"";
    // Attribute escaping is needed because the value sits between double quotes; a raw quote in a
    // tag would end it early.
    AppendEscapedXml(request, value, XmlEscapeContext::Attribute);
    request += L'"';
}

// A byte in decimal, as the templates' numbers are written.
std::wstring Decimal(std::uint8_t value) {
    // Three places suffice, as a byte is at most 255.
    wchar_t digits[3];
    std::size_t count = 0;
    // The digits come out lowest first: 207 is stored as 7, 0, 2 and reversed into "207". Testing
    // after the first round makes zero yield "0" and not an empty text.
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
        value = static_cast<std::uint8_t>(value / 10);
    } while (value != 0);
    return std::wstring(std::make_reverse_iterator(digits + count), std::make_reverse_iterator(digits));
}

std::wstring StartDocument(std::size_t valueLength) {
    std::wstring request;
    // Only an estimate: escaping can lengthen a value, and the string then grows by itself.
    request.reserve(256 + valueLength);
    request += kDocumentStart;
    return request;
}

// An element without children carrying the reference alone.
std::wstring ReferenceRequest(std::wstring_view element, const std::wstring& communicationReference) {
    std::wstring request = StartDocument(communicationReference.size());
    request += L'<';
    request += element;
    AppendAttribute(request, L"communicationReference", communicationReference);
    request += L"/>";
    return request += kDocumentEnd;
}

} // namespace

std::wstring CHartXMLBuilder::BuildConnectRequest(const std::wstring& tag, std::uint8_t shortAddress,
                                                  const std::wstring& systemTag) const {
    std::wstring request = StartDocument(tag.size() + systemTag.size());
    request += L"<ConnectRequest";
    AppendAttribute(request, L"fdt:tag", tag);
    // An empty system tag is left out at any version, so the attribute never appears without a
    // value.
    if (m_schemaVersion.Compare(1, 2, 1, 0) >= 0 && !systemTag.empty())
        AppendAttribute(request, L"fdt:systemTag", systemTag);
    request += L"><ShortAddress";
    AppendAttribute(request, L"shortAddress", Decimal(shortAddress));
    request += L"/></ConnectRequest>";
    return request += kDocumentEnd;
}

std::wstring CHartXMLBuilder::BuildDisconnectRequest(const std::wstring& communicationReference) const {
    return ReferenceRequest(L"DisconnectRequest", communicationReference);
}

std::wstring CHartXMLBuilder::BuildDataExchangeRequest(std::uint8_t commandNumber,
                                                       const std::wstring& communicationReference,
                                                       const std::wstring& requestData) const {
    std::wstring request = StartDocument(communicationReference.size() + requestData.size());
    request += L"<DataExchangeRequest";
    AppendAttribute(request, L"commandNumber", Decimal(commandNumber));
    AppendAttribute(request, L"communicationReference", communicationReference);
    // Without data the element closes itself and has no CommunicationData child, in place of a
    // child with an empty byteArray.
    if (requestData.empty()) {
        request += L"/>";
    } else {
        request += L"><fdt:CommunicationData";
        AppendAttribute(request, L"byteArray", requestData);
        request += L"/></DataExchangeRequest>";
    }
    return request += kDocumentEnd;
}

std::wstring CHartXMLBuilder::BuildAbortRequest(const std::wstring& communicationReference) const {
    return ReferenceRequest(L"Abort", communicationReference);
}
