/*
 * Keeps one cursor, m_current, that moves down with each added element and up with each close; an
 * empty cursor stands for the document itself.
 */
#include "framework/foundation/XMLElementWriter.h"

#include "platform/com/ComError.h"

CXMLElementWriter::CXMLElementWriter(XmlDocument document, XmlNode startElement)
    : m_document(std::move(document)), m_current(std::move(startElement)) {}

void CXMLElementWriter::Append(const XmlNode& element) {
    (m_current ? m_current : m_document.Node()).AppendChild(element);
    m_current = element;
}

void CXMLElementWriter::AddElement(const std::wstring& name) {
    Append(m_document.CreateElement(name));
}

void CXMLElementWriter::AddElementNS(const std::wstring& name, const std::wstring& namespaceUri) {
    Append(m_document.CreateNode(XmlNodeType::Element, name, namespaceUri));
}

void CXMLElementWriter::SetAttribute(const std::wstring& name, const VARIANT& value) {
    if (!m_current)
        throw ComError(E_POINTER);
    m_current.SetAttribute(name, value);
}

void CXMLElementWriter::CloseElement() {
    if (!m_current)
        return;
    // The root element's parent is the document node, not an element, so closing the root empties
    // the cursor. A further close then does nothing.
    const XmlNode parent = m_current.Parent();
    m_current = parent && parent.Type() == XmlNodeType::Element ? parent : XmlNode();
}
