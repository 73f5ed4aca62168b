#include "framework/dtmcore/IdentityCheck.h"

#include "DeviceModel/commands/IIdentificationService.h"
#include "DeviceModel/services/IOnlineConsistencyService.h"
#include "DeviceModel/uiservices/IDocumentationService.h"
#include "framework/core/UIManager.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/UserDialog.h"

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
        m_lastFailure = {};
        EndEpisode();
        m_core.SetIdentityCheckState(kConfirmed);
        ui.Notify(CDTMCoreImpl::kOnlineProgId, kIdentityCheckResult, L"1");
        return true;
    }
    Reject(identification);
    return false;
}

bool CIdentityCheck::CheckConfirmedDeviceAgain() {
    IIdentificationService* identification = Identification();
    if (identification && identification->IsExpectedDeviceTypeConnected()) {
        m_lastFailure = {};
        return true;
    }
    m_core.GetUIManager().Notify(CDTMCoreImpl::kOnlineProgId, kIdentityCheckStarted, L"");
    Reject(identification);
    return false;
}

bool CIdentityCheck::CheckDeviceForPrint() {
    IIdentificationService* identification = Identification();
    if (identification && identification->IsExpectedDeviceTypeConnected()) {
        EndEpisode();
        return true;
    }
    m_core.SignalError(IDocumentationService::MissingOnlineValuesText(FailureReason()));
    return false;
}

std::wstring CIdentityCheck::FailureReason() const {
    const std::wstring key = IIdentificationService::FailureTextKeyOf(Identification());
    return key.empty() ? std::wstring() : GetLanguageText(key);
}

Failure CIdentityCheck::LastFailure() const {
    if (m_lastFailure.cause != FailureCause::None)
        return m_lastFailure;
    return Failure{FailureCause::DeviceNotChecked, {}};
}

void CIdentityCheck::EndEpisode() {
    const std::lock_guard lock(m_episodeLock);
    m_episodeKey.clear();
}

bool CIdentityCheck::OpensEpisode(const std::wstring& key) {
    const std::lock_guard lock(m_episodeLock);
    if (m_episodeKey == key)
        return false;
    m_episodeKey = key;
    return true;
}

void CIdentityCheck::Reject(IIdentificationService* identification) {
    // Only a device that answered as another device type is a mismatch; a
    // check that could not read who answered leaves the device not checked,
    // so that the next action checks again.
    const bool mismatch = IIdentificationService::FoundAnotherDevice(identification);
    // The device answered, or the check could not reach it: only then is it out of reach.
    const bool outOfReach = IIdentificationService::FoundDeviceOutOfReach(identification);
    m_lastFailure = outOfReach ? Failure{FailureCause::ConnectionLost, {}}
                               : Failure{FailureCause::DeviceNotChecked, FailureReason()};
    m_core.GetUIManager().Notify(CDTMCoreImpl::kOnlineProgId, kIdentityCheckResult, L"2");
    m_core.SetIdentityCheckState(mismatch ? kMismatch : kNotChecked);
    // The user was told of this failure already: the actions queued behind
    // the first fail with it, without a dialog each.
    if (!OpensEpisode(IIdentificationService::FailureTextKeyOf(identification))) {
        m_core.CloseConnection();
        return;
    }
    try {
        // The one text of the reason, as a method not started and a transfer tell it.
        CUserDialog(&m_core).ShowDialog(CUserDialog::kMessageStop,
                                        GetLanguageText(L"DTMCOREIMPL_DEVICE_IDENTITY_DLG_TITLE"),
                                        FailureReason());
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
