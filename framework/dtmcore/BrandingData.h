#pragma once
// CBrandingData: the DTM core's branding data, read by the branding manager
// from the installation's branding file. Documents come back as their XML
// text, empty where the file holds none.
// Thread: the frame's thread. Owner: the DTM core.
#include "framework/dtmcore/IBrandingData.h"

#include <memory>

class CBrandingData final : public IBrandingData {
public:
    CBrandingData();
    ~CBrandingData() override;

    void Initialize(const std::wstring& moduleFolder, const std::wstring& relativePath) override;
    std::wstring GetDTMInformation() override;
    std::wstring GetDeviceIdentInformation(const std::wstring& deviceTypeName,
                                           const std::wstring& protocolId) override;
    std::wstring GetCompanyLogoPath() override;
    std::wstring GetDevicePicturePath(const std::wstring& deviceTypeName) override;
    std::wstring GetDeviceIconPath(const std::wstring& deviceTypeName) override;
    std::wstring GetAboutFilePath() override;
    CBrandingManager* GetBrandingManager() override { return m_manager.get(); }

private:
    // Made at Initialize: its relative paths start at the module folder.
    std::unique_ptr<CBrandingManager> m_manager;
};
