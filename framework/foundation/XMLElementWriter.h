#pragma once
// Writes nested elements into a document: AddElement descends into the new
// element, CloseElement climbs back to its parent (or to the document).
// Thread: one at a time. Owner: its creator; it keeps its document and
// current element alive.
#include "platform/com/Variant.h"
#include "platform/xml/XmlDocument.h"

#include <string>

class CXMLElementWriter {
public:
    // An empty start element starts at the document itself.
    CXMLElementWriter(XmlDocument document, XmlNode startElement);

    void AddElement(const std::wstring& name);
    void AddElementNS(const std::wstring& name, const std::wstring& namespaceUri);
    // ComError E_POINTER while the writer stands at the document.
    void SetAttribute(const std::wstring& name, const VARIANT& value);
    void CloseElement();

private:
    void Append(const XmlNode& element);

    XmlDocument m_document;
    XmlNode m_current;
};
