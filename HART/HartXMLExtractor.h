#pragma once
// CHartXMLExtractor: reads the frame's answer to a HART data exchange: the
// reply bytes, taken from their hexadecimal text here where the answer enters,
// and the reply status. It keeps the answer of the last successful load; a
// failed load keeps the previous one. An answer in the plain form frames send
// is read in one pass over its text, and parsed only when a query asks for
// its document; any other is parsed once, and the CommunicationError check
// and both reads walk that one document, without compiling a query.
// Thread: no lock; each exchange loads its answer into an extractor of its
// own. Owner: the HART device access, for one exchange.
#include "HART/HARTResponseStatus.h"
#include "HART/HartAnswerScanner.h"
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CHartXMLExtractor {
public:
    virtual ~CHartXMLExtractor() = default;

    // 526 when the answer does not parse.
    void LoadXML(const std::wstring& answer);
    // Whether the loaded answer is an FDT CommunicationError document.
    bool IsCommunicationError() const;
    // The error a CommunicationError answer names ("timeout", say); empty for any other answer.
    std::wstring CommunicationErrorName() const;
    // The first node the query selects, with the answer prefixes (fdt,
    // fdthart, dtminfo, dt, hartident, ident, appId); none when not required,
    // else 545 naming the query. 528 before any answer was loaded.
    XmlNode GetNode(const std::wstring& query, bool required) const;
    // Empty when the answer carries no bytes. Text that is not two
    // hexadecimal digits per byte raises 555.
    std::vector<std::uint8_t> GetResponseData() const;
    // A status byte or value that is no unsigned 8-bit number raises ComError.
    HARTResponseStatus GetResponseStatus() const;

private:
    const XmlDocument& Document() const;
    // Read by the scan at the load, or by one walk of the document when first asked.
    const HartAnswerFields& Fields() const;
    [[noreturn]] static void FailMissing(const wchar_t* query);

    // A scanned answer is parsed when a query first needs its document.
    mutable std::optional<XmlDocument> m_document;
    std::wstring m_scannedAnswer;
    mutable std::optional<HartAnswerFields> m_fields;
    // The answer prefixes are set on the document when a query first needs them.
    mutable bool m_namespacesApplied = false;
};
