/*
 * Forwards branding queries to a manager that Initialize makes; until then they answer with an
 * empty string.
 */
#include "framework/dtmcore/BrandingData.h"

#include "DeviceModel/uiservices/BrandingManager.h"

namespace {
// Xml is asked only of a node that tests true, so a missing document becomes an empty text.
std::wstring TextOf(const XmlNode& node) {
    return node ? node.Xml() : std::wstring();
}
} // namespace

// Constructor and destructor are defined here because BrandingManager.h is included here: the
// unique_ptr member needs the complete type to delete the manager.
CBrandingData::CBrandingData() = default;
CBrandingData::~CBrandingData() = default;

void CBrandingData::Initialize(const std::wstring& moduleFolder, const std::wstring& relativePath) {
    // A second call replaces the manager, so a pointer taken earlier from GetBrandingManager is no
    // longer valid.
    m_manager = std::make_unique<CBrandingManager>(moduleFolder);
    m_manager->Initialize(relativePath);
}

std::wstring CBrandingData::GetDTMInformation() {
    return m_manager ? m_manager->GetDTMInformationText() : std::wstring();
}

std::wstring CBrandingData::GetDeviceIdentInformation(const std::wstring& deviceTypeName,
                                                      const std::wstring& protocolId) {
    return m_manager ? TextOf(m_manager->GetDeviceIdentInformation(deviceTypeName, protocolId))
                     : std::wstring();
}

std::wstring CBrandingData::GetCompanyLogoPath() {
    return m_manager ? m_manager->GetCompanyLogoPath() : std::wstring();
}

std::wstring CBrandingData::GetDevicePicturePath(const std::wstring& deviceTypeName) {
    return m_manager ? m_manager->GetDevicePicturePath(deviceTypeName) : std::wstring();
}

std::wstring CBrandingData::GetDeviceIconPath(const std::wstring& deviceTypeName) {
    return m_manager ? m_manager->GetDeviceIconPath(deviceTypeName) : std::wstring();
}

std::wstring CBrandingData::GetAboutFilePath() {
    return m_manager ? m_manager->GetAboutFilePath() : std::wstring();
}
