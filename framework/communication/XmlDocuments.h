#pragma once
// Small XML helpers of the communication layer: reading attribute texts and
// numbers in answers.
// Thread: any; every document is local to its caller.
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace CommunicationXml {

// The node's value as text; empty for an empty handle.
std::wstring NodeText(const XmlNode& node);
// Runs the query only when the document declares the prefix; else an empty handle.
XmlNode SelectIfDeclared(const XmlDocument& document, std::wstring_view prefix, std::wstring_view query);
// Leading decimal digits with an optional sign; 0 when there are none.
std::int32_t DecimalOrZero(std::wstring_view text);

} // namespace CommunicationXml
