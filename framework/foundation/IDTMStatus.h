#pragma once
#include "framework/foundation/DTMStateTypes.h"

#include <string>

// IDTMStatus: the DTM's state machine and status fields as the rest of the
// business object sees them. Implemented by the framework object of a DTM.
// Thread: any; the implementation guards its state. Owner: the DTM object;
// holders keep a non-owning pointer.
class IDTMStatus {
public:
    virtual ~IDTMStatus() = default;
    // Does nothing when the state is already current; `reason` travels to the
    // state observers.
    virtual void SetState(EDTMState state, bool skipCheck, const std::wstring& reason) = 0;
    virtual void SetDataSetState(std::int32_t state) = 0;
    virtual void SetIsCommunicating(bool communicating) = 0;
    virtual EDTMState GetState() = 0;
    virtual std::int32_t GetDataSetState() = 0;
    // Both throw CBaseException 525 when the current state forbids the call.
    virtual void VerifyCondition(EFrameFeature feature) = 0;
    virtual void VerifyCondition(EDTMCondition condition) = 0;
    virtual bool IsBusy() = 0;
    virtual void SetBusy(bool busy) = 0;
    // The context text of the DTM's log records (its tag).
    virtual std::wstring GetLogContext() = 0;
    virtual std::wstring GetSystemTag() = 0;
    virtual std::wstring GetVersionInfo() = 0;
    virtual bool IsPrivateDialogEnabled() = 0;
    virtual void CanOpenPrivateDialog(bool enabled) = 0;
    virtual std::int32_t GetFdtVersion() = 0;
    virtual std::wstring GetSystemGuiLabel() = 0;
    virtual void SetSystemGuiLabel(const std::wstring& label) = 0;
    virtual void SetIsModifiedInDevice(bool modified) = 0;
    virtual bool IsModifiedInDevice() = 0;
    virtual std::wstring GetLanguage() = 0;
};
