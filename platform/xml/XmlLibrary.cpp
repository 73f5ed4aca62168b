#include "platform/xml/XmlLibrary.h"

#include "platform/com/ComError.h"
#include "platform/system/TextConversion.h"
#include "platform/xml/XmlEscape.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <mutex>

namespace {
// Every external resource is refused: documents come from the frame or from
// files the system names, and must never make the parser read anything else.
xmlParserInputPtr RefuseExternalResource(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}
} // namespace

void EnsureXmlLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalResource);
    });
}

std::string ToXmlText(std::wstring_view text) {
    return WideToUtf8(text);
}

std::wstring FromXmlText(const xmlChar* text) {
    return text ? Utf8ToWide(reinterpret_cast<const char*>(text)) : std::wstring();
}

std::pair<std::wstring, std::wstring> SplitQualifiedName(std::wstring_view name) {
    const auto colon = name.find(L':');
    if (colon == std::wstring_view::npos)
        return {std::wstring(), std::wstring(name)};
    return {std::wstring(name.substr(0, colon)), std::wstring(name.substr(colon + 1))};
}

void ValidateXmlName(std::wstring_view name, bool qualified) {
    // libxml2 reads a name up to a U+0000 only, and reports other characters
    // outside XML on its own.
    const bool valid = !name.empty() && IsXmlText(name) &&
                       (qualified ? xmlValidateQName(XmlChars(ToXmlText(name)), 0)
                                  : xmlValidateNCName(XmlChars(ToXmlText(name)), 0)) == 0;
    if (!valid) {
        throw ComError(E_INVALIDARG, L"Invalid XML name: " + std::wstring(name), L"XmlDocument");
    }
}

void ValidateXmlText(std::wstring_view text) {
    if (!IsXmlText(text))
        throw ComError(E_INVALIDARG, L"The text holds a character that XML cannot carry", L"XmlDocument");
}

void ValidateNamespaceBinding(std::wstring_view prefix, std::wstring_view namespaceUri) {
    ValidateXmlText(namespaceUri);
    const bool reserved = prefix == L"xmlns" || namespaceUri == kXmlnsNamespaceUri ||
                          (prefix == L"xml") != (namespaceUri == kXmlNamespaceUri);
    if (reserved) {
        throw ComError(E_INVALIDARG,
                       L"The prefix '" + std::wstring(prefix) + L"' cannot be bound to '" +
                           std::wstring(namespaceUri) + L"'",
                       L"XmlDocument");
    }
}
