#pragma once
// CDTMParameterDocument: the FDT parameter document
// (x-schema:DTMParameterSchema.xml), the DTM's answer to IDtmParameter
// GetParameters and the form in which parameters come back with
// SetParameters: storage and data-set state, the device type, the tag, the
// channel references, the bus information and the exported variables.
// Thread: one thread at a time. Owner: its creator.
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <optional>
#include <string>

class CBusInformation;

class CDTMParameterDocument {
public:
    virtual ~CDTMParameterDocument() = default;
    // The document refreshed from its owner's state, as text.
    virtual std::wstring GetParameters() = 0;
    virtual void SetDataSetState(std::int32_t state) = 0;
    virtual std::int32_t GetDataSetState() = 0;
    virtual std::wstring GetTag() = 0;
    virtual void SetTag(const std::wstring& tag) = 0;
    virtual std::wstring GetXML() = 0;
    // Puts the bus information's element into DtmDevice, replacing one there.
    virtual void SetBusInformation(const CBusInformation& busInformation) = 0;
    // Lets the bus information read its part of this document.
    virtual void ApplyTo(CBusInformation& busInformation) = 0;
    virtual void LoadTemplate(const std::wstring& xml) = 0;
    virtual void LoadTemplateFromFile(const std::wstring& path) = 0;
    // The document itself (shared, not a copy); nullopt when there is none.
    virtual std::optional<XmlDocument> GetDocument() = 0;
    virtual bool HasExportedVariables() = 0;
    virtual void SetModifiedInDevice(bool modified) = 0;
    virtual bool IsModifiedInDevice() = 0;
};
