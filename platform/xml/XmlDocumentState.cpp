/*
 * Owns the libxml2 trees behind a document and answers cached questions about the namespaces of
 * the current one. ReplaceTree sets the old tree aside with its detached nodes and retired
 * declarations, and the destructor frees them all. Scan fills both namespace results in one walk
 * and repeats it only after Touch has changed the version.
 */
#include "platform/xml/XmlDocumentState.h"

XmlDocumentState::XmlDocumentState() {
    EnsureXmlLibrary();
    m_tree.doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
}

XmlDocumentState::~XmlDocumentState() {
    Free(m_tree);
    for (auto& tree : m_oldTrees) {
        Free(tree);
    }
}

void XmlDocumentState::Free(Tree& tree) {
    // Detached nodes first: freeing them consults the document's dictionary.
    for (xmlNode* node : tree.detached) {
        xmlFreeNode(node);
    }
    tree.detached.clear();
    xmlFreeDoc(tree.doc);
    tree.doc = nullptr;
    // Nodes may still refer to these declarations, so they go after the tree.
    for (xmlNs* ns : tree.retiredNamespaces) {
        xmlFreeNs(ns);
    }
    tree.retiredNamespaces.clear();
}

void XmlDocumentState::ReplaceTree(xmlDoc* doc) {
    m_oldTrees.push_back(std::move(m_tree));
    // Moving copies the raw document pointer and leaves the containers unspecified, hence the
    // reset.
    m_tree = Tree{};
    m_tree.doc = doc;
    Touch();
}

const std::map<std::wstring, std::wstring>& XmlDocumentState::DocumentPrefixes() {
    Scan();
    return m_documentPrefixes;
}

std::optional<std::wstring> XmlDocumentState::UnprefixedNamespace() {
    Scan();
    return m_unprefixedNamespace;
}

// Climbs to the topmost ancestor: a detached subtree ends at its own top, an older tree at its
// former document.
bool XmlDocumentState::InTree(const xmlNode* node) const {
    while (node && node->parent) {
        node = node->parent;
    }
    return node == reinterpret_cast<const xmlNode*>(m_tree.doc);
}

void XmlDocumentState::Scan() {
    if (m_scannedVersion == m_version)
        return;
    m_documentPrefixes.clear();
    std::set<std::wstring> unprefixed;
    std::set<std::wstring> prefixed;
    // Iterative walk: documents from outside may be deeply nested.
    xmlNode* node = xmlDocGetRootElement(m_tree.doc);
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlNs* ns = node->nsDef; ns; ns = ns->next) {
                if (ns->prefix) {
                    // emplace ignores a prefix already present, so the first URI in document order
                    // stays.
                    m_documentPrefixes.emplace(FromXmlText(ns->prefix), FromXmlText(ns->href));
                }
            }
            if (node->ns && node->ns->prefix) {
                prefixed.insert(FromXmlText(node->ns->href));
            } else {
                unprefixed.insert(node->ns ? FromXmlText(node->ns->href) : std::wstring());
            }
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        // Climbs until an ancestor has a next sibling; reaching the document node ends the walk.
        while (node && !node->next) {
            node = node->parent;
            if (node && node->type == XML_DOCUMENT_NODE)
                node = nullptr;
        }
        if (node)
            node = node->next;
    }
    m_unprefixedNamespace.reset();
    // With no unprefixed elements the answer is "". If "u" is used both with and without a prefix,
    // it stays nullopt.
    if (unprefixed.empty()) {
        m_unprefixedNamespace = std::wstring();
    } else if (unprefixed.size() == 1 && !prefixed.contains(*unprefixed.begin())) {
        m_unprefixedNamespace = *unprefixed.begin();
    }
    m_scannedVersion = m_version;
}
