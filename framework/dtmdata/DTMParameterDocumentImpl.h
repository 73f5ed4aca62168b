#pragma once
// CDTMParameterDocumentImpl: the parameter document in the platform DOM.
// With an owner it is the DTM's own document, built once from a built-in
// template and refreshed by every GetParameters; without one it is a
// scratch document that a received or a child DTM's text is parsed into and
// read back. Loads translate braced attribute values; a failed load leaves
// no document. Selections use the prefixes the document itself declares.
// Thread: one thread at a time; no lock. Owner: the framework implementation
// object (own document) or the operation using it (scratch); the owner is
// not owned.
#include "framework/dtmdata/DTMParameterDocument.h"

class IDTMParameterDocumentOwner;
struct IUnknown;

class CDTMParameterDocumentImpl : public CDTMParameterDocument {
public:
    // The text Initialize loads when it is given none.
    static const wchar_t* const kBuiltInTemplate;

    CDTMParameterDocumentImpl() = default;

    // Keeps the owner (may be null), then loads the text or the built-in template.
    void Initialize(IDTMParameterDocumentOwner* owner, const std::wstring& xml);

    std::wstring GetParameters() override;
    void SetDataSetState(std::int32_t state) override;
    std::int32_t GetDataSetState() override;
    std::wstring GetTag() override;
    // Changes an existing tag attribute only.
    void SetTag(const std::wstring& tag) override;
    // "" without document.
    std::wstring GetXML() override;
    void SetBusInformation(const CBusInformation& busInformation) override;
    void ApplyTo(CBusInformation& busInformation) override;
    void LoadTemplate(const std::wstring& xml) override;
    void LoadTemplateFromFile(const std::wstring& path) override;
    std::optional<XmlDocument> GetDocument() override { return m_document; }
    bool HasExportedVariables() override;
    void SetModifiedInDevice(bool modified) override;
    // A missing attribute is false; a text other than "0", "1", "false" and
    // "true" throws the conversion's standard exception.
    bool IsModifiedInDevice() override;

private:
    XmlNode Root() const;
    template <class LoadInto> void Load(const wchar_t* function, LoadInto loadInto);
    void Translate();
    void FillTemplate();
    // Takes the refreshed document's text as the document, without the nodes
    // the refresh replaced.
    void DropReplacedNodes(const std::wstring& xml);
    void FillTag();
    void FillStorageState();
    void FillDeviceType();
    void FillChannels();
    // Adds the channel's bus categories and modes to its reference.
    void FillChannelInformation(IUnknown& channel, const XmlNode& reference);
    // Whether a channel reference anywhere in the document has the identifier.
    bool IsReferenced(const std::wstring& identifier) const;

    std::optional<XmlDocument> m_document;
    IDTMParameterDocumentOwner* m_owner = nullptr; // not owned, null for scratch documents
};
