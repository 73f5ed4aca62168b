#include "framework/communication/XmlDocuments.h"

#include <cwctype>

namespace CommunicationXml {

std::wstring NodeText(const XmlNode& node) {
    return node ? node.Text() : std::wstring();
}

XmlNode SelectIfDeclared(const XmlDocument& document, std::wstring_view prefix, std::wstring_view query) {
    if (!DeclaredNamespace(document, prefix))
        return {};
    return document.SelectSingleNode(query);
}

void ForEachElement(const XmlDocument& document, const std::function<bool(const XmlNode&)>& visit) {
    // Iterative: documents from outside may be deeply nested.
    XmlNode node = document.DocumentElement();
    while (node) {
        if (node.Type() == XmlNodeType::Element && !visit(node))
            return;
        if (XmlNode child = node.FirstChild()) {
            node = child;
            continue;
        }
        while (node && !node.NextSibling())
            node = node.Parent();
        if (node)
            node = node.NextSibling();
    }
}

std::optional<std::wstring> DeclaredNamespace(const XmlDocument& document, std::wstring_view prefix) {
    // The first element in document order that has the prefix in scope declares it.
    std::optional<std::wstring> uri;
    ForEachElement(document, [&](const XmlNode& element) {
        uri = element.LookupNamespaceUri(prefix);
        return !uri;
    });
    return uri;
}

std::int32_t DecimalOrZero(std::wstring_view text) {
    std::size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == L'-' || text[position] == L'+'))
        negative = text[position++] == L'-';
    std::int64_t value = 0;
    for (; position < text.size() && std::iswdigit(text[position]); ++position) {
        value = value * 10 + (text[position] - L'0');
        if (value > INT32_MAX)
            return 0;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace CommunicationXml
