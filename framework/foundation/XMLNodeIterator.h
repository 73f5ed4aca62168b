#pragma once
// Walks the nodes that one query selects in a document loaded from text:
// Open, then MoveNext until it answers false, reading GetValue after each
// true. Thread: one at a time. Owner: its creator; it keeps its document
// alive until it is opened again or destroyed.
#include "framework/foundation/NamespaceManager.h"
#include "platform/com/Variant.h"
#include "platform/xml/XmlDocument.h"

#include <optional>
#include <string>

class CXMLNodeIterator {
public:
    // Loads through the process-wide loader; a load failure throws as there.
    void Open(const std::wstring& xml, const std::wstring& xpath, bool validate,
              const INamespaceManager& manager);
    bool MoveNext();
    // The current node's value; ComError E_POINTER without a current node.
    Variant GetValue() const;

private:
    std::optional<XmlDocument> m_document;
    XmlNodeList m_nodes;
    XmlNode m_current;
    std::wstring m_xpath;
};
