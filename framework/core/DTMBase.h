#pragma once
// CDTMBase: the framework half of the DTM object, from which the DTM's
// device-specific side derives. It owns the framework implementation object,
// the DTM's self reference and the message decoupler; it gives the frame's
// calls their generic behaviour (the `_` methods), passes the framework's
// internal interfaces on to the implementation object, and answers every
// hook of IDTMBaseCallback with the framework's default but the logger's,
// which each DTM supplies.
//
// The implementation object exists from Initialize to Terminate. Outside that
// time every forwarded operation throws CBaseException 528, and every FDT call
// answers its usual failure, so a frame or a control that still holds the
// object after its release meets no freed memory.
//
// Thread: the frame application's apartment thread, which runs Initialize,
// every FDT call, Terminate and the decoupler's window. The forwarded
// operations also serve the DTM's worker and notification threads, which have
// ended before the implementation object goes.
// Owner: the DTM's COM object, which keeps it by value. From a successful
// PrepareToRelease the self reference keeps that COM object alive until the
// decoupled last step; before that the frame's last release frees it.
//
// Calls of the frame and of the user interfaces run inside a CallScope. A
// frame may call again from inside a wait that pumps messages, or from
// another thread: while a call is under way a release call is refused as
// busy, and the decoupled last step waits until the outermost call returned;
// from the moment it found one open, no new call enters.
// Only a call's wait that the release of the communication ends (a
// ReleasableWait) lets PrepareToReleaseCommunication in.
#include "framework/core/BaseServices.h"
#include "framework/core/DTMEnd.h"
#include "framework/dtmdata/IDTMBaseCallback.h"
#include "framework/dtmdata/IDTMParameterDocumentOwner.h"
#include "framework/foundation/DTMStateTypes.h"
#include "framework/foundation/IChannelAdministration.h"
#include "framework/foundation/IContainerServices.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/IDecoupledMessages.h"
#include "framework/foundation/IFdtInterfaceAccess.h"
#include "framework/foundation/LogLevel.h"
#include "framework/topology/IChannelOwner.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/system/Mutex.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDTMBaseImpl;
class CDTMStateMachine;
class CFunctionManagerImpl;
class CMessageDecoupler;
class CUIManager;
class CUserInfo;
class CXMLTagFilterBase;
struct IDtm;
struct IStream;
struct ULARGE_INTEGER;

class CDTMBase : public IDTMNotification,
                 public IContainerServices,
                 public IDTMStatus,
                 public IDTMBaseCallback,
                 public IFdtInterfaceAccess,
                 public IChannelAdministration,
                 public IDecoupledMessages,
                 public IDTMParameterDocumentOwner {
public:
    CDTMBase();
    CDTMBase(const CDTMBase&) = delete;
    CDTMBase& operator=(const CDTMBase&) = delete;
    ~CDTMBase() override;

    // Notes the COM object (not owned), creates the decoupler, has the
    // logger configured and creates the implementation object; true once
    // that object is initialised. Never throws. `module` is an address
    // inside the DTM's library.
    virtual bool Initialize(const void* module, IDtm* self);
    // The DTM's end: stops its work and deletes the implementation object;
    // afterwards only logs. On a thread that one of the DTM's threads is or
    // waits for, it is handed to a thread of its own (CDTMEnd) and may not
    // have run when this returns.
    void Terminate();
    // False when the end may run on the calling thread; else `end` runs on a
    // thread of its own (CDTMEnd), as for the last release's teardown.
    bool HandsOverEnd(std::function<void()> end);
    // 0 FDT 1.2, 1 FDT 1.2.1.
    virtual void SetFdtVersion(std::int32_t index);
    // Drops the self reference; the COM object may be gone when this returns.
    void ReleaseSelfReference();

    // One call of the frame or of a user interface under way, from entry to
    // return; the COM class opens one around every call it passes on. From
    // the moment the DTM's end begins (the release's last step found no call
    // open, or Terminate) no call enters: its body must not run.
    class CallScope {
    public:
        explicit CallScope(CDTMBase& dtm);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;
        [[nodiscard]] bool Entered() const { return m_entered; }

    private:
        CDTMBase& m_dtm;
        bool m_entered = false;
    };

    // A wait of the current call, for the length of the scope, that the
    // release of the communication ends (the device work it waits for is
    // cut short there): PrepareToReleaseCommunication from inside it is
    // honoured, not refused as another call.
    class ReleasableWait {
    public:
        explicit ReleasableWait(CDTMBase& dtm);
        ~ReleasableWait();
        ReleasableWait(const ReleasableWait&) = delete;
        ReleasableWait& operator=(const ReleasableWait&) = delete;

    private:
        CDTMBase& m_dtm;
    };

    // Members of the implementation object, for the device-specific side;
    // CBaseException 528 while there is none.
    CUIManager& GetUIManager();
    CFunctionManagerImpl& GetFunctionManager();
    CPersistenceManager& GetPersistenceManager() override;
    CDTMStateMachine& GetStateMachine();
    CDeviceType& GetDeviceType() override;
    CUserInfo& GetUserInfo();

    // Start-up calls of the frame; each answers S_OK with its result.
    HRESULT _Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result);
    HRESULT _Environment2(BSTR systemTag, IFdtContainer* container, BSTR fdtVersion, VARIANT_BOOL* result);
    HRESULT _InitNew(BSTR deviceType, VARIANT_BOOL* result);
    HRESULT _Config(BSTR userInformation, VARIANT_BOOL* result);
    HRESULT _SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result);
    // A null text when there is no document.
    HRESULT _GetInformation(BSTR* information);
    // The new data set of IPersistStreamInit; E_FAIL when refused.
    HRESULT _InitNew();
    // The rest of IPersistStreamInit: E_FAIL when refused or failed (a
    // failed Load changes nothing), E_POINTER for a null pointer.
    HRESULT _Load(IStream* stream);
    HRESULT _Save(IStream* stream, BOOL clearDirty);
    HRESULT _GetClassID(CLSID* clsid);
    HRESULT _GetSizeMax(ULARGE_INTEGER* size);
    // S_OK when dirty, S_FALSE when clean or on failure.
    HRESULT _IsDirty();

    // Release calls of the frame.
    HRESULT _PrepareToReleaseCommunication(VARIANT_BOOL* result);
    HRESULT _ReleaseCommunication(VARIANT_BOOL* result);
    HRESULT _PrepareToRelease(VARIANT_BOOL* result);
    HRESULT _PrepareToDelete(VARIANT_BOOL* result);

    // Working-life calls of the frame: language, functions, identification,
    // parameter document, channels, user-interface information. Each answers
    // S_OK after its null-pointer check; a text result carries what was built.
    HRESULT _SetLanguage(LONG languageId, VARIANT_BOOL* result);
    HRESULT _GetFunctions(BSTR operationPhase, BSTR* functions);
    HRESULT _InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result);
    HRESULT _PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result);
    HRESULT _SetSystemGuiLabel(BSTR label, VARIANT_BOOL* result);
    HRESULT _GetDeviceIdentificationInformation(BSTR deviceType, BSTR protocolId, BSTR* identification);
    HRESULT _GetParameters(BSTR path, BSTR* parameters);
    HRESULT _SetParameters(BSTR path, BSTR parameters, VARIANT_BOOL* result);
    HRESULT _GetChannels(IUnknown** channels);
    HRESULT _GetActiveXProgId(BSTR functionCall, BSTR* progId);
    HRESULT _GetActiveXGuid(BSTR functionCall, BSTR* classId);

    // Events of the frame; only the data-set lock of another party is acted on.
    HRESULT _OnChildParameterChanged(BSTR systemTag);
    HRESULT _OnParameterChanged(BSTR systemTag, BSTR parameterPath);
    HRESULT _OnLockDataSet(BSTR systemTag, BSTR lockedBy);
    HRESULT _OnUnlockDataSet(BSTR systemTag, BSTR lockedBy, VARIANT_BOOL* result);
    // IDTMBaseServices of the user interfaces.
    HRESULT _CloseRequest(BSTR invokeId) { return m_baseServices.CloseRequest(invokeId); }
    HRESULT _GetText(BSTR key, BSTR* text) { return m_baseServices.GetText(key, text); }
    HRESULT _LockDataSet(VARIANT_BOOL* locked) { return m_baseServices.LockDataSet(locked); }
    HRESULT _UnlockDataSet(VARIANT_BOOL* unlocked) { return m_baseServices.UnlockDataSet(unlocked); }
    HRESULT _GetVersionInfo(BSTR* version) { return m_baseServices.GetVersionInfo(version); }
    HRESULT _GetDTMInfo(BSTR* document) { return m_baseServices.GetDTMInfo(document); }
    HRESULT _GetItem(BSTR name, VARIANT* value) { return m_baseServices.GetItem(name, value); }
    HRESULT _SetItem(BSTR name, const VARIANT& value, VARIANT_BOOL* accepted) {
        return m_baseServices.SetItem(name, value, accepted);
    }
    HRESULT _RegisterActiveXControl(BSTR controlName, BSTR invokeId, IUnknown* control, VARIANT_BOOL lock,
                                    VARIANT_BOOL* result) {
        return m_baseServices.RegisterActiveXControl(controlName, invokeId, control, lock, result);
    }
    HRESULT _UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlock, VARIANT_BOOL* result) {
        return m_baseServices.UnregisterActiveXControl(invokeId, unlock, result);
    }

    // The information document's text, built once per instance.
    std::wstring GetInformationXML();

    // Every DTM configures its own logging.
    void Callback_ConfigureLogger() override = 0;

    // IDTMNotification
    void SignalParameterChanged() override;
    bool SignalSaveRequest() override;
    void SignalFunctionChanged() override;
    void SignalFunctionFinished(std::wstring invokeId, bool success) override;
    void SingalApplicationClosed(std::wstring invokeId) override;
    void SignalPreparedToRelease() override;
    void SignalScanResponse(std::wstring invokeId, std::wstring response) override;
    void SignalError(std::wstring message) override;
    void SignalOnlineStateChanged(bool online) override;
    void SignalPreparedToReleaseCommunication() override;
    void SignalProgress(const std::wstring& title, std::int16_t percentage, bool show) override;
    void SignalUploadFinished(const std::wstring& invokeId, bool success) override;
    void SignalDownloadFinished(const std::wstring& invokeId, bool success) override;
    void SignalPrint(std::int32_t functionId, bool check) override;
    bool SignalAuditTrailTransaction(bool start) override;
    bool SignalAuditTrailEvent(const std::wstring& document) override;
    void SignalExplorerRequestA(const std::wstring& first, const std::wstring& second) override;
    void SignalExplorerRequestB(const std::wstring& first, const std::wstring& second) override;
    void SignalExplorerRequestC(const std::wstring& first, const std::wstring& second) override;

    // IContainerServices
    bool OpenActiveXControlRequest(const std::wstring& functionCall) override;
    bool CloseActiveXRequest(const std::wstring& invokeId, bool decoupled) override;
    bool LockDataSet() override;
    bool UnlockDataSet() override;
    ComPtr<IUnknown> GetDTMForSystemTag(const std::wstring& systemTag) override;
    bool ReleaseDTMForSystemTag(const std::wstring& systemTag) override;
    bool IsProtocolRequired(const std::wstring& childSystemTag, const std::wstring& protocolId) override;
    void GetLinkedDTMs(const std::wstring& first, const std::wstring& second,
                       std::vector<std::wstring>& systemTags) override;
    std::wstring UserDialog(const std::wstring& userMessage) override;
    IFdtContainer* GetFrameActiveX() override;
    void GetChildren(const std::wstring& channel, std::vector<std::wstring>& systemTags) override;
    void DeleteChild(const std::wstring& channel, const std::wstring& childSystemTag) override;
    std::wstring CreateChild(const std::wstring& channel, const std::wstring& childDescription) override;

    // IDTMStatus; the log context and the version come from this object's hooks.
    void SetState(EDTMState state, bool skipCheck, const std::wstring& reason) override;
    void SetDataSetState(std::int32_t state) override;
    void SetIsCommunicating(bool communicating) override;
    EDTMState GetState() override;
    std::int32_t GetDataSetState() override;
    void VerifyCondition(EFrameFeature feature) override;
    void VerifyCondition(EDTMCondition condition) override;
    bool IsBusy() override;
    void SetBusy(bool busy) override;
    std::wstring GetLogContext() override;
    std::wstring GetSystemTag() override;
    std::wstring GetVersionInfo() override;
    bool IsPrivateDialogEnabled() override;
    void CanOpenPrivateDialog(bool enabled) override;
    std::int32_t GetFdtVersion() override;
    std::wstring GetSystemGuiLabel() override;
    void SetSystemGuiLabel(const std::wstring& label) override;
    void SetIsModifiedInDevice(bool modified) override;
    bool IsModifiedInDevice() override;
    std::wstring GetLanguage() override;

    // IFdtInterfaceAccess
    IFdtCommunication* GetFdtCommunication() override;
    IFdtContainer* GetFdtContainer() override;
    IDtmEvents* GetDtmEvents() override;
    IDtmEvents2* GetDtmEvents2() override;
    IUnknown* GetScanEvents() override;
    IDtmAuditTrailEvents* GetDtmAuditTrailEvents() override;

    // IChannelAdministration
    void AddChannel(const std::wstring& name, ComPtr<IUnknown> channel) override;
    ComPtr<IFdtChannel> CreateChannel(LONG kind, IChannelCommunicationCallback* communication,
                                      IChannelCallback* callback, LONG context) override;
    // Also the parameter document's way to the channels; null without an implementation object.
    ComPtr<IChannelDictionary> GetChannelDictionary() override;

    // IDecoupledMessages
    void OnDecoupledMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void AsynchronousReleaseDTM() override;

    // IDTMParameterDocumentOwner
    IDTMStatus& GetStatus() override { return *this; }
    IDTMBaseCallback& GetCallback() override { return *this; }

protected:
    // The end itself, on a thread that may wait for every thread of the DTM.
    virtual void EndHere();
    // Returns once an end handed to a thread of its own has ended (but on that thread).
    void AwaitHandedOverEnd() { m_end.AwaitHandedOver(); }

private:
    // What the DTM's channels use of it. A part of its own, since the
    // channels' data-set lock is the counted one of the persistence manager
    // while IContainerServices locks at the frame directly.
    class ChannelOwner final : public IChannelOwner {
    public:
        explicit ChannelOwner(CDTMBase& dtm) : m_dtm(dtm) {}
        IDTMStatus& GetStatus() override { return m_dtm; }
        IDTMNotification& GetNotification() override { return m_dtm; }
        IContainerServices& GetContainerServices() override { return m_dtm; }
        bool LockDataSet() override;
        bool UnlockDataSet() override;
        IRepository& GetRepository() override;
        bool EnterCall() override;
        void LeaveCall() override;

    private:
        CDTMBase& m_dtm;
    };
    // Whether calls are taken; closed once for the DTM's end.
    enum class Calls { Taken, Refused };
    // Refuses the frame's and the windows' calls from now on; those under way
    // go on.
    void RefuseCalls();
    // Refuses the channels' calls from now on and returns once those under
    // way have returned.
    void EndChannelCalls();
    bool ChannelCallsUnderWay();

    // The implementation object; CBaseException 528 while there is none.
    CDTMBaseImpl& Impl() const;
    // One record with the DTM's log context.
    void Log(LogLevel level, const std::wstring& location, const std::wstring& message = {},
             const std::wstring& extra = {});
    // The common frame of the FDT calls with a VARIANT_BOOL result: entry
    // record, E_POINTER for a null result, FALSE until `body` answers true,
    // S_OK after a caught exception.
    template <class Body> HRESULT FdtCall(const wchar_t* method, VARIANT_BOOL* result, Body body);
    // Environment and Environment2 after their checks.
    void EnterEnvironment(BSTR systemTag, IFdtContainer* container);
    // The FDT version index of the version document; 571 when unsupported.
    std::int32_t ReadFdtVersion(BSTR document);
    // The common frame of the FDT calls with a text result: entry record,
    // E_POINTER for a null result, S_OK with the text as far as `body` built it.
    template <class Body> HRESULT TextCall(const wchar_t* method, BSTR* result, Body body);
    // Validates a document for the frame; when it fails, the frame's FDT
    // version filter rewrites it and it must pass a second validation.
    void ValidateForFrame(std::wstring& text, const wchar_t* location,
                          void (CXMLTagFilterBase::*filter)(std::wstring&));
    // The body of SetParameters after the user-level check.
    bool TakeOverParameters(const std::wstring& text);
    // The busy check of the release calls, located at `location`: the
    // release thread runs, or another call is under way.
    // With `besideReleasableWaits`, calls waiting in a ReleasableWait do not count.
    void RefuseWhenBusy(const wchar_t* location, bool besideReleasableWaits = false);
    // 538 while another call is under way besides the caller's own.
    void RefuseDuringOtherCall(const wchar_t* location, bool besideReleasableWaits = false);
    // 538 while a release call runs: a start-up call would move the state
    // under it.
    void RefuseDuringRelease(const wchar_t* location);
    // A new decoupler on this thread; 534 when its window cannot be made.
    CMessageDecoupler* CreateDecoupler();

    // First, so that it goes last: a handed-over end may still run in the members.
    CDTMEnd m_end;
    std::unique_ptr<CDTMBaseImpl> m_impl;
    IDtm* m_object = nullptr; // not owned: the COM object this is part of
    ComPtr<IDtm> m_self;      // held from a successful PrepareToRelease to the last step
    // Deletes itself at its final message; replaced while the last step waits.
    CMessageDecoupler* m_decoupler = nullptr; // guarded by m_callLock once the release posted its close
    // Held briefly and around no call out of the DTM but logging and the
    // creation of a decoupler window; no other lock of the DTM is taken under it.
    Mutex m_callLock;
    int m_openCalls ZELMAR_GUARDED_BY(m_callLock) = 0;
    int m_releasableWaits ZELMAR_GUARDED_BY(m_callLock) = 0; // open calls inside a ReleasableWait
    bool m_lastStepWaiting ZELMAR_GUARDED_BY(m_callLock) = false;
    Calls m_calls ZELMAR_GUARDED_BY(m_callLock) = Calls::Taken; // the frame's and the windows'
    Calls m_channelCalls ZELMAR_GUARDED_BY(m_callLock) = Calls::Taken;
    int m_channelCallsUnderWay ZELMAR_GUARDED_BY(m_callLock) = 0;
    std::condition_variable m_channelCallsEnded; // with m_callLock
    std::atomic<bool> m_releasing{false};        // a release call runs
    ChannelOwner m_channelOwner{*this};
    CBaseServices m_baseServices{*this};
};
