/*
 * Turns XML nodes and attribute texts into plain strings and numbers, giving an empty or zero
 * value where there is nothing to read.
 */
#include "framework/communication/XmlDocuments.h"

#include <cwctype>

namespace CommunicationXml {

std::wstring NodeText(const XmlNode& node) {
    return node ? node.Text() : std::wstring();
}

XmlNode SelectIfDeclared(const XmlDocument& document, std::wstring_view prefix, std::wstring_view query) {
    for (const XmlNode& element : document.SelectNodes(L"//*")) {
        if (element.LookupNamespaceUri(prefix))
            return document.SelectSingleNode(query);
    }
    return {};
}

// Parsing stops at the first character that is no digit: L"-12ms" gives -12.
std::int32_t DecimalOrZero(std::wstring_view text) {
    std::size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == L'-' || text[position] == L'+'))
        negative = text[position++] == L'-';
    std::int64_t value = 0;
    for (; position < text.size() && std::iswdigit(text[position]); ++position) {
        value = value * 10 + (text[position] - L'0');
        // A magnitude above 2147483647 gives 0; testing after each digit also keeps the 64-bit
        // value from overflowing on long digit runs.
        if (value > INT32_MAX)
            return 0;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace CommunicationXml
