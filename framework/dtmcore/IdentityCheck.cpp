#include "framework/dtmcore/IdentityCheck.h"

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
    SetLastFailure({});
    CUIManager& ui = m_core.GetUIManager();
    ui.Notify(CDTMCoreImpl::kOnlineProgId, kIdentityCheckStarted, L"");
    IIdentificationService* identification = Identification();
    if (identification && identification->IsExpectedDeviceTypeConnected()) {
        EndEpisode();
        m_core.SetIdentityCheckState(kConfirmed);
        ui.Notify(CDTMCoreImpl::kOnlineProgId, kIdentityCheckResult, L"1");
        return true;
    }
    Reject(identification);
    return false;
}

bool CIdentityCheck::CheckConfirmedDeviceAgain() {
    SetLastFailure({});
    IIdentificationService* identification = Identification();
    if (identification && identification->IsExpectedDeviceTypeConnected())
        return true;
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
    const Failure failure = IIdentificationService::LastFailureOf(identification);
    m_core.SignalError(IDocumentationService::MissingOnlineValuesText(ReasonOf(failure)));
    return false;
}

Failure CIdentityCheck::LastFailure() const {
    const MutexLock lock(m_lock);
    return m_lastFailure;
}

void CIdentityCheck::SetLastFailure(const Failure& failure) {
    const MutexLock lock(m_lock);
    m_lastFailure = failure;
}

void CIdentityCheck::EndEpisode() {
    const MutexLock lock(m_lock);
    m_episode.reset();
}

bool CIdentityCheck::OpensEpisode(const Failure& failure) {
    const MutexLock lock(m_lock);
    if (m_episode == failure)
        return false;
    m_episode = failure;
    return true;
}

void CIdentityCheck::Reject(IIdentificationService* identification) {
    // Only a device that answered as another device type is a mismatch; a
    // check that could not read who answered leaves the device not checked,
    // so that the next action checks again.
    const IdentityFinding finding = IIdentificationService::FindingOf(identification);
    const Failure failure = IIdentificationService::LastFailureOf(identification);
    SetLastFailure(failure);
    m_core.GetUIManager().Notify(CDTMCoreImpl::kOnlineProgId, kIdentityCheckResult, L"2");
    m_core.SetIdentityCheckState(finding == IdentityFinding::AnotherDevice ? kMismatch : kNotChecked);
    // The user was told of this failure already: the actions queued behind
    // the first fail with it, without a dialog each.
    if (!OpensEpisode(failure)) {
        m_core.CloseConnection();
        return;
    }
    try {
        // The one text of the reason, as a method not started and a transfer tell it.
        CUserDialog(&m_core).ShowDialog(CUserDialog::kMessageStop,
                                        GetLanguageText(L"DTMCOREIMPL_DEVICE_IDENTITY_DLG_TITLE"),
                                        ReasonOf(failure));
    } catch (...) {
        // The wrong device must not stay connected, whatever became of the message.
        m_core.CloseConnection();
        throw;
    }
    m_core.CloseConnection();
}

Failure CIdentityCheck::EnsureIdentityAndConsistency() {
    // The device counts as not checked when the check or the build throws
    // where no finding says why.
    const Failure unchecked{FailureCause::DeviceNotChecked, {}};
    try {
        const int state = m_core.GetIdentityCheckState();
        if (state == kMismatch)
            return IIdentificationService::FailureOf(IdentityFinding::AnotherDevice);
        if (state != kConfirmed && !CheckDeviceIdentity())
            return LastFailure();
        IDTMDeviceModel* model = m_core.GetDeviceModel();
        IOnlineConsistencyService* consistency = model ? model->GetOnlineConsistencyService() : nullptr;
        if (!consistency || consistency->IsConsistent())
            return {};
        // The values read are the confirmed device's: the access sends nothing on a later connection.
        if (consistency->CreateConsistentOnlineDataSet())
            return {};
        m_core.SetIdentityCheckState(kNotChecked);
        SetLastFailure(unchecked);
        return unchecked;
    } catch (...) {
        if (LastFailure().cause == FailureCause::None)
            SetLastFailure(unchecked);
        throw;
    }
}
