/*
 * Loads a text, runs one query and hands out the selected nodes one by one; a load that throws
 * leaves the earlier walk in place.
 */
#include "framework/foundation/XMLNodeIterator.h"

#include "framework/foundation/XMLLoader.h"
#include "platform/com/ComError.h"

void CXMLNodeIterator::Open(const std::wstring& xml, const std::wstring& xpath, bool validate,
                            const INamespaceManager& manager) {
    XmlDocument document = GetXMLLoader().LoadFromString(xml, validate, manager);
    m_nodes = document.SelectNodes(xpath);
    m_nodes.Reset();
    m_document = std::move(document);
    m_current = XmlNode();
    m_xpath = xpath;
}

bool CXMLNodeIterator::MoveNext() {
    // Past the end the current node is empty, and GetValue throws.
    m_current = m_nodes.NextNode();
    return static_cast<bool>(m_current);
}

Variant CXMLNodeIterator::GetValue() const {
    if (!m_current)
        throw ComError(E_POINTER);
    return m_current.NodeValue();
}
