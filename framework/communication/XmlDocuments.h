#pragma once
// Small XML helpers of the communication layer: reading attribute texts and
// numbers in answers, and walking a document without a query.
// Thread: any; every document is local to its caller.
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace CommunicationXml {

// The node's value as text; empty for an empty handle.
std::wstring NodeText(const XmlNode& node);
// Runs the query only when the document declares the prefix; else an empty handle.
XmlNode SelectIfDeclared(const XmlDocument& document, std::wstring_view prefix, std::wstring_view query);
// Calls `visit` for every element in document order until it answers false.
// For documents of a fixed shape this is what a query would find, without
// translating and compiling one.
void ForEachElement(const XmlDocument& document, const std::function<bool(const XmlNode&)>& visit);
// The namespace the prefix has where the document first declares it, as an
// unbound query prefix resolves; nullopt when the document never declares it.
std::optional<std::wstring> DeclaredNamespace(const XmlDocument& document, std::wstring_view prefix);
// Leading decimal digits with an optional sign; 0 when there are none.
std::int32_t DecimalOrZero(std::wstring_view text);

} // namespace CommunicationXml
