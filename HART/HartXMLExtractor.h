#pragma once
// CHartXMLExtractor: reads the frame's answer to a HART data exchange: the
// reply bytes as hexadecimal text and the reply status. It keeps the document
// of the last successful load; a failed load keeps the previous one.
// Thread: no lock; its owner uses it for one transaction at a time under the
// device-access mutex. Owner: the HART device access.
#include "HART/HARTResponseStatus.h"
#include "framework/foundation/NamespaceManager.h"
#include "platform/xml/XmlDocument.h"

#include <optional>
#include <string>

class CHartXMLExtractor {
public:
    CHartXMLExtractor();
    virtual ~CHartXMLExtractor() = default;

    // 526 when the answer does not parse.
    void LoadXML(const std::wstring& answer);
    // The first node the query selects; none when not required, else 545
    // naming the query. 528 before any answer was loaded.
    XmlNode GetNode(const std::wstring& query, bool required) const;
    // Empty when the answer carries no bytes.
    std::wstring GetResponseData() const;
    // A status byte or value that is no unsigned 8-bit number raises ComError.
    HARTResponseStatus GetResponseStatus() const;

private:
    std::optional<XmlDocument> m_document;
    CNamespaceManager m_namespaces;
};
