#pragma once
// CDTMCoreImpl: the device-specific half of the DTM object. It reads the
// installation settings, configures logging, loads the language texts, starts
// the HART device model, answers the framework's hooks and the user
// interfaces' items, and runs all device work one request at a time on its
// worker thread (CommandRequest). Releasing the communication runs on a
// thread of its own, during which the DTM is busy.
// Thread: the frame's apartment thread for the hooks and the producers; the
// worker thread for DispatchRequest and its handlers; the release thread for
// ReleaseCommunicationAsync; OnStateChanged on whichever thread moves the
// state. The identity-check state, the queue limit, the cyclic interval and
// the shutting-down flag are atomics.
// Owner: the COM class DTMCore, by value.
#include "DtmSpecific/ProtectCode.h"
#include "HART/HartAccessSynchron.h"
#include "HART/SlaveAddressInfo.h"
#include "framework/communication/CommunicationProvider.h"
#include "framework/core/DTMBase.h"
#include "framework/core/WorkerQueue.h"
#include "framework/dtmcore/AskedReads.h"
#include "framework/dtmcore/CommandRequest.h"
#include "framework/dtmcore/DTMCoreParts.h"
#include "framework/dtmcore/DocumentationRequests.h"
#include "framework/dtmcore/EditSessions.h"
#include "framework/dtmcore/IdentityCheck.h"
#include "framework/dtmcore/KnownDeviceTypes.h"
#include "framework/dtmcore/OnlineTransfer.h"
#include "framework/dtmcore/ParameterAccess.h"
#include "framework/dtmcore/UserInteraction.h"
#include "framework/dtmdata/IStateObserver.h"
#include "framework/foundation/StringObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CLoggerHold;
class COnlineValueLedger;

class CDTMCoreImpl : public CDTMBase, public IStateObserver {
public:
    // The class id of DTMCore.
    static constexpr GUID kClassId = MakeGuid("563AED63-6123-499E-AC8D-778E8B475053");
    static constexpr std::uint32_t kDefaultCyclicInterval = 10000;
    static constexpr std::uint32_t kDefaultMaxQueuedRequests = 20;
    static constexpr const wchar_t* kOfflineProgId = L"ZelmarOfflineUI.UICtrl";
    static constexpr const wchar_t* kOnlineProgId = L"ZelmarOnlineUI.UICtrl";

    explicit CDTMCoreImpl(const DTMCoreParts& parts);
    ~CDTMCoreImpl() override;

    // Install folder, settings, branding data, then the framework; false when
    // the framework did not start (what was started is undone then).
    bool Initialize(const void* module, IDtm* self) override;
    // The frame's error message, which a running transfer also passes to the
    // user interfaces as its reason.
    void SignalError(std::wstring message) override;
    // The settings file below the install folder; never raises.
    void ReadSettings();

    // IDTMBaseCallback
    void Callback_SetLanguage(const std::wstring& language) override;
    bool Callback_AcceptDeviceType(CDeviceType& deviceType) override;
    void Callback_FillInformationDocument(CDTMInformationDocument& document) override;
    GUID Callback_GetClassID() override { return kClassId; }
    void Callback_ConfigureLogger() override;
    void Callback_Initialize(CDeviceType& deviceType) override;
    void Callback_Uninitialize() override;
    std::wstring Callback_GetLogContext() override;
    bool Callback_SetCommunication() override;
    bool Callback_PrepareToReleaseCommunication(bool& pending) override;
    bool Callback_PrepareToRelease() override;
    bool Callback_ExecuteFunction(std::int32_t functionId, const std::wstring& invokeId, std::wstring& result,
                                  bool& pending) override;
    void Callback_FillParameterDocument(CDTMParameterDocument& document) override;
    bool Callback_SetParameters(CDTMParameterDocument& document) override;
    void Callback_UpdateFunctions(XmlDocument& functions, std::int32_t operationPhase) override;
    void Callback_GetItem(const std::wstring& name, VARIANT& value) override;
    bool Callback_SetItem(const std::wstring& name, const VARIANT& value) override;
    std::wstring Callback_GetDeviceIdentificationInformation(CDeviceType& deviceType,
                                                             const std::wstring& protocolId) override;

    // IStateObserver
    void OnStateChanged(EDTMState previous, EDTMState current, const std::wstring& reason) override;

    // Device work.
    void DispatchRequest(CommandRequest* request);
    // The queue hands the request to the worker (under the queue's lock).
    void RequestTaken(CommandRequest* request);
    // Whether the queue took the request (the worker runs); a refused one
    // stays with the caller. Work runs in the order it was asked for: writes,
    // applies, transfers, methods, commands and reads alike. Only what
    // RunsAheadOfQueuedWork names goes to the front.
    bool Push(std::unique_ptr<CommandRequest>&& request);
    // The attach of a new connection, which every device request of that
    // connection needs first, and a documentation, for which the frame's
    // thread waits without taking the user's input: behind a queued method
    // that waits for the user it would wait for ever.
    static bool RunsAheadOfQueuedWork(const CommandRequest& request);
    // How many queued requests the predicate matches.
    std::size_t CountQueued(Threading::CPredicateBase<CommandRequest>& predicate);
    // Whether the predicate matches the request the worker holds now.
    bool IsInHand(Threading::CPredicateBase<CommandRequest>& predicate);
    // The body of the release thread.
    void ReleaseCommunicationAsync();
    void CloseConnection();
    void LinkSlaveAddressWithDeviceModel();
    void RegisterFunctions();
    void InitializeDeviceModel(CDeviceType& deviceType);
    void ResetReadOptimizer();
    // A user interface asks for a read of an online value now; `claims` as
    // CAskedReads::Asked takes it. Whether it goes to the device.
    CAskedReads::Goes ReadAsked(std::int32_t parameterId, ICommunicationOptimizer* claims);
    // The read asked of the parameter is next: whether it goes to the device (CAskedReads).
    CAskedReads::Goes ReadAtItsTurn(std::int32_t parameterId);
    // Runs the method once the device is confirmed on the open connection
    // (checked first when it is not); else the caller's 5001 says why it did not run.
    void RunDeviceMethod(const std::wstring& methodName, const std::wstring& caller);
    // Upload and download of the data set (COnlineTransfer).
    HRESULT _UploadRequest(BSTR invokeId, VARIANT_BOOL* result) {
        return m_onlineTransfer.UploadRequest(invokeId, result);
    }
    HRESULT _DownloadRequest(BSTR invokeId, VARIANT_BOOL* result) {
        return m_onlineTransfer.DownloadRequest(invokeId, result);
    }
    HRESULT _CancelAction(BSTR invokeId, VARIANT_BOOL* result) {
        return m_onlineTransfer.CancelAction(invokeId, result);
    }
    void HandleUploadRequest(CommandRequest& request) { m_onlineTransfer.HandleUpload(request); }
    void HandleDownloadRequest(CommandRequest& request) { m_onlineTransfer.HandleDownload(request); }
    // The identity check and the consistent online data set (CIdentityCheck).
    bool CheckDeviceIdentity() { return m_identityCheck.CheckDeviceIdentity(); }
    Failure EnsureIdentityAndConsistency() { return m_identityCheck.EnsureIdentityAndConsistency(); }
    Failure GetIdentityCheckFailure() const { return m_identityCheck.LastFailure(); }
    bool CheckDeviceForPrint() { return m_identityCheck.CheckDeviceForPrint(); }
    bool IsWorkerRunning();
    // The worker's thread id; 0 when no worker runs. Lets a test on a manual
    // clock see what the worker waits for.
    DWORD WorkerThreadId() { return m_workerQueue.WorkerThreadId(); }
    // No request queued or running, and every notification posted so far
    // delivered to its control: the DTM does nothing a control would see.
    bool IsSettled();
    void StartWorkerUnlessRunning();
    // Removes the queued requests the predicate matches; each ends unrun for
    // `why` and whoever asked for it hears so (EndFlushedRequest).
    void EndQueued(Threading::CPredicateBase<CommandRequest>& predicate, FailureCause why);
    void ExecuteManageEditSession(CommandRequest& request) { m_editSessions.Execute(request); }
    // The stored data set's edits that no apply took (CEditSessions).
    CEditSessions::UnappliedOffline UnappliedOfflineEdits() { return m_editSessions.UnappliedOfflineEdits(); }
    // A value typed into the stored data set, and a transfer's hold of its edit copy (CEditSessions).
    std::wstring EnterOfflineValue(std::int32_t parameterId, const std::function<std::wstring()>& set) {
        return m_editSessions.EnterOfflineValue(parameterId, set);
    }
    COfflineEditCopy::TransferHold HoldOfflineEditsForTransfer() {
        return m_editSessions.HoldOfflineEditsForTransfer();
    }
    void HandlePrintRequest(CommandRequest& request) { m_documentation.Handle(request); }
    void RequestPrint(std::int32_t functionId) { m_documentation.RequestPrint(functionId); }
    // A print a user interface asked for that never ran: the frame hears why.
    void EndPrintNotStarted(FailureCause why) { m_documentation.EndPrintNotStarted(why); }

    // IParameterAccess
    HRESULT _GetLayoutDescription(BSTR progId, LONG set, BSTR* layout) {
        return m_parameterAccess.GetLayoutDescription(progId, set, layout);
    }
    HRESULT _GetMenuLayoutDescription(BSTR progId, LONG set, LONG menuId, BSTR* layout) {
        return m_parameterAccess.GetMenuLayoutDescription(progId, set, menuId, layout);
    }
    HRESULT _GetMenuViewData(BSTR progId, LONG set, LONG menuId, BSTR* viewData) {
        return m_parameterAccess.GetMenuViewData(progId, set, menuId, viewData);
    }
    HRESULT _GetViewData(LONG set, BSTR controlList, BSTR* viewData) {
        return m_parameterAccess.GetViewData(set, controlList, viewData);
    }
    HRESULT _GetParameterDescription(LONG set, LONG id, LONG* kind, BSTR* description) {
        return m_parameterAccess.GetParameterDescription(set, id, kind, description);
    }
    HRESULT _SetEngineeringValue(LONG set, LONG id, BSTR value, BSTR* answer) {
        return m_parameterAccess.SetEngineeringValue(set, id, value, answer);
    }
    HRESULT _RequestParameterRead(LONG set, BSTR viewId, LONG id) {
        return m_parameterAccess.RequestParameterRead(set, viewId, id);
    }
    HRESULT _CancelParameterReads(BSTR viewId, VARIANT_BOOL allViews, VARIANT_BOOL* done) {
        return m_parameterAccess.CancelParameterReads(viewId, allViews, done);
    }
    // The online write of a view: S_OK when queued, S_FALSE when refused;
    // E_NOTIMPL for the offline data set, whose edits are applied.
    HRESULT _RequestParameterWrite(LONG set, BSTR viewId, LONG id) {
        if (!CEditSessions::IsOnlineParameterSet(set))
            return E_NOTIMPL;
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const HRESULT result = m_editSessions.RequestWrite(set, viewId, id, &accepted);
        return FAILED(result) ? result : accepted == VARIANT_TRUE ? S_OK : S_FALSE;
    }
    HRESULT _CancelParameterWrites(BSTR viewId, VARIANT_BOOL allViews, VARIANT_BOOL* done) {
        return m_parameterAccess.CancelParameterWrites(viewId, allViews, done);
    }
    HRESULT _GetParameterSetId(BSTR functionCall, LONG* set) {
        return m_parameterAccess.GetParameterSetId(functionCall, set);
    }
    HRESULT _ManageEditSession(LONG set, LONG action, BSTR data, VARIANT_BOOL* accepted) {
        return m_editSessions.ManageEditSession(set, action, data, accepted);
    }
    // As the framework's, and a window gone ends its methods, queued or taken.
    HRESULT _UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlock, VARIANT_BOOL* result);
    // IMethodInteraction, IUserInteraction
    HRESULT _CallMethod(BSTR caller, BSTR name, VARIANT_BOOL* result) {
        return m_userInteraction.CallMethod(caller, name, result);
    }
    HRESULT _CancelMethod(BSTR caller, VARIANT_BOOL* result) {
        return m_userInteraction.CancelMethod(caller, result);
    }
    HRESULT _RespondToMethod(BSTR answer, VARIANT_BOOL* result) {
        return m_userInteraction.RespondToMethod(answer, result);
    }
    HRESULT _ShowMessage(LONG type, BSTR title, BSTR text) {
        return m_userInteraction.ShowMessage(type, title, text);
    }
    HRESULT _ShowDialog(LONG type, BSTR title, BSTR text, LONG buttons, LONG defaultButton, LONG* pressed) {
        return m_userInteraction.ShowDialog(type, title, text, buttons, defaultButton, pressed);
    }
    // IDtmDocumentation
    HRESULT _GetDocumentation(BSTR functionCall, BSTR* documentation) {
        return m_documentation.GetDocumentation(functionCall, documentation);
    }

    // Settings and state, for the handlers of the later device work.
    std::uint32_t GetCyclicTimeInterval() const { return m_cyclicTimeInterval; }
    std::uint32_t GetMaxQueuedRequests() const { return m_maxQueuedRequests; }
    const std::wstring& GetProtectCodeProposal() const { return m_protectCodeProposal; }
    // The reply time-out of the settings; 0 while the HART access keeps its default.
    std::uint32_t GetReplyTimeout() const { return m_replyTimeout; }
    const std::wstring& GetLogLevel() const { return m_logLevel; }
    const std::wstring& GetLogFileName() const { return m_logFileName; }
    const std::wstring& GetTruncate() const { return m_truncate; }
    // 1 exactly while the HART access holds the device confirmed on the
    // connection open now: once that connection has ended, aborted or closed,
    // the identity counts as not checked. 2 after a mismatch, else 0.
    std::int32_t GetIdentityCheckState();
    // Records the outcome of a check; any other state than a confirmation
    // takes the access's confirmation back. Only the identification
    // service's check confirms.
    void SetIdentityCheckState(std::int32_t state);
    CHartAccessSynchron& GetHartAccess() { return m_hartAccess; }
    CCommunicationProvider& GetCommunicationProvider() { return m_communicationProvider; }
    bool IsShuttingDown() const { return m_shuttingDown; }
    // From the start of the communication's release until its end the worker
    // is being stopped and the connection closed: device work taken then would
    // run after the close or hold the stop.
    bool IsStoppingDeviceWork() { return IsBusy() || IsShuttingDown(); }
    // Why device work taken now finds no communication to reach the device
    // through: none set up, or released from the prepared release on (before
    // the frame's ReleaseCommunication); none while the communication stands.
    // Asked before any identity check, whose dialog would tell it as the
    // device's failure.
    std::optional<FailureCause> MissingCommunication();
    // The ledger of the online values (what the device holds on this
    // connection, what lies over it); null without a device model.
    COnlineValueLedger* GetOnlineValueLedger();
    IDTMDeviceModel* GetDeviceModel() const { return m_deviceModel.get(); }
    // The methods and edit actions the windows asked for, as the worker runs them.
    CUserInteraction& GetUserInteraction() { return m_userInteraction; }
    std::size_t GetQueuedRequestCount() { return m_workerQueue.GetCount(); }

protected:
    // Stops the device work, then the framework.
    void EndHere() override;
    // Ends a request that leaves the queue unrun (a release, a close, a
    // cancel) for `why`, by the owner of its kind, so that whoever asked for
    // it hears so and waits no more: a window its method's end, the frame its
    // transfer's end and the message of a raw command or a print, a view its
    // write's failure (see each owner).
    virtual void EndFlushedRequest(CommandRequest& request, FailureCause why);

private:
    class FlushingPredicate;
    friend class COnlineTransfer;

    // Removes the queued requests, each ending as cancelled; with
    // `keepOfflineWork` the stored data set's accepted work and the
    // documentations stay, for the worker to finish before it stops.
    void FlushQueue(bool keepOfflineWork);
    // Starts the worker unless it runs.
    void StartWorker();
    // The language texts of the LCID from the install folder's language file.
    void LoadLanguage(const std::wstring& language);
    // Stops the worker (cancelling a running method first) and joins the
    // release threads; what destruction and a failed start need.
    void StopDeviceWork();
    void JoinReleaseThreads();
    // A device method waiting for the user would hold the worker; one whose
    // device is being checked would start after the release.
    void CancelRunningMethod();
    // Whether the device is the expected one on the connection open now,
    // checked (and connected) for every method; never throws.
    bool ConfirmDeviceForMethod();
    std::wstring ItemText(const std::wstring& name);
    std::wstring DTMVersion();
    // Whether a stored description names the device of a known one.
    static bool IsSameDevice(const std::optional<CKnownDeviceTypes::Identity>& expected,
                             const std::optional<CKnownDeviceTypes::Identity>& named);

    // First, so that it ends last: records of the members' destruction keep this DTM's settings.
    std::unique_ptr<CLoggerHold> m_logSettings;
    CStringObject m_tag;
    CCommunicationProvider m_communicationProvider;
    Threading::CWorkerQueue<CDTMCoreImpl, CommandRequest> m_workerQueue{1};
    std::atomic<std::uint32_t> m_maxQueuedRequests{kDefaultMaxQueuedRequests};
    std::unique_ptr<IDTMDeviceModel> m_deviceModel;
    // A model starts once: a set-up that is undone leaves a new one for the next.
    std::function<std::unique_ptr<IDTMDeviceModel>()> m_makeDeviceModel;
    std::atomic<std::int32_t> m_identityCheckState{0};
    std::wstring m_installFolder;
    bool m_hasLogSettings = false;
    std::wstring m_logFileName;
    std::wstring m_logLevel;
    std::wstring m_truncate;
    // The delivered code, unless the site's settings give another or none.
    std::wstring m_protectCodeProposal = kDefaultProtectCodeProposal;
    std::uint32_t m_replyTimeout = 0;
    std::unique_ptr<IBrandingData> m_branding;
    std::wstring m_deviceTypeName;
    std::atomic<std::uint32_t> m_cyclicTimeInterval{kDefaultCyclicInterval};
    std::atomic<bool> m_shuttingDown{false};
    CSlaveAddressInfo m_slaveAddress;
    CHartAccessSynchron m_hartAccess;
    // What the user interfaces and the frame ask for besides the hooks.
    CParameterAccess m_parameterAccess{*this};
    CEditSessions m_editSessions{*this};
    CAskedReads m_askedReads;
    CUserInteraction m_userInteraction{*this};
    CDocumentationRequests m_documentation{*this};

    std::mutex m_releaseLock;
    std::vector<HANDLE> m_releaseThreads; // guarded by m_releaseLock; joined before destruction
    std::vector<std::uint32_t> m_stateRegistrations;
    CIdentityCheck m_identityCheck{*this};
    COnlineTransfer m_onlineTransfer{*this};
};
