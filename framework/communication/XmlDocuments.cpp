#include "framework/communication/XmlDocuments.h"

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <utility>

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

namespace {

bool IsXmlCharacter(wchar_t c) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x20)
        return c == L'\t' || c == L'\n' || c == L'\r';
    return (code < 0xD800) || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

} // namespace

std::wstring EscapeXmlAttribute(std::wstring_view text) {
    static constexpr std::pair<wchar_t, const wchar_t*> kReplacements[] = {
        {L'&', L"&amp;"},  {L'<', L"&lt;"},  {L'>', L"&gt;"},   {L'\'', L"&apos;"},
        {L'"', L"&quot;"}, {L'\t', L"&#9;"}, {L'\n', L"&#10;"}, {L'\r', L"&#13;"},
    };
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        const auto* replacement = std::find_if(std::begin(kReplacements), std::end(kReplacements),
                                               [c](const auto& entry) { return entry.first == c; });
        if (replacement != std::end(kReplacements))
            escaped += replacement->second;
        else
            escaped += IsXmlCharacter(c) ? c : L'\xFFFD';
    }
    return escaped;
}

} // namespace CommunicationXml
