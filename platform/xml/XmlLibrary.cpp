#include "platform/xml/XmlLibrary.h"

#include "platform/com/ComError.h"
#include "platform/system/TextConversion.h"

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
    const std::string text = ToXmlText(name);
    const int result = qualified ? xmlValidateQName(XmlChars(text), 0) : xmlValidateNCName(XmlChars(text), 0);
    if (name.empty() || result != 0) {
        throw ComError(E_INVALIDARG, L"Invalid XML name: " + std::wstring(name), L"XmlDocument");
    }
}
