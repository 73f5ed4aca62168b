#include "framework/dtmcore/IdentityCheck.h"

#include "DeviceModel/commands/IIdentificationService.h"
#include "DeviceModel/services/IOnlineConsistencyService.h"
#include "framework/core/UIManager.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/UserDialog.h"

#include <string_view>

namespace {
constexpr std::int32_t kIdentityCheckStarted = 150;
constexpr std::int32_t kIdentityCheckResult = 151;
} // namespace

IIdentificationService* CIdentityCheck::Identification() const {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    return model ? model->GetIdentificationService() : nullptr;
}

bool CIdentityCheck::CheckDeviceIdentity() {
    CUIManager& ui = m_core.GetUIManager();
    ui.Notify(CDTMCoreImpl::kOnlineProgId, kIdentityCheckStarted, L"");
    IIdentificationService* identification = Identification();
    if (identification && identification->IsExpectedDeviceTypeConnected()) {
        m_core.SetIdentityCheckState(kConfirmed);
        ui.Notify(CDTMCoreImpl::kOnlineProgId, kIdentityCheckResult, L"1");
        return true;
    }
    Reject(identification);
    return false;
}

bool CIdentityCheck::CheckConfirmedDeviceAgain() {
    IIdentificationService* identification = Identification();
    if (identification && identification->IsExpectedDeviceTypeConnected())
        return true;
    m_core.GetUIManager().Notify(CDTMCoreImpl::kOnlineProgId, kIdentityCheckStarted, L"");
    Reject(identification);
    return false;
}

void CIdentityCheck::Reject(IIdentificationService* identification) {
    // The user reads why: only a device that answered as another device type
    // is called a mismatch. A check whose connection was lost found no other
    // device: the next action checks again.
    const std::wstring_view failure =
        identification ? identification->GetFailureTextKey() : IIdentificationService::kWrongDevice;
    const std::wstring reasonKey(failure == IIdentificationService::kWrongDevice
                                     ? L"DTMCOREIMPL_DEVICE_IDENTITY_DLG_ERROR_MSG"
                                     : failure);
    m_core.GetUIManager().Notify(CDTMCoreImpl::kOnlineProgId, kIdentityCheckResult, L"2");
    m_core.SetIdentityCheckState(failure == IIdentificationService::kCommunicationLost ? kNotChecked
                                                                                       : kMismatch);
    try {
        CUserDialog(&m_core).ShowDialog(CUserDialog::kMessageStop,
                                        GetLanguageText(L"DTMCOREIMPL_DEVICE_IDENTITY_DLG_TITLE"),
                                        GetLanguageText(reasonKey));
    } catch (...) {
        // The wrong device must not stay connected, whatever became of the message.
        m_core.CloseConnection();
        throw;
    }
    m_core.CloseConnection();
}

void CIdentityCheck::EnsureIdentityAndConsistency() {
    const int state = m_core.GetIdentityCheckState();
    if (state != kConfirmed && state != kMismatch)
        CheckDeviceIdentity();
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    IOnlineConsistencyService* consistency = model ? model->GetOnlineConsistencyService() : nullptr;
    if (!consistency || m_core.GetIdentityCheckState() != kConfirmed || consistency->IsConsistent())
        return;
    // The values read are the confirmed device's: the access sends nothing on a later connection.
    if (!consistency->CreateConsistentOnlineDataSet())
        m_core.SetIdentityCheckState(kNotChecked);
}
