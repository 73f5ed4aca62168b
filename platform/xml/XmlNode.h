#pragma once
// A node of an XML document as a cheap handle (an empty handle instead of a
// null pointer), with the behaviour the system relies on from the original
// DOM. A handle keeps its document alive; it never owns the node itself: every
// node, also one created or removed and not in the tree, belongs to its
// document until the document goes.
//
// Decisions where the original DOM is not explicit:
// - Text() of an element or document is the concatenated text of its text and
//   CDATA descendants with leading and trailing white space removed; of an
//   attribute, text, CDATA, comment or processing instruction it is the value
//   unchanged.
// - Attributes() lists an element's namespace declarations ("xmlns",
//   "xmlns:p") first, in their order, then its other attributes in document
//   order; SetAttribute and SetAttributeNode append a new attribute at the end.
// - The parent of an attribute is empty, as in the DOM.
// - A name with a prefix given to CreateElement or SetAttribute binds to the
//   namespace that prefix has where the node is placed (or, for a new
//   element, at the document's root); an unknown prefix stays part of the
//   name until a declaration of it is in scope. Xml() raises ComError(E_FAIL)
//   for a name whose prefix is still unknown: no text loads into it.
// - Setting an attribute through another prefix of the same namespace sets
//   the attribute there is. A namespace declaration that contradicts the
//   namespace of the element's own name or of its attributes is refused.
// - Setters and the document's create functions refuse (ComError
//   E_INVALIDARG) text holding a character that XML cannot carry, U+0000
//   included, rather than cut or replace it.
// - Inserting a node of another document inserts a deep copy of it.
// - Queries on a node outside the tree (made, removed, imported, or left
//   from before a load) give the answers they give inside a tree.
//
// Thread: a document and its nodes are used by one thread at a time; sharing
// them between threads needs the caller's lock.
#include "platform/com/Variant.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;
struct _xmlNs;
class XmlDocument;
class XmlDocumentState;
class XmlNodeList;

// The node kinds with the numbers of the original DOM.
enum class XmlNodeType {
    None = 0,
    Element = 1,
    Attribute = 2,
    Text = 3,
    CData = 4,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
};

class XmlNode {
public:
    XmlNode() = default;

    explicit operator bool() const { return m_node != nullptr; }
    friend bool operator==(const XmlNode& a, const XmlNode& b) {
        return a.m_node == b.m_node && a.m_namespaceDeclaration == b.m_namespaceDeclaration;
    }

    XmlNodeType Type() const;
    // Qualified name as written ("fdt:tag"); "#text", "#cdata-section",
    // "#comment", "#document" for the unnamed kinds.
    std::wstring Name() const;
    // Local name; empty for the unnamed kinds.
    std::wstring BaseName() const;
    std::wstring Prefix() const;
    std::wstring NamespaceUri() const;

    // The DOM's nodeValue: text for attributes, text, CDATA, comments and
    // processing instructions; VT_NULL for elements and documents.
    Variant NodeValue() const;
    // Raises ComError(E_FAIL) for elements and documents.
    void SetNodeValue(std::wstring_view value) const;
    std::wstring Text() const;
    // An element's children are replaced by one text node (none for "").
    void SetText(std::wstring_view text) const;
    // The value in its schema type after a validating load, read from the
    // text as validation reads it (XdrValueText); otherwise the text. Raises
    // ComError(DISP_E_OVERFLOW or DISP_E_TYPEMISMATCH) when a typed node's
    // text no longer fits its type.
    Variant TypedValue() const;
    // The schema data type ("ui1", "string", ...) of a validated node, or "".
    std::wstring DataType() const;

    XmlDocument OwnerDocument() const;
    XmlNode Parent() const;
    XmlNode FirstChild() const;
    XmlNode LastChild() const;
    XmlNode NextSibling() const;
    XmlNodeList ChildNodes() const;
    bool HasChildNodes() const { return static_cast<bool>(FirstChild()); }

    XmlNodeList Attributes() const;
    // An attribute by qualified name; empty when missing.
    XmlNode GetAttributeNode(std::wstring_view name) const;
    std::optional<std::wstring> GetAttribute(std::wstring_view name) const;
    // Changes the value in place or appends a new attribute.
    void SetAttribute(std::wstring_view name, std::wstring_view value) const;
    // As above with the value converted to text.
    void SetAttribute(std::wstring_view name, const VARIANT& value) const;
    // Adds an attribute node made by the document (replacing one of the same
    // name in its place); returns the replaced attribute or an empty handle.
    XmlNode SetAttributeNode(const XmlNode& attribute) const;
    // Removing a missing attribute is no failure.
    void RemoveAttribute(std::wstring_view name) const;

    // The tree operations raise ComError for a move that is not allowed (a
    // node into itself, a second root element, an attribute as a child).
    XmlNode AppendChild(const XmlNode& child) const;
    // An empty reference appends.
    XmlNode InsertBefore(const XmlNode& child, const XmlNode& reference) const;
    XmlNode RemoveChild(const XmlNode& child) const;
    XmlNode ReplaceChild(const XmlNode& newChild, const XmlNode& oldChild) const;
    XmlNode CloneNode(bool deep) const;

    // Well-formed text of the node and its descendants, every value escaped,
    // that loads into the same tree (XmlSerializer.h).
    std::wstring Xml() const;

    // Queries in the original default selection language; see XmlQuery.h.
    XmlNodeList SelectNodes(std::wstring_view query) const;
    XmlNode SelectSingleNode(std::wstring_view query) const;

    // The namespace a prefix has at this node ("" for the default namespace);
    // nullopt when it is not declared.
    std::optional<std::wstring> LookupNamespaceUri(std::wstring_view prefix) const;

private:
    friend class XmlDocument;
    friend class XmlDocumentState;
    friend class XmlQuery;
    friend class XdrValidator;
    XmlNode(std::shared_ptr<XmlDocumentState> document, _xmlNode* node,
            _xmlNs* namespaceDeclaration = nullptr)
        : m_document(std::move(document)), m_node(node), m_namespaceDeclaration(namespaceDeclaration) {}

    void Require() const;
    void RequireElement() const;
    XmlNode Wrap(_xmlNode* node) const;
    bool IsNamespaceDeclaration() const { return m_namespaceDeclaration != nullptr; }

    std::shared_ptr<XmlDocumentState> m_document;
    // The node; for a namespace declaration the element that declares it.
    _xmlNode* m_node = nullptr;
    _xmlNs* m_namespaceDeclaration = nullptr;
};

// A snapshot list of nodes (a query result, children or attributes).
class XmlNodeList {
public:
    XmlNodeList() = default;
    explicit XmlNodeList(std::vector<XmlNode> nodes) : m_nodes(std::move(nodes)) {}

    std::size_t Length() const { return m_nodes.size(); }
    // Empty handle when the index is out of range.
    XmlNode Item(std::size_t index) const { return index < m_nodes.size() ? m_nodes[index] : XmlNode(); }
    // The walk of the original node lists: next node, or empty at the end.
    XmlNode NextNode() { return Item(m_position++); }
    void Reset() { m_position = 0; }

    auto begin() const { return m_nodes.begin(); }
    auto end() const { return m_nodes.end(); }

private:
    std::vector<XmlNode> m_nodes;
    std::size_t m_position = 0;
};
