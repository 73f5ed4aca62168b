#pragma once
// The helpers every part of the user interfaces uses: XML documents and node
// values by query with a default, attributes, unsigned numbers as text,
// rounding for display, the module folder and registry strings.
// The node operations raise ComError for a query the DOM refuses, an empty
// node, or a matched node without a value; the others report nothing.
// Thread: any; no state.
#include "platform/system/Registry.h"
#include "platform/xml/XmlDocument.h"

#include <optional>
#include <string>

class CGlobalUtilities {
public:
    CGlobalUtilities() = delete;

    // Nothing for text that is not well formed. No validation, no externals.
    static std::optional<XmlDocument> LoadXMLDocument(std::wstring_view text);
    static std::optional<XmlDocument> LoadXMLDocumentFromFile(const std::wstring& path);
    // The value of the first node the query selects under `node`, else the default.
    static std::wstring GetNodeValue(const XmlNode& node, std::wstring_view query,
                                     const std::wstring& defaultValue);
    // False, and nothing changed, when the query selects nothing.
    static bool SetNodeValue(const XmlNode& node, std::wstring_view query, std::wstring_view value);
    // Sets the attribute on the first node the query selects (the node itself
    // for an empty query), in place or appended. False for an empty node or
    // no target; never raises for an empty node.
    static bool SetAttributeValue(const XmlNode& node, std::wstring_view query, std::wstring_view name,
                                  std::wstring_view value);
    static void CopyChildNodes(const XmlNode& target, const XmlNode& source);
    // strtoul in base 10, cut to 32 bits: no digits 0, too large 4294967295,
    // a minus sign negates modulo 2^32.
    static ULONG ToULong(std::wstring_view text);
    static std::wstring ToString(ULONG value);
    // Half away from zero at `decimals` places.
    static double Round(double value, LONG decimals);
    // The folder of the module holding the address, ending with "/".
    static std::wstring GetModuleDirectory(const void* addressInModule);
    // "" when the key or value is missing or the text is longer than 254 characters.
    static std::wstring ReadRegistryString(HKEY root, std::wstring_view subKey, std::wstring_view valueName);
};
