#pragma once
// CXMLUtilities: how the component reads and edits its documents: values and
// attributes by query, adding, ordering, removing, replacing and copying
// nodes. Misuse throws CBaseException (551 missing node or failed removal,
// 558 required node not selected, 545 required attribute missing); failing
// DOM calls pass on as ComError.
// Thread: stateless; a document is used by one thread at a time.
#include "platform/com/Variant.h"
#include "platform/xml/XmlNode.h"

#include <string>
#include <vector>

class CXMLUtilities {
public:
    CXMLUtilities() = delete;

    // The value of the selected node; empty when nothing is selected and the
    // node is not required. An element has no value: ComError
    // DISP_E_TYPEMISMATCH.
    static std::wstring GetNodeValue(const XmlNode& node, const std::wstring& xpath, bool required);
    // The selected node's value as the DOM gives it (VT_NULL for elements);
    // an empty text when nothing is selected and the node is not required.
    static Variant GetNodeValueVariant(const XmlNode& node, const std::wstring& xpath, bool required);
    // Sets the selected node's value; nothing happens when nothing is selected.
    static void SetNodeValue(const XmlNode& node, const std::wstring& xpath, const std::wstring& text);
    // The first attribute of the target (the node itself for an empty xpath)
    // whose local or qualified name is the name.
    static std::wstring GetAttributeValue(const XmlNode& node, const std::wstring& xpath,
                                          const std::wstring& name, bool required);
    // Changes the attribute in place or appends it after the existing ones.
    static void SetAttributeValue(const XmlNode& node, const std::wstring& xpath, const std::wstring& name,
                                  const std::wstring& text);
    static bool NodeExists(const XmlNode& node, const std::wstring& xpath);

    static void AddChildNode(const XmlNode& parent, const XmlNode& child, bool clone, bool asFirst);
    static void AddChildNodeAt(const XmlNode& node, const std::wstring& xpath, const XmlNode& child,
                               bool clone, bool asFirst);
    // Inserts the child after the leading children named in precedingNames
    // (qualified or local name), keeping the order a schema prescribes.
    static void InsertChildInOrder(const XmlNode& parent, const XmlNode& child,
                                   const std::vector<std::wstring>& precedingNames);
    static void RemoveXMLAttribute(const XmlNode& element, const std::wstring& name);
    static void RemoveXMLElement(const XmlNode& node);
    static void ReplaceXMLElement(const XmlNode& oldNode, const XmlNode& newNode);
    // A deep copy of the source as a new element of the source's document,
    // named `name` (the source's name when empty), not yet placed anywhere.
    static XmlNode CloneNode(const XmlNode& source, const std::wstring& name);
};
