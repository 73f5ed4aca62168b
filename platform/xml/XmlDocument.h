#pragma once
// An XML document: the owner of a tree of XmlNode handles, with the loading,
// validation, query and serialisation behaviour of the original DOM.
//
// - Loading never reads external entities, DTDs or the network, whatever
//   ResolveExternals says (the flag is kept for callers, never acted on).
//   The system's documents need no document type: one that declares
//   entities or attribute lists is refused, any other DOCTYPE is not kept.
// - Documents from outside are bounded (XmlInputLimits.h: size, attributes
//   per element, namespace declarations in scope); beyond a bound a load
//   fails with a parse error. Load(path) reads regular files only; every
//   failure to read one is a parse error with kXmlFileError.
// - White-space-only text nodes are dropped at load, except under
//   xml:space="preserve".
// - A failed load leaves the document empty and fills ParseError().
// - With ValidateOnParse (the default) and a schema cache, a load also checks
//   every element of a namespace that has a schema and fills in default
//   attributes (XmlSchemaCache.h). Without a cache it checks well-formedness.
//   A schema is never fetched from an "x-schema:" name or any other place.
// - Copies of an XmlDocument share one document, as references to the
//   original DOM object do. A load replaces the tree; handles taken before
//   stay valid (the old tree is kept until the document goes) but are no
//   longer part of the document's tree.
//
// Thread: used by one thread at a time; sharing needs the caller's lock.
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlParseError.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class XmlSchemaCache;

class XmlDocument {
public:
    // A new empty document.
    XmlDocument();

    bool LoadXml(std::wstring_view text);
    bool Load(const std::wstring& path);
    const XmlParseError& ParseError() const;

    bool ValidateOnParse() const;
    void SetValidateOnParse(bool validate);
    bool ResolveExternals() const;
    void SetResolveExternals(bool resolve);
    std::shared_ptr<XmlSchemaCache> Schemas() const;
    void SetSchemas(std::shared_ptr<XmlSchemaCache> schemas);

    // "xmlns:p='uri' xmlns:q='uri' ": the prefixes of queries. A text that is
    // not such a list is ignored (false) and the previous setting stays; an
    // empty text removes the setting.
    bool SetSelectionNamespaces(std::wstring_view declarations);
    std::wstring SelectionNamespaces() const;

    // The document node and its root element.
    XmlNode Node() const;
    XmlNode DocumentElement() const;

    XmlNode CreateElement(std::wstring_view name) const;
    XmlNode CreateElementNs(std::wstring_view name, std::wstring_view namespaceUri) const;
    // The original createNode: an element in the namespace; an attribute whose
    // prefix binds where it is placed (the namespace is not used); a
    // processing instruction named so; other kinds empty.
    XmlNode CreateNode(XmlNodeType type, std::wstring_view name, std::wstring_view namespaceUri) const;
    XmlNode CreateAttribute(std::wstring_view name) const;
    XmlNode CreateTextNode(std::wstring_view text) const;
    XmlNode CreateCDataSection(std::wstring_view text) const;
    XmlNode CreateComment(std::wstring_view text) const;
    XmlNode CreateProcessingInstruction(std::wstring_view target, std::wstring_view data) const;
    // A copy of a node of any document, owned by this one and not yet placed.
    XmlNode ImportNode(const XmlNode& node, bool deep) const;

    XmlNode AppendChild(const XmlNode& child) const { return Node().AppendChild(child); }
    std::wstring Xml() const;
    XmlNodeList SelectNodes(std::wstring_view query) const { return Node().SelectNodes(query); }
    XmlNode SelectSingleNode(std::wstring_view query) const { return Node().SelectSingleNode(query); }

    // The namespace URIs declared in the document, in document order, each once.
    std::vector<std::wstring> Namespaces() const;

private:
    friend class XmlNode;
    explicit XmlDocument(std::shared_ptr<XmlDocumentState> state) : m_state(std::move(state)) {}
    bool Parse(const std::string& utf8, std::wstring_view source, const std::wstring& url);
    // Leaves the document empty with the error.
    void Fail(XmlParseError error);

    std::shared_ptr<XmlDocumentState> m_state;
};
