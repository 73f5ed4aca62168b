/*
 * Loads and queries XML for the communication layer and builds its error document. Load is the
 * common entry: both error document functions parse through it, so a malformed text surfaces as
 * its exception. Optional content is signalled by empty handles, which NodeText turns into empty
 * strings, so SelectIfDeclared and NodeText can be chained without a test between them.
 */
#include "framework/XmlDocuments.h"

#include "framework/BaseException.h"
#include "framework/CommunicationError.h"

#include <cwctype>

namespace CommunicationXml {

XmlDocument Load(std::wstring_view text, std::wstring_view selectionNamespaces,
                 const std::wstring& location) {
    XmlDocument document;
    // Has to be set before LoadXml, since it governs the parse itself.
    document.SetValidateOnParse(false);
    if (!document.LoadXml(text))
        throw CBaseException(location, ErrorCode::kInvalidXmlFormat, document.ParseError().reason);
    if (!selectionNamespaces.empty())
        document.SetSelectionNamespaces(selectionNamespaces);
    return document;
}

std::wstring NodeText(const XmlNode& node) {
    return node ? node.Text() : std::wstring();
}

// A query with an unknown prefix is an error in XPath, not an empty result, hence the search
// first. A declaration on any element is enough, not just on the root; the query then runs once
// over the whole document.
XmlNode SelectIfDeclared(const XmlDocument& document, std::wstring_view prefix, std::wstring_view query) {
    for (const XmlNode& element : document.SelectNodes(L"//*")) {
        if (element.LookupNamespaceUri(prefix))
            return document.SelectSingleNode(query);
    }
    return {};
}

// Reading stops at the first character that is not a digit: "-12ab" gives -12.
std::int32_t DecimalOrZero(std::wstring_view text) {
    std::size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == L'-' || text[position] == L'+'))
        negative = text[position++] == L'-';
    std::int64_t value = 0;
    for (; position < text.size() && std::iswdigit(text[position]); ++position) {
        value = value * 10 + (text[position] - L'0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // "2147483648" gives 0, not a clipped number. The sign is applied later, so the limit is
        // the same in both directions.
        if (value > INT32_MAX)
            return 0;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

// Works on one source character at a time, so the ampersands it writes are not escaped again:
// "a<b" becomes "a&lt;b".
std::wstring EscapeXmlAttribute(std::wstring_view text) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
        case L'&':
            escaped += L"&amp;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        case L'\'':
            escaped += L"&apos;";
            break;
        case L'"':
            escaped += L"&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::wstring CreateCommunicationErrorDocument(std::int32_t communicationError, std::wstring_view tag,
                                              std::wstring_view errorCode, std::wstring_view descriptor) {
    const XmlDocument document =
        Load(L"<?xml version='1.0' ?>\n<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n"
             L"\t<fdt:CommunicationError communicationError='' tag=''/>\n</FDT>",
             {}, L"CreateCommunicationErrorDocument");
    const XmlNode element = document.SelectSingleNode(L"//fdt:CommunicationError");
    // Values are set through the DOM, which escapes them on output; they must not be passed
    // through EscapeXmlAttribute first.
    element.SetAttribute(L"communicationError", CommunicationErrorToString(communicationError));
    element.SetAttribute(L"tag", tag);
    if (!errorCode.empty())
        element.SetAttribute(L"errorCode", errorCode);
    // A descriptor is written only together with an error code; alone it is dropped.
    if (!errorCode.empty() && !descriptor.empty())
        element.SetAttribute(L"descriptor", descriptor);
    return document.Xml();
}

bool IsCommunicationErrorDocument(std::wstring_view text) {
    const XmlDocument document = Load(text, {}, L"IsCommunicationErrorDocument");
    return static_cast<bool>(SelectIfDeclared(document, L"fdt", L"//fdt:CommunicationError"));
}

} // namespace CommunicationXml
