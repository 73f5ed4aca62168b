#pragma once
// IDocumentationService: the FDT documentation of the DTM's functions, from
// ready-made documents or from a documentation model of numbered sections.
// Thread: models are filled during start-up; documentation is built on the
// DTM core's worker thread. Owner: the device model.
#include <cstdint>
#include <string>

class IDocumentationService {
public:
    virtual ~IDocumentationService() = default;
    // What the frame hears when an online printout holds none (or not all)
    // of the device's values: that the values could not be read, then why.
    static std::wstring MissingOnlineValuesText(const std::wstring& reason);
    // Asks the frame to print the function when it is printable; failures are logged.
    virtual void RequestPrinting(std::int32_t functionId) = 0;
    // False when the id already has one.
    virtual bool RegisterUserDocumentation(std::int32_t functionId, const std::wstring& documentation) = 0;
    // False when the id already has a model.
    virtual bool AddDocumentation(std::int32_t functionId, const std::wstring& title,
                                  const std::wstring& generalSectionName) = 0;
    virtual bool AddSection(std::int32_t sectionId, const std::wstring& title, std::int32_t functionId) = 0;
    virtual bool RemoveSection(std::int32_t sectionId, std::int32_t functionId) = 0;
    // False only when the function has no model.
    virtual bool AddDocumentParameter(std::int32_t parameterId, std::int32_t functionId,
                                      std::int32_t sectionId) = 0;
    virtual bool RemoveDocumentParameter(std::int32_t parameterId, std::int32_t functionId,
                                         std::int32_t sectionId) = 0;
    // "" when the function has no documentation.
    virtual std::wstring GetDocumentation(std::int32_t functionId, bool online) = 0;
    // "" when the call cannot be read.
    virtual std::wstring GetDocumentation(const std::wstring& functionCall, bool online) = 0;
    virtual void SetGeneralSectionTitle(const std::wstring& title, std::int32_t functionId) = 0;
    virtual bool RemoveUserDocumentation(std::int32_t functionId) = 0;
};
