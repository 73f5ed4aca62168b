#pragma once
// CDemoDtmStatus: what the main job's communication provider needs of a DTM
// until the business object exists: a DTM state that follows the connection,
// no refused calls, a tag for log records, and the frame application's
// communication interface from a given source.
// Thread: any (the provider's thread moves the state); m_lock guards m_state.
// Owner: the main job.
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/IFdtInterfaceAccess.h"
#include "platform/fdt/IFdtCommunication.h"

#include <functional>
#include <mutex>
#include <string>

class CDemoDtmStatus final : public IDTMStatus, public IFdtInterfaceAccess {
public:
    using CommunicationSource = std::function<ComPtr<IFdtCommunication>()>;

    CDemoDtmStatus(std::wstring tag, CommunicationSource communication);

    // IDTMStatus
    void SetState(EDTMState state, bool skipCheck, const std::wstring& reason) override;
    void SetDataSetState(std::int32_t) override {}
    void SetIsCommunicating(bool) override {}
    EDTMState GetState() override;
    std::int32_t GetDataSetState() override { return 0; }
    void VerifyCondition(EFrameFeature) override {}
    void VerifyCondition(EDTMCondition) override {}
    bool IsBusy() override { return false; }
    void SetBusy(bool) override {}
    std::wstring GetLogContext() override { return m_tag; }
    std::wstring GetSystemTag() override { return m_tag; }
    std::wstring GetVersionInfo() override { return {}; }
    bool IsPrivateDialogEnabled() override { return false; }
    void CanOpenPrivateDialog(bool) override {}
    std::int32_t GetFdtVersion() override { return 0; }
    std::wstring GetSystemGuiLabel() override { return m_tag; }
    void SetSystemGuiLabel(const std::wstring&) override {}
    void SetIsModifiedInDevice(bool) override {}
    bool IsModifiedInDevice() override { return false; }
    std::wstring GetLanguage() override { return L"1033"; }

    // IFdtInterfaceAccess: only the communication interface exists.
    IFdtCommunication* GetFdtCommunication() override;
    IFdtContainer* GetFdtContainer() override { return nullptr; }
    IDtmEvents* GetDtmEvents() override { return nullptr; }
    IDtmEvents2* GetDtmEvents2() override { return nullptr; }
    IUnknown* GetScanEvents() override { return nullptr; }
    IDtmAuditTrailEvents* GetDtmAuditTrailEvents() override { return nullptr; }

private:
    const std::wstring m_tag;
    const CommunicationSource m_communication;
    std::mutex m_lock;
    EDTMState m_state = EDTMState::CommunicationSet;
};
