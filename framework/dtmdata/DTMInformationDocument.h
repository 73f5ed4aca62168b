#pragma once
// CDTMInformationDocument: the FDT DTM information document
// (x-schema:DTMInformationSchema.xml), the answer to IDtmInformation
// GetInformation: who the DTM is and which device types it handles. It is
// loaded from a template whose braced attribute values are translated, then
// read and edited.
// Thread: one thread at a time (the FDT call that made it). Owner: its creator.
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CDeviceType;

class CDTMInformationDocument {
public:
    virtual ~CDTMInformationDocument() = default;
    virtual void SetFdtVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t release,
                               std::uint32_t build) = 0;
    virtual void GetFdtVersion(std::uint32_t& major, std::uint32_t& minor, std::uint32_t& release,
                               std::uint32_t& build) = 0;
    virtual void SetVersionInformation(const std::wstring& name, const std::wstring& vendor,
                                       const std::wstring& version, const std::wstring& date) = 0;
    virtual void AddSchemaPath(const std::wstring& busCategory, const std::wstring& path) = 0;
    virtual void AddDeviceType(const CDeviceType* deviceType) = 0;
    virtual std::wstring GetXML() = 0;
    virtual void LoadTemplate(const std::wstring& xml) = 0;
    virtual void LoadTemplateFromFile(const std::wstring& path) = 0;
    // The document itself (shared, not a copy); nullopt when there is none.
    virtual std::optional<XmlDocument> GetDocument() = 0;
    virtual std::int32_t GetDeviceTypeCount() = 0;
    // Attaches the description to the device type at the position (from 0).
    virtual bool GetDeviceType(std::int32_t position, CDeviceType& deviceType) = 0;
    virtual bool ContainsDeviceType(const CDeviceType& deviceType) = 0;
};

// A new information document without document and without status.
std::unique_ptr<CDTMInformationDocument> CreateDTMInformationDocument();
