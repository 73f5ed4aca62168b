#pragma once
// IBrandingData: what the DTM core uses of its branding data (the DTM's
// information, its device types, pictures and about file). Paths come back
// absolute; an answer the data does not hold comes back empty.
// Thread: the frame's thread. Owner: the DTM core.
#include <string>

class CBrandingManager;

class IBrandingData {
public:
    virtual ~IBrandingData() = default;
    // Loads the branding file at the path relative to the module folder;
    // missing or unreadable data leaves every answer empty.
    virtual void Initialize(const std::wstring& moduleFolder, const std::wstring& relativePath) = 0;
    // The FDT DTM information with every supported device type copied in.
    virtual std::wstring GetDTMInformation() = 0;
    // The FDT device identification of the device type for the protocol.
    virtual std::wstring GetDeviceIdentInformation(const std::wstring& deviceTypeName,
                                                   const std::wstring& protocolId) = 0;
    virtual std::wstring GetCompanyLogoPath() = 0;
    virtual std::wstring GetDevicePicturePath(const std::wstring& deviceTypeName) = 0;
    virtual std::wstring GetDeviceIconPath(const std::wstring& deviceTypeName) = 0;
    virtual std::wstring GetAboutFilePath() = 0;
    // The manager behind the data, for the device model's descriptions; null
    // for data without one.
    virtual CBrandingManager* GetBrandingManager() { return nullptr; }
};
