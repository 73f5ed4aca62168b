#pragma once
// CBrandingManager: what identifies the DTM and its device types to the
// outside, read from the branding file (root DTMBrandingData): the FDT DTM
// information with every supported device type, device identification
// documents per protocol, and the paths of logo, pictures, icons and the
// about page. Relative paths are taken from the library's folder; a path
// holding ":\" stays as it is. Names and protocol ids given by callers are
// compared in code, never pasted into a query.
// The DTM information's text is kept once per process for the branding
// file's content it came from, with the failure its building met, which is
// logged again on every request as when it is built.
// Thread: loaded once at start-up, then only read; the process-wide text is
// guarded by its own lock. Owner: the DTM core.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/xml/XmlDocument.h"

class CBrandingManager {
public:
    // Relative paths below the folder of the library that holds this class.
    CBrandingManager();
    // Relative paths below moduleFolder.
    explicit CBrandingManager(std::wstring moduleFolder);
    virtual ~CBrandingManager() = default;
    CBrandingManager(const CBrandingManager&) = delete;
    CBrandingManager& operator=(const CBrandingManager&) = delete;

    // True only when this call loaded a branding document; a failed load
    // keeps an earlier document but answers false.
    bool Initialize(const std::wstring& path);
    // A new FDT element (in a document of its own) with the DTM information
    // and every device type; empty when nothing is loaded.
    XmlNode GetDTMInformation() const;
    // The same as text; empty when nothing is loaded.
    std::wstring GetDTMInformationText() const;
    // The identification FDT element inside the branding document; empty when absent.
    XmlNode GetDeviceIdentInformation(const std::wstring& deviceTypeName,
                                      const std::wstring& protocolId) const;
    std::wstring GetCompanyLogoPath() const;
    std::wstring GetDevicePicturePath(const std::wstring& deviceTypeName) const;
    // An empty name gives the first large picture of the file.
    std::wstring GetLargeDevicePicturePath(const std::wstring& deviceTypeName) const;
    std::wstring GetDeviceIconPath(const std::wstring& deviceTypeName) const;
    std::wstring GetAboutFilePath() const;

    std::wstring MakeAbsolutePath(const std::wstring& path) const;

private:
    struct Information {
        std::wstring text;
        std::exception_ptr failure;
    };

    // The information as far as it was built; a failure is handed back, not logged.
    XmlNode BuildDTMInformation(std::exception_ptr& failure) const;
    std::shared_ptr<const Information> SharedInformation() const;
    XmlNode FindDeviceType(const std::wstring& name) const;
    // The resolved path attribute of the device type's child; empty on failure (logged).
    std::wstring DeviceTypePath(const wchar_t* operation, const std::wstring& name,
                                const wchar_t* child) const;
    // The resolved path attribute of the selected element; empty on failure (logged).
    std::wstring DocumentPath(const wchar_t* operation, const wchar_t* query, const wchar_t* describe) const;
    std::wstring RequiredPath(const wchar_t* operation, const XmlNode& element,
                              const wchar_t* describe) const;

    std::wstring m_moduleFolder;
    std::optional<XmlDocument> m_document;
    // The file's bytes the document was read from; none when they could
    // not be told for sure (the file changed while it was read).
    std::optional<std::string> m_source;
};
