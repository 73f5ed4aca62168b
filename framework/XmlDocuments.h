#pragma once
// Small XML helpers of the communication layer: loading an outside document
// without validation (a parse failure is CBaseException 526 naming the
// caller), reading attribute texts, escaping a value for hand-written XML, and
// the FDT CommunicationError document.
// Thread: any; every document is local to its caller.
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace CommunicationXml {

// `selectionNamespaces` as XmlDocument::SetSelectionNamespaces takes them;
// empty: prefixes resolve through the document's own declarations.
XmlDocument Load(std::wstring_view text, std::wstring_view selectionNamespaces, const std::wstring& location);
// The node's value as text; empty for an empty handle.
std::wstring NodeText(const XmlNode& node);
// Runs the query only when the document declares the prefix; else an empty handle.
XmlNode SelectIfDeclared(const XmlDocument& document, std::wstring_view prefix, std::wstring_view query);
// Leading decimal digits with an optional sign; 0 when there are none.
std::int32_t DecimalOrZero(std::wstring_view text);
// The text with &, <, >, ' and " replaced by entities.
std::wstring EscapeXmlAttribute(std::wstring_view text);

// "<FDT xmlns:fdt=...><fdt:CommunicationError communicationError='<name>' tag='<tag>' .../></FDT>"
std::wstring CreateCommunicationErrorDocument(std::int32_t communicationError, std::wstring_view tag,
                                              std::wstring_view errorCode, std::wstring_view descriptor);
// True when the text holds an fdt:CommunicationError element; 526 when it does not parse.
bool IsCommunicationErrorDocument(std::wstring_view text);

} // namespace CommunicationXml
