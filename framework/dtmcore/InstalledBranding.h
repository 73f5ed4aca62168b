#pragma once
// CInstalledBranding: the branding data of the installation's branding file
// as far as the DTM core needs it to start: the DTM information with the
// supported device types copied in. Pictures, icons, the about file and the
// device identifications are not in that file: their answers stay empty.
// Thread: the frame's thread. Owner: the DTM core.
#include "framework/dtmcore/IBrandingData.h"

class CInstalledBranding final : public IBrandingData {
public:
    void Initialize(const std::wstring& moduleFolder, const std::wstring& relativePath) override;
    std::wstring GetDTMInformation() override { return m_information; }
    std::wstring GetDeviceIdentInformation(const std::wstring&, const std::wstring&) override { return L""; }
    std::wstring GetCompanyLogoPath() override { return L""; }
    std::wstring GetDevicePicturePath(const std::wstring&) override { return L""; }
    std::wstring GetDeviceIconPath(const std::wstring&) override { return L""; }
    std::wstring GetAboutFilePath() override { return L""; }

private:
    std::wstring m_information;
};
