#pragma once
// CDTMBaseImpl: the framework object behind one DTM. It owns the DTM's data
// objects, its state machine and UI manager, the linked-DTM list, the channel
// dictionary and the status fields, keeps the frame application's interfaces
// as global-interface-table cookies, and implements the four interfaces
// through which the rest of the DTM reaches the frame and its own status:
// IDTMNotification (signals to the frame), IContainerServices (services of
// the frame), IFdtInterfaceAccess (the frame's interfaces for the calling
// thread) and IDTMStatus.
//
// Thread: set up, fed and terminated on the frame's thread; the four
// interfaces serve any COM-initialised thread of the DTM. m_textLock guards
// the texts, the channel dictionary pointer and the version adapter (and is held while the adapter answers;
// the state machine's lock may be taken inside it, never the other way);
// flags, numbers, cookies and the process-wide counters are atomics. The
// frame is called with no lock held, through a proxy fetched for the calling
// thread.
// Owner: the DTM's framework base object, which calls Initialize, Terminate
// and then destroys it. The hooks, the parameter-document owner and the
// message decoupler are not owned.
#include "framework/core/DTMStateMachine.h"
#include "framework/core/UIManager.h"
#include "framework/dtmdata/DTMParameterDocumentImpl.h"
#include "framework/dtmdata/DeviceType.h"
#include "framework/dtmdata/FdtVersionExtender.h"
#include "framework/dtmdata/FunctionManager.h"
#include "framework/dtmdata/OnlineStateObserver.h"
#include "framework/dtmdata/PersistenceManager.h"
#include "framework/dtmdata/UserInfo.h"
#include "framework/foundation/IContainerServices.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/IFdtInterfaceAccess.h"
#include "framework/foundation/LogLevel.h"
#include "framework/topology/LinkedDTMList.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/system/CriticalSection.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMessageDecoupler;
class IDTMBaseCallback;
class IDTMParameterDocumentOwner;
struct IChannelDictionary;
struct IChannelDictionaryAdministration;
struct IFdtTopology;

class CDTMBaseImpl : public IDTMNotification,
                     public IContainerServices,
                     public IFdtInterfaceAccess,
                     public IDTMStatus {
public:
    // The satellite library registered beside the module when the channel
    // dictionary's class is missing.
    static constexpr const wchar_t* kSatelliteLibrary = L"libKorvelSatellite.so";
    // The heading of the empty topology scan that FDT 1.2 frames receive.
    static const std::wstring kEmptyTopologyScan;

    CDTMBaseImpl();
    CDTMBaseImpl(const CDTMBaseImpl&) = delete;
    CDTMBaseImpl& operator=(const CDTMBaseImpl&) = delete;
    ~CDTMBaseImpl() override;

    // Wires the members; `module` is an address inside the DTM's library.
    // CBaseException 534 when the channel dictionary cannot be had.
    void Initialize(IDTMBaseCallback* callback, IDTMParameterDocumentOwner* documentOwner, const void* module,
                    CMessageDecoupler* decoupler);
    // Registers the satellite library beside the module when the channel
    // dictionary's class cannot be created; 534 when that fails.
    void SelfRegistration(const void* module);
    // Ends the use of the frame and of the process-wide services.
    void Terminate();

    // Keeps the frame's interfaces and builds the schema cache from the
    // frame's schema folder; null revokes them (not the communication).
    void SetContainer(IFdtContainer* container);
    void SetCommunication(IFdtCommunication* communication);
    void SetSystemTag(const std::wstring& systemTag);
    void SetUserInfo(const std::wstring& xml);
    void SetDeviceType(CDeviceType& deviceType);
    // 0 FDT 1.2, 1 FDT 1.2.1; anything else falls back to FDT 1.2.
    void SetFdtVersion(std::int32_t index);
    void SetLanguage(const std::wstring& language);
    std::wstring GetSchemaPath();
    std::wstring GetCachedInformation();
    void SetCachedInformation(const std::wstring& information);

    CPersistenceManager& GetPersistenceManager() { return m_persistenceManager; }
    CDeviceType& GetDeviceType() { return m_deviceType; }
    CDTMParameterDocumentImpl& GetParameterDocument() { return m_parameterDocument; }
    CFunctionManagerImpl& GetFunctionManager() { return m_functionManager; }
    CDTMStateMachine& GetStateMachine() { return m_stateMachine; }
    CUIManager& GetUIManager() { return m_uiManager; }
    CUserInfo& GetUserInfo() { return m_userInfo; }
    CLinkedDTMList& GetLinkedDTMList() { return m_linkedDTMs; }
    // The adapter of the frame's FDT version; null before Initialize.
    CFdtVersionExtenderBase* GetVersionExtender();

    // The channel dictionary with a reference for the caller; null without one.
    ComPtr<IChannelDictionary> GetChannelDictionary();
    // Names the channel and stores it under the name.
    void AddChannel(const std::wstring& name, ComPtr<IUnknown> channel);
    // The channel stored under the name; CBaseException 582 when there is none.
    ComPtr<IUnknown> FindChannelByName(const std::wstring& name);

    // The process-wide counts of initialised DTM objects and of DTMs borrowed
    // by system tag and not given back.
    static std::int32_t GetInitializationCount();
    static std::int32_t GetBorrowingCount();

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

    // IFdtInterfaceAccess
    IFdtCommunication* GetFdtCommunication() override;
    IFdtContainer* GetFdtContainer() override;
    IDtmEvents* GetDtmEvents() override;
    IDtmEvents2* GetDtmEvents2() override;
    IUnknown* GetScanEvents() override;
    IDtmAuditTrailEvents* GetDtmAuditTrailEvents() override;

    // IDTMStatus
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

private:
    // The frame's interfaces held in the global interface table.
    enum FrameInterface : std::size_t {
        kDtmEvents,
        kDtmEvents2,
        kContainer,
        kCommunication,
        kScanEvents,
        kAuditTrailEvents,
        kFrameInterfaceCount
    };

    template <class I> ComPtr<I> Frame(FrameInterface which);
    // The frame's container asked for I on this thread; null without either.
    template <class I> ComPtr<I> FromContainer();
    void Register(FrameInterface which, IUnknown* object, REFIID iid);
    void Revoke(FrameInterface which);

    // The system tag as the frame receives it: null before it was set.
    Bstr SystemTag();
    // One record at the level with the location and the log context.
    void Log(LogLevel level, const std::wstring& location, const std::wstring& message,
             const std::wstring& extra = {});
    void LogFrameFailure(const std::wstring& location, const wchar_t* text, HRESULT result);
    // Calls the frame when it offers the interface; a failing result is
    // logged at the location with the text. S_FALSE when it is absent.
    template <class I, class Call>
    HRESULT CallFrame(const ComPtr<I>& frame, const std::wstring& location, const wchar_t* failureText,
                      Call call);
    // CallFrame on the frame's IDtmEvents inside the logging handler chain.
    template <class Call>
    void SignalEvents(const std::wstring& location, const wchar_t* failureText, Call call);
    // A successful upload or download leaves every value loaded and none changed in the device.
    void MarkAllDataLoaded(bool success);
    // Runs the body in the logging handler chain; false when it threw.
    template <class Body> bool Guarded(Body body);
    struct DataSetLockCall;
    bool CallDataSetLock(const DataSetLockCall& call);
    void SignalExplorerRequest(std::int32_t method, const std::wstring& first, const std::wstring& second);
    // Announces a changed status value to every open user interface.
    void AnnounceStatus(const std::wstring& snippet);

    ComPtr<IUnknown> CreateChannelDictionary();
    ComPtr<IChannelDictionaryAdministration> ChannelAdministration();
    // Detaches every channel from this DTM, then drops the dictionary.
    void ReleaseChannelDictionary();
    ComPtr<IFdtTopology> RequireTopology();
    std::wstring ChannelPath(const std::wstring& channel);
    // Appends every "//DtmSystemTag/@systemTag" of the answer.
    static void AppendSystemTags(const std::wstring& answer, std::vector<std::wstring>& systemTags);

    CriticalSection m_textLock;

    std::array<std::atomic<DWORD>, kFrameInterfaceCount> m_cookies{};
    CPersistenceManager m_persistenceManager;
    CDeviceType m_deviceType;
    CDTMParameterDocumentImpl m_parameterDocument;
    CFunctionManagerImpl m_functionManager;
    CDTMStateMachine m_stateMachine;
    std::optional<std::wstring> m_systemTag ZELMAR_GUARDED_BY(m_textLock); // none before the frame gave one
    std::wstring m_cachedInformation ZELMAR_GUARDED_BY(m_textLock);
    std::atomic<bool> m_privateDialogEnabled{false};
    CUIManager m_uiManager;
    CUserInfo m_userInfo;
    ComPtr<IChannelDictionary>
        m_channelDictionary ZELMAR_GUARDED_BY(m_textLock); // used outside it through a copy
    std::atomic<bool> m_busy{false};
    std::atomic<IDTMBaseCallback*> m_callback{nullptr}; // not owned
    CLinkedDTMListImpl m_linkedDTMs;
    std::wstring m_schemaPath ZELMAR_GUARDED_BY(m_textLock);
    std::atomic<std::int32_t> m_dataSetState{0};
    std::atomic<bool> m_communicating{false};
    std::unique_ptr<CFdtVersionExtenderBase> m_versionExtender ZELMAR_GUARDED_BY(m_textLock);
    std::wstring m_systemGuiLabel ZELMAR_GUARDED_BY(m_textLock);
    std::atomic<bool> m_modifiedInDevice{false};
    COnlineStateObserver m_onlineStateObserver;
    std::wstring m_language ZELMAR_GUARDED_BY(m_textLock);
    std::atomic<CMessageDecoupler*> m_decoupler{nullptr}; // not owned
};
