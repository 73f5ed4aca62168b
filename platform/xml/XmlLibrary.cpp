#include "platform/xml/XmlLibrary.h"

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
