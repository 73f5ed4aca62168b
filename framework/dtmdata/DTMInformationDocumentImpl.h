#pragma once
// CDTMInformationDocumentImpl: the information document in the platform DOM.
// Selections are written as the document writes its names: unprefixed for the
// information schema's own elements, "fdt:" for the FDT data types.
// A failed load leaves no document; the operations then fail (GetXML 528).
// The FDT version of the frame comes from the status; without one the frame
// counts as FDT 1.2.
// Thread: one thread at a time; no lock. Owner: its creator; the status is
// not owned and is handed on to the device types it attaches.
#include "framework/dtmdata/DTMInformationDocument.h"

class IDTMStatus;

class CDTMInformationDocumentImpl : public CDTMInformationDocument {
public:
    CDTMInformationDocumentImpl() = default;
    explicit CDTMInformationDocumentImpl(IDTMStatus* status) : m_status(status) {}

    void SetDTMStatus(IDTMStatus* status) { m_status = status; }

    void SetFdtVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t release,
                       std::uint32_t build) override;
    void GetFdtVersion(std::uint32_t& major, std::uint32_t& minor, std::uint32_t& release,
                       std::uint32_t& build) override;
    void SetVersionInformation(const std::wstring& name, const std::wstring& vendor,
                               const std::wstring& version, const std::wstring& date) override;
    void AddSchemaPath(const std::wstring& busCategory, const std::wstring& path) override;
    void AddDeviceType(const CDeviceType* deviceType) override;
    std::wstring GetXML() override;
    void LoadTemplate(const std::wstring& xml) override;
    void LoadTemplateFromFile(const std::wstring& path) override;
    std::optional<XmlDocument> GetDocument() override { return m_document; }
    std::int32_t GetDeviceTypeCount() override;
    bool GetDeviceType(std::int32_t position, CDeviceType& deviceType) override;
    bool ContainsDeviceType(const CDeviceType& deviceType) override;

private:
    // The document node, or an empty handle when there is no document.
    XmlNode Root() const;
    bool IsFdt121Frame() const;
    void Translate();
    template <class LoadInto> void Load(const wchar_t* function, LoadInto loadInto);

    std::optional<XmlDocument> m_document;
    IDTMStatus* m_status = nullptr; // not owned, may be null
};
