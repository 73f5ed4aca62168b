#pragma once
// Internal to the XML layer: what a document and all handles to it share, the
// libxml2 tree and every node that belongs to it without being in the tree.
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XmlParseError.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class XmlSchemaCache;

class XmlDocumentState {
public:
    XmlDocumentState();
    XmlDocumentState(const XmlDocumentState&) = delete;
    XmlDocumentState& operator=(const XmlDocumentState&) = delete;
    ~XmlDocumentState();

    xmlDoc* Doc() const { return m_tree.doc; }
    // Takes a parsed tree in place of the current one; the current one is kept
    // until the state goes, because handles may still point into it.
    void ReplaceTree(xmlDoc* doc);

    // A node (or attribute) made for this document and not placed yet.
    void AddDetached(xmlNode* node) { m_tree.detached.insert(node); }
    void RemoveDetached(xmlNode* node) { m_tree.detached.erase(node); }
    // A namespace declaration taken off its element; nodes may still use it.
    void Retire(xmlNs* ns) { m_tree.retiredNamespaces.push_back(ns); }

    // Counts changes of the elements and declarations, so that scans of the
    // tree can be cached.
    void Touch() { ++m_version; }

    // The namespaces declared in the document: the first URI of each prefix in
    // document order.
    const std::map<std::wstring, std::wstring>& DocumentPrefixes();
    // The one namespace of all elements of the tree written without prefix
    // ("" for none), when no element written with a prefix shares it; nullopt
    // otherwise. Queries in the tree then match names without prefix by a
    // plain name test.
    std::optional<std::wstring> UnprefixedNamespace();
    // Whether the node (or attribute) is part of the document's tree, not
    // made, removed or imported and not placed, or left from before a load.
    bool InTree(const xmlNode* node) const;

    XmlParseError parseError;
    bool validateOnParse = true;
    bool resolveExternals = false;
    bool hasDeclaration = false;
    std::shared_ptr<XmlSchemaCache> schemas;
    std::wstring selectionNamespaceText;
    // Set while a selection-namespace text is in force.
    bool hasSelectionNamespaces = false;
    std::map<std::wstring, std::wstring> selectionNamespaces;

private:
    struct Tree {
        xmlDoc* doc = nullptr;
        std::unordered_set<xmlNode*> detached;
        std::vector<xmlNs*> retiredNamespaces;
    };
    static void Free(Tree& tree);
    void Scan();

    Tree m_tree;
    std::vector<Tree> m_oldTrees;
    unsigned m_version = 0;
    unsigned m_scannedVersion = ~0u;
    std::map<std::wstring, std::wstring> m_documentPrefixes;
    std::optional<std::wstring> m_unprefixedNamespace;
};
