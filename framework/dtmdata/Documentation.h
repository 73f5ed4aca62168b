#pragma once
// CDocumentation: builds an FDT documentation document (DTMDocumentationSchema)
// with a cursor: variables go into the current list, units and ranges to the
// variable added last. Nested lists come before the variables of a list.
// Thread: one thread from construction to GetXML; no lock. Owner: the
// documentation service that builds the document.
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <optional>
#include <string>

class CDocumentation {
public:
    CDocumentation() = default;
    virtual ~CDocumentation() = default;
    CDocumentation(const CDocumentation&) = delete;
    CDocumentation& operator=(const CDocumentation&) = delete;

    // Loads the template (validation requested); a failure leaves the
    // previous document and cursor as they were.
    void Initialize(const std::wstring& title, const std::wstring& name, const std::wstring& vendor,
                    const std::wstring& version, const std::wstring& date, const std::wstring& topListName);
    void PushVariableList(const std::wstring& listName);
    // Back to the enclosing list; the top list stays current.
    void PopVariableList();
    // Status flag 0 writes none.
    void AddDocumentVariable(const std::wstring& name, const std::wstring& display, std::int32_t statusFlag);
    // An empty unit adds nothing.
    void AddUnit(const std::wstring& unit);
    // Two empty limits add nothing.
    void AddRange(const std::wstring& lowerLimit, const std::wstring& upperLimit);
    // Empty without a document.
    std::wstring GetXML() const;
    std::optional<XmlDocument> GetDocument() const { return m_document; }

private:
    XmlNode CreateDocumentationElement(const wchar_t* name) const;
    XmlNode CreateFdtElement(const wchar_t* name) const;
    XmlNode FirstList() const;

    std::optional<XmlDocument> m_document;
    XmlNode m_currentList;
    XmlNode m_lastVariable;
};
