/*
 * Reads and edits document nodes through short queries, each call on its own with no state kept
 * between calls. The readers check the node, select a target and answer its value, an empty text,
 * or an exception that names the query or attribute. The editing calls rest on the DOM's own
 * insert, remove and replace, where removal and replacement go through the parent and new nodes
 * come from the owner document of the node they join.
 */
#include "framework/foundation/XMLUtilities.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"
#include "platform/com/ComError.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>

namespace {
[[noreturn]] void ThrowInvalidArgument(const std::wstring& location) {
    throw CBaseException(location, ErrorCode::kInvalidArgument, std::wstring());
}

XmlNode SelectTarget(const XmlNode& node, const std::wstring& xpath) {
    return xpath.empty() ? node : node.SelectSingleNode(xpath);
}

// The query has to reach an attribute or a text node, since the null value of an element is
// refused here.
std::wstring ValueText(const XmlNode& node) {
    Variant value = node.NodeValue();
    if (value.vt != VT_BSTR)
        throw ComError(DISP_E_TYPEMISMATCH);
    // Takes the string out of the variant before adopting it, so that one owner frees it and not
    // both.
    return Bstr::Adopt(std::exchange(value.bstrVal, nullptr)).Str();
}

// Either form of the name counts: a node fdt:BusCategory is found under fdt:BusCategory as well as
// under BusCategory.
bool HasName(const XmlNode& node, const std::vector<std::wstring>& names) {
    const std::wstring name = node.Name(), baseName = node.BaseName();
    return std::any_of(names.begin(), names.end(), [&](const std::wstring& candidate) {
        return candidate == name || candidate == baseName;
    });
}
} // namespace

std::wstring CXMLUtilities::GetNodeValue(const XmlNode& node, const std::wstring& xpath, bool required) {
    const std::wstring location = ZELMAR_LOCATION(LocationText::kCXMLUtilities_GetNodeValue);
    if (!node)
        ThrowInvalidArgument(location);
    if (const XmlNode target = node.SelectSingleNode(xpath))
        return ValueText(target);
    if (required)
        throw CBaseException(location, ErrorCode::kInvalidXPath, xpath);
    return {};
}

Variant CXMLUtilities::GetNodeValueVariant(const XmlNode& node, const std::wstring& xpath, bool required) {
    const std::wstring location = ZELMAR_LOCATION(LocationText::kCXMLUtilities_GetNodeValueVariant);
    if (!node)
        ThrowInvalidArgument(location);
    if (const XmlNode target = node.SelectSingleNode(xpath))
        return target.NodeValue();
    if (required)
        throw CBaseException(location, ErrorCode::kInvalidXPath, xpath);
    return Variant(L"");
}

void CXMLUtilities::SetNodeValue(const XmlNode& node, const std::wstring& xpath, const std::wstring& text) {
    if (!node)
        return;
    if (const XmlNode target = node.SelectSingleNode(xpath))
        target.SetNodeValue(text);
}

std::wstring CXMLUtilities::GetAttributeValue(const XmlNode& node, const std::wstring& xpath,
                                              const std::wstring& name, bool required) {
    const std::wstring location = ZELMAR_LOCATION(LocationText::kCXMLUtilities_GetAttributeValue);
    if (!node)
        ThrowInvalidArgument(location);
    const XmlNode target = SelectTarget(node, xpath);
    // A missing target reports the query, while a missing attribute further down reports the
    // attribute's name, so the two cases can be told apart.
    if (!target) {
        if (required)
            throw CBaseException(location, ErrorCode::kInvalidXPath, xpath);
        return {};
    }
    for (const XmlNode& attribute : target.Attributes())
        if (attribute.BaseName() == name || attribute.Name() == name)
            return ValueText(attribute);
    if (required)
        throw CBaseException(location, ErrorCode::kMissingXmlAttribute, name);
    return {};
}

void CXMLUtilities::SetAttributeValue(const XmlNode& node, const std::wstring& xpath,
                                      const std::wstring& name, const std::wstring& text) {
    if (!node)
        ThrowInvalidArgument(ZELMAR_LOCATION(LocationText::kCXMLUtilities_SetAttributeValue));
    const XmlDocument document = node.OwnerDocument();
    const XmlNode target = SelectTarget(node, xpath);
    if (!target)
        return;
    // GetAttributeValue compares local names too, but this query goes by the name as written: with
    // fdt:tag present, the name tag does not find it and a separate attribute tag is added.
    if (const XmlNode attribute = target.SelectSingleNode(L"./@" + name)) {
        attribute.SetNodeValue(text);
        return;
    }
    const XmlNode attribute = document.CreateAttribute(name);
    attribute.SetNodeValue(text);
    target.SetAttributeNode(attribute);
}

bool CXMLUtilities::NodeExists(const XmlNode& node, const std::wstring& xpath) {
    return node && node.SelectSingleNode(xpath);
}

void CXMLUtilities::AddChildNode(const XmlNode& parent, const XmlNode& child, bool clone, bool asFirst) {
    if (!parent)
        throw ComError(E_POINTER);
    // Without a clone the child itself goes in and leaves the place it had before; the deep clone
    // keeps the original where it is.
    const XmlNode inserted = clone ? child.CloneNode(true) : child;
    // With asFirst and a parent without children there is nothing to insert before, so the child
    // is appended.
    if (const XmlNode first = parent.FirstChild(); asFirst && first)
        parent.InsertBefore(inserted, first);
    else
        parent.AppendChild(inserted);
}

void CXMLUtilities::AddChildNodeAt(const XmlNode& node, const std::wstring& xpath, const XmlNode& child,
                                   bool clone, bool asFirst) {
    if (!node)
        throw ComError(E_POINTER);
    // A query that selects nothing gives an empty parent, which AddChildNode refuses with
    // E_POINTER.
    AddChildNode(node.SelectSingleNode(xpath), child, clone, asFirst);
}

void CXMLUtilities::InsertChildInOrder(const XmlNode& parent, const XmlNode& child,
                                       const std::vector<std::wstring>& precedingNames) {
    if (!parent)
        throw ComError(E_POINTER);
    // Stops at the first child outside the list: with children A, B, C and the names A and B, the
    // new child lands before C. A comment or text node between them ends the run as well, unless
    // its name is listed.
    for (XmlNode existing = parent.FirstChild(); existing; existing = existing.NextSibling()) {
        if (!HasName(existing, precedingNames)) {
            parent.InsertBefore(child, existing);
            return;
        }
    }
    parent.AppendChild(child);
}

void CXMLUtilities::RemoveXMLAttribute(const XmlNode& element, const std::wstring& name) {
    const std::wstring location = ZELMAR_LOCATION(LocationText::kCXMLUtilities_RemoveXMLAttribute);
    if (!element || element.Type() != XmlNodeType::Element)
        ThrowInvalidArgument(location);
    try {
        element.RemoveAttribute(name);
    } catch (const ComError&) {
        // A failure of the DOM call becomes the same misuse exception as a wrong node, so callers
        // meet one kind.
        ThrowInvalidArgument(location);
    }
}

void CXMLUtilities::RemoveXMLElement(const XmlNode& node) {
    const std::wstring location = ZELMAR_LOCATION(LocationText::kCXMLUtilities_RemoveXMLElement);
    // A detached node has no parent to remove it from and ends in the same exception as an empty
    // node.
    const XmlNode parent = node ? node.Parent() : XmlNode();
    if (!parent || !parent.RemoveChild(node))
        ThrowInvalidArgument(location);
}

void CXMLUtilities::ReplaceXMLElement(const XmlNode& oldNode, const XmlNode& newNode) {
    const std::wstring location = ZELMAR_LOCATION(LocationText::kCXMLUtilities_ReplaceXMLElement);
    const XmlNode parent = oldNode ? oldNode.Parent() : XmlNode();
    if (!newNode || !parent || !parent.ReplaceChild(newNode, oldNode))
        ThrowInvalidArgument(location);
}

XmlNode CXMLUtilities::CloneNode(const XmlNode& source, const std::wstring& name) {
    const std::wstring location = ZELMAR_LOCATION(LocationText::kCXMLUtilities_CloneNode);
    if (!source)
        ThrowInvalidArgument(location);
    const XmlDocument document = source.OwnerDocument();
    // A new name changes the top element alone: it stays in the source's namespace, and the
    // recursion below passes an empty name so that the children keep theirs.
    const XmlNode copy =
        document.CreateNode(XmlNodeType::Element, name.empty() ? source.Name() : name, source.NamespaceUri());
    if (!copy)
        throw CBaseException(location, ErrorCode::kUnknownError, L"Fail to create new XML node.");
    for (const XmlNode& attribute : source.Attributes()) {
        const XmlNode attributeCopy = document.CreateAttribute(attribute.Name());
        attributeCopy.SetNodeValue(ValueText(attribute));
        copy.SetAttributeNode(attributeCopy);
    }
    for (XmlNode child = source.FirstChild(); child; child = child.NextSibling()) {
        // Text, CDATA and comments keep their kind; an element named after
        // them ("#text") would not even be well-formed.
        copy.AppendChild(child.Type() == XmlNodeType::Element ? CloneNode(child, L"")
                                                              : child.CloneNode(true));
    }
    return copy;
}
