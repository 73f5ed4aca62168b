#pragma once
// IExportService: the device model's DTM variables in the FDT parameter
// document: the exported parameters written into it and values taken back.
// The document is given as its DOM; null stands for a parameter document
// without one.
// Thread: the DTM core's, while it fills or applies the parameter document.
// Owner: the device model.
#include <cstdint>

class XmlDocument;

class IExportService {
public:
    virtual ~IExportService() = default;
    // False when the id is already exported.
    virtual bool AddExportedParameter(std::uint32_t parameterId) = 0;
    // Neither throws: failures are logged (and, on import, sent to the frame).
    virtual void ExportVariables(XmlDocument* document) = 0;
    virtual void ImportVariables(XmlDocument* document) = 0;
};
