/*
 * Connects a DTM object to the frame application that hosts it. SetContainer and SetCommunication
 * park the frame's interfaces as cookies, and Frame fetches them again at the moment of a call, so
 * a signal with no interface behind it goes nowhere. Initialize creates the channel dictionary and
 * wires the helper objects to this one; Terminate undoes this and, when it is the last in the
 * process, drops the shared caches. Calls to signal the frame run inside Guarded, which logs
 * exceptions, while GetChildren, DeleteChild and CreateChild throw to their caller. Texts, the
 * dictionary pointer and the version extender are read and replaced under m_textLock.
 */
#include "framework/core/DTMBaseImpl.h"

#include "framework/dtmdata/IDTMBaseCallback.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/DtmThreads.h"
#include "framework/foundation/ErrorCodes.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FilePaths.h"
#include "framework/foundation/GIT.h"
#include "framework/foundation/IDecoupledMessages.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/MessageDecoupler.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/UINotification.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLNodeIterator.h"
#include "framework/topology/Channel.h"
#include "platform/com/Activation.h"
#include "platform/com/ComError.h"
#include "platform/fdt/IDtmAuditTrailEvents.h"
#include "platform/fdt/IDtmEvents.h"
#include "platform/fdt/IDtmParameter.h"
#include "platform/fdt/IDtmScanEvents.h"
#include "platform/fdt/IFdtActiveX.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/fdt/IFdtContainer.h"
#include "platform/fdt/IFdtDialog.h"
#include "platform/fdt/IFdtExplorer.h"
#include "platform/fdt/IFdtTopology.h"
#include "platform/satellite/IChannelConfiguration.h"
#include "platform/satellite/IChannelDictionary.h"
#include "platform/satellite/IChannelDictionaryAdministration.h"
#include "platform/system/Mutex.h"
#include "ui/text/FdtEnumerations.h"
#include "ui/text/StringUtilities.h"

namespace {

// Shared by every DTM object of the process.
std::atomic<std::int32_t> g_initializationCount{0};
// GetDTMForSystemTag raises this and ReleaseDTMForSystemTag lowers it; Terminate logs a warning
// when it is not zero.
std::atomic<std::int32_t> g_borrowingCount{0};

// Name of the view that SignalExplorerRequest notifies through the UI manager once the frame's
// explorer has been called.
constexpr const wchar_t* kExplorerView = L"Ostrivan.ExplorerView";
// SignalScanResponse picks its route by this namespace: a response that passes the check against
// it goes to IDtmEvents, others to IDtmScanEvents.
constexpr const wchar_t* kTopologyScanNamespace = L"x-schema:DTMTopologyScanSchema.xml";

// A VARIANT_BOOL answer counts as yes only after a successful call and when
// it is exactly VARIANT_TRUE.
bool IsYes(HRESULT result, VARIANT_BOOL answer) {
    // SUCCEEDED alone is not enough, because a frame can return S_OK and still refuse through the
    // answer.
    return SUCCEEDED(result) && answer == VARIANT_TRUE;
}

// VARIANT_TRUE is -1, not 1, so a plain conversion from bool would give a value that a comparison
// with VARIANT_TRUE rejects.
VARIANT_BOOL ToVariantBool(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// The cast keeps the sign, so failures are logged as negative numbers: E_FAIL, 0x80004005, becomes
// -2147467259.
std::wstring Decimal(HRESULT result) {
    return std::to_wstring(static_cast<std::int32_t>(result));
}

} // namespace

// A well-formed scan document without entries. SignalScanResponse sends it when the real response
// is no topology scan, the frame offers no IDtmScanEvents and the version index is 0.
const std::wstring CDTMBaseImpl::kEmptyTopologyScan =
    std::wstring(L"<?xml version='1.0'?>") + std::wstring(8, L'\t') +
    L"<TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml' "
    L"xmlns:dtminfo='x-schema:DTMInformationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >" +
    std::wstring(8, L'\t') + L"</TopologyScan>";

CDTMBaseImpl::CDTMBaseImpl() = default;

// The extender goes first, under the lock that its readers take. Detaching the channels matters
// even without a preceding Terminate, because the frame may hold references to channels that
// outlive this object.
CDTMBaseImpl::~CDTMBaseImpl() {
    Log(LogLevel::LibraryTrace, ZELMAR_HERE(), L"");
    {
        CriticalSectionGuard guard(m_textLock);
        m_versionExtender.reset();
    }
    ReleaseChannelDictionary();
}

// ---------------------------------------------------------------------------
// Life cycle

void CDTMBaseImpl::Initialize(IDTMBaseCallback* callback, IDTMParameterDocumentOwner* documentOwner,
                              const void* module, CMessageDecoupler* decoupler) {
    // Counted before anything below can throw, so an Initialize that fails still has to be matched
    // by a Terminate.
    ++g_initializationCount;
    m_decoupler = decoupler;
    m_callback = callback;
    m_linkedDTMs.SetContainerServices(this);
    // Must precede the creation of the dictionary, which needs the COM class to be registered.
    SelfRegistration(module);

    // When Initialize runs again, the channels of the earlier dictionary are detached from this
    // object before a new dictionary takes its place.
    ReleaseChannelDictionary();
    // Created before the lock is taken, so that readers of the guarded texts do not wait for a COM
    // activation. A failed activation and a missing IChannelDictionary interface both leave a null
    // pointer and end in the exception below.
    const ComPtr<IUnknown> created = CreateChannelDictionary();
    const ComPtr<IChannelDictionary> dictionary = created ? created.As<IChannelDictionary>() : nullptr;
    {
        CriticalSectionGuard guard(m_textLock);
        m_channelDictionary = dictionary;
    }
    if (!dictionary)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBaseImpl_Initialize),
                             ErrorCode::kComObjectCreationFailed, L"CChannelDictionary");

    m_persistenceManager.Initialize(this, this, this, callback, &m_deviceType);
    m_parameterDocument.Initialize(documentOwner, L"");
    m_functionManager.Initialize(this, this, &m_uiManager, callback);
    m_uiManager.Initialize(this, this);
    m_onlineStateObserver.Initialize(&m_stateMachine.GetStateTracker(), this, this, &m_uiManager);
    // The object starts with the FDT 1.2 extender, and SetFdtVersion exchanges it later if the
    // frame speaks another version. The lock is taken this late so that the Initialize calls above
    // run without it.
    CriticalSectionGuard guard(m_textLock);
    m_versionExtender = std::make_unique<CFdtVersionExtender_1_2>(this);
}

// Returns null on failure instead of throwing, because SelfRegistration also uses it as a probe: a
// null result there means that the class cannot be created yet and has to be registered.
ComPtr<IUnknown> CDTMBaseImpl::CreateChannelDictionary() {
    ComPtr<IUnknown> dictionary;
    if (FAILED(CoCreateInstance(CLSID_ChannelDictionary, nullptr, CLSCTX_ALL, IID_IUnknown,
                                dictionary.PutVoid())))
        return {};
    return dictionary;
}

// Registers the satellite library when its dictionary class cannot be created. With a null module
// there is no folder to look in, so nothing is registered here and Initialize reports the missing
// dictionary itself.
void CDTMBaseImpl::SelfRegistration(const void* module) {
    if (!module || CreateChannelDictionary())
        return;
    // DTMs starting at once on several threads register the library once:
    // a second registration rewrites the class key that the first, or a
    // DTM that found it, is still writing or reading.
    static Mutex registering;
    const MutexLock guard(registering);
    // Asked again under the mutex: a thread that waited here usually finds the class registered by
    // the one before it and must not register it a second time.
    if (CreateChannelDictionary())
        return;
    // Starts as a failure, so that an exception from the path lookup or the registration, once
    // logged, still ends in the throw below.
    HRESULT result = E_FAIL;
    try {
        // The satellite library is expected in the same folder as the module passed to Initialize.
        result = RegisterServer(CombinePath(GetModuleFolder(module), kSatelliteLibrary));
    }
    ZELMAR_CATCH_AND_LOG(L"", GetLogContext())
    if (FAILED(result))
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBaseImpl_SelfRegistration),
                             ErrorCode::kComObjectCreationFailed, {});
}

// Tears down in the order of who can still call in: close requests of controls, the online-state
// observer, the frame's interfaces, the listeners of the state tracker, and last the communication
// interface and the channels.
void CDTMBaseImpl::Terminate() {
    Log(LogLevel::LibraryTrace, ZELMAR_HERE(), L"");
    // A control's close request runs in this object on a thread of its own.
    m_uiManager.EndCloseRequests();
    m_onlineStateObserver.Terminate();
    SetContainer(nullptr);
    m_stateMachine.GetStateTracker().UnregisterAll();

    // Lowers the process-wide count without ever going below zero. A failed exchange reloads
    // count, so the test for zero is repeated with the fresh value. After a success count still
    // holds the value from before: from 2 it stores 1 and count stays 2; from 1 it stores 0 and
    // count stays 1.
    std::int32_t count = g_initializationCount.load();
    do {
        if (count == 0) {
            Log(LogLevel::Warning, ZELMAR_HERE(), L"Imbalance between Initialize and Terminate detected!");
            break;
        }
    } while (!g_initializationCount.compare_exchange_weak(count, count - 1));
    // The old value 1 marks the last initialized object of the process. The schema cache and
    // language data are shared, so clearing them earlier would take them from DTMs that are still
    // running. After an imbalance count is 0 and nothing is cleared.
    if (count == 1) {
        GetXMLLoader().ReleaseSchemaCache();
        GetLanguageSupport().Clear();
    }
    // The counter belongs to the process, so the warning can stem from a DTM borrowed by another
    // object than the one ending here.
    if (g_borrowingCount.load() != 0)
        Log(LogLevel::Warning, ZELMAR_HERE(),
            L"Imbalance between GetDTMForSystemTag and ReleaseDTMForSystemTag detected!");

    // The frame may still hold channels and the communication interface; none
    // of them may reach this object afterwards.
    Revoke(kCommunication);
    ReleaseChannelDictionary();
}

std::int32_t CDTMBaseImpl::GetInitializationCount() {
    return g_initializationCount.load();
}

std::int32_t CDTMBaseImpl::GetBorrowingCount() {
    return g_borrowingCount.load();
}

// ---------------------------------------------------------------------------
// Setters fed by the frame's calls

void CDTMBaseImpl::Register(FrameInterface which, IUnknown* object, REFIID iid) {
    m_cookies[which] = GetGIT().RegisterInterface(object, iid);
}

// The exchange takes the cookie out in one step, so two threads revoking at once cannot both pass
// on the same cookie, and a later Frame call no longer finds it.
void CDTMBaseImpl::Revoke(FrameInterface which) {
    GetGIT().RevokeInterface(m_cookies[which].exchange(0));
}

// Replaces the frame's container and the event interfaces derived from it. Null just withdraws
// them, which is how Terminate uses it. The communication interface is not touched; it has its own
// setter.
void CDTMBaseImpl::SetContainer(IFdtContainer* container) {
    // All five go before the new container is asked, so an event interface that the new one does
    // not offer cannot keep pointing at the old frame.
    for (const FrameInterface which : {kDtmEvents, kDtmEvents2, kContainer, kScanEvents, kAuditTrailEvents})
        Revoke(which);
    if (!container)
        return;

    struct Offered {
        FrameInterface which;
        const IID& iid;
    };
    // These interfaces are optional. One that the container does not support keeps the cookie 0
    // left by Revoke, and no error is raised.
    static constexpr Offered kOffered[] = {
        {kScanEvents, IDtmScanEvents::kIid},
        {kDtmEvents, IDtmEvents::kIid},
        {kDtmEvents2, IDtmEvents2::kIid},
        {kAuditTrailEvents, IDtmAuditTrailEvents::kIid},
    };
    for (const Offered& offered : kOffered) {
        ComPtr<IUnknown> frameInterface;
        if (SUCCEEDED(container->QueryInterface(offered.iid, frameInterface.PutVoid())) && frameInterface)
            Register(offered.which, frameInterface.Get(), offered.iid);
    }
    Register(kContainer, container, IFdtContainer::kIid);

    Bstr path;
    // An empty path is treated like a failed call. The path is required because the schema cache
    // is built from it.
    if (FAILED(container->GetXMLSchemaPath(path.Put())) || path.Length() == 0)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBaseImpl_SetContainer),
                             ErrorCode::kSchemaPathNotAvailable, {});
    {
        // The lock covers just the assignment; building the schema cache follows outside it, so
        // readers of the other texts are not held up.
        CriticalSectionGuard guard(m_textLock);
        m_schemaPath = path.Str();
    }
    GetXMLLoader().BuildSchemaCache(path.Str());
}

// Null withdraws the interface without putting another in its place.
void CDTMBaseImpl::SetCommunication(IFdtCommunication* communication) {
    Revoke(kCommunication);
    if (communication)
        Register(kCommunication, communication, IFdtCommunication::kIid);
}

void CDTMBaseImpl::SetSystemTag(const std::wstring& systemTag) {
    CriticalSectionGuard guard(m_textLock);
    m_systemTag = systemTag;
}

void CDTMBaseImpl::SetUserInfo(const std::wstring& xml) {
    try {
        m_userInfo.LoadFromXML(xml);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMBaseImpl::SetUserInfo")
}

void CDTMBaseImpl::SetDeviceType(CDeviceType& deviceType) {
    Log(LogLevel::LibraryTrace, ZELMAR_HERE(), L"");
    m_deviceType = deviceType;
}

// Chooses the extender by index: 1 gives FDT 1.2.1 and 0 gives 1.2. Another number, for example 2,
// is logged and treated as 1.2 instead of being refused.
void CDTMBaseImpl::SetFdtVersion(std::int32_t index) {
    std::wstring running;
    {
        CriticalSectionGuard guard(m_textLock);
        // Asking for the version already in use keeps the existing object, so pointers handed out
        // by GetVersionExtender stay valid.
        if (m_versionExtender && m_versionExtender->GetVersionIndex() == index)
            return;
        m_versionExtender.reset();
        if (index == 1) {
            m_versionExtender = std::make_unique<CFdtVersionExtender_1_2_1>(this);
        } else {
            if (index != 0)
                Log(LogLevel::Warning, ZELMAR_HERE(), L"Unknown Fdt Version, fall back to 1.2");
            m_versionExtender = std::make_unique<CFdtVersionExtender_1_2>(this);
        }
        // Copied while the extender is protected, so that the trace line can be written after the
        // lock is released.
        running = FdtVersionToString(m_versionExtender->GetVersionIndex());
    }
    Log(LogLevel::LibraryTrace, ZELMAR_HERE(), L"Running in " + running);
}

void CDTMBaseImpl::SetLanguage(const std::wstring& language) {
    CriticalSectionGuard guard(m_textLock);
    m_language = language;
}

std::wstring CDTMBaseImpl::GetSchemaPath() {
    CriticalSectionGuard guard(m_textLock);
    return m_schemaPath;
}

std::wstring CDTMBaseImpl::GetCachedInformation() {
    CriticalSectionGuard guard(m_textLock);
    return m_cachedInformation;
}

void CDTMBaseImpl::SetCachedInformation(const std::wstring& information) {
    CriticalSectionGuard guard(m_textLock);
    m_cachedInformation = information;
}

// The caller does not own the result. The lock covers the reading of the pointer, not its later
// use, and the object ends when SetFdtVersion or Initialize replaces it or this object is
// destroyed.
CFdtVersionExtenderBase* CDTMBaseImpl::GetVersionExtender() {
    CriticalSectionGuard guard(m_textLock);
    return m_versionExtender.get();
}

// ---------------------------------------------------------------------------
// Channel dictionary

ComPtr<IChannelDictionary> CDTMBaseImpl::GetChannelDictionary() {
    // The returned copy holds a reference of its own, so the caller can go on using the dictionary
    // while another thread runs ReleaseChannelDictionary.
    CriticalSectionGuard guard(m_textLock);
    return m_channelDictionary;
}

// Gives the writing side of the same dictionary object, or null when there is no dictionary.
ComPtr<IChannelDictionaryAdministration> CDTMBaseImpl::ChannelAdministration() {
    const ComPtr<IChannelDictionary> dictionary = GetChannelDictionary();
    return dictionary ? dictionary.As<IChannelDictionaryAdministration>() : nullptr;
}

// Without a dictionary or a channel the call does nothing and reports nothing.
void CDTMBaseImpl::AddChannel(const std::wstring& name, ComPtr<IUnknown> channel) {
    const ComPtr<IChannelDictionaryAdministration> administration = ChannelAdministration();
    if (!administration || !channel)
        return;
    // The id is set before the channel enters the dictionary, so nobody can look it up while it
    // still lacks one. A channel without IChannelConfiguration is added all the same.
    if (const auto configuration = channel.As<IChannelConfiguration>())
        configuration->SetChannelId(Bstr(name).Get());
    administration->Add(Bstr(name).Get(), channel.Get());
}

// Returns a channel or throws, so callers need no null check. A missing dictionary is turned into
// E_POINTER and takes the same way out as an unknown name.
ComPtr<IUnknown> CDTMBaseImpl::FindChannelByName(const std::wstring& name) {
    const ComPtr<IChannelDictionary> dictionary = GetChannelDictionary();
    ComPtr<IUnknown> channel;
    const HRESULT result = dictionary ? dictionary->GetItem(Variant(name), channel.Put()) : E_POINTER;
    if (FAILED(result) || !channel)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBaseImpl_FindChannelByName),
                             ErrorCode::kChannelObjectNotFound, {});
    return channel;
}

// Takes the dictionary away from this object and cuts the tie from its channels back to it. A
// second call finds a null pointer and returns, so Terminate and the destructor can both run it.
void CDTMBaseImpl::ReleaseChannelDictionary() {
    ComPtr<IChannelDictionary> dictionary;
    {
        CriticalSectionGuard guard(m_textLock);
        // Moved out under the lock so that one caller alone gets the dictionary; the COM calls
        // below then run without holding the lock.
        dictionary = std::exchange(m_channelDictionary, nullptr);
    }
    if (!dictionary)
        return;
    LONG count = 0;
    if (FAILED(dictionary->GetCount(&count)))
        count = 0;
    // GetItem takes a name or, as here, a number. Positions count from 1: with three channels the
    // loop asks for 1, 2 and 3. An item that cannot be fetched is skipped so that the rest are
    // still detached.
    for (LONG position = 1; position <= count; ++position) {
        ComPtr<IUnknown> item;
        if (FAILED(dictionary->GetItem(Variant(static_cast<std::int32_t>(position)), item.Put())) || !item)
            continue;
        // DetachOwner exists on the CChannel class and not on a COM interface, so items of another
        // class are left as they are.
        if (auto* channel = dynamic_cast<CChannel*>(item.Get()))
            channel->DetachOwner();
    }
}

// ---------------------------------------------------------------------------
// IFdtInterfaceAccess

template <class I> ComPtr<I> CDTMBaseImpl::Frame(FrameInterface which) {
    // Fetches the interface anew on each use through the table behind GetGIT instead of keeping a
    // pointer as a member. Callers have to expect null, which is the case when the frame has not
    // supplied the interface.
    return GetGIT().GetInterface<I>(m_cookies[which].load());
}

// For container interfaces that have no cookie of their own, such as IFdtTopology, IFdtDialog and
// IFdtActiveX. They are queried when needed; null means no container or no support for the
// interface.
template <class I> ComPtr<I> CDTMBaseImpl::FromContainer() {
    const ComPtr<IFdtContainer> container = Frame<IFdtContainer>(kContainer);
    return container ? container.As<I>() : ComPtr<I>();
}

// Detach passes the reference on to the caller, who has to release it. The same holds for the
// other raw pointer getters below, and null is a possible result.
IFdtCommunication* CDTMBaseImpl::GetFdtCommunication() {
    return Frame<IFdtCommunication>(kCommunication).Detach();
}

IFdtContainer* CDTMBaseImpl::GetFdtContainer() {
    return Frame<IFdtContainer>(kContainer).Detach();
}

IDtmEvents* CDTMBaseImpl::GetDtmEvents() {
    return Frame<IDtmEvents>(kDtmEvents).Detach();
}

IDtmEvents2* CDTMBaseImpl::GetDtmEvents2() {
    return Frame<IDtmEvents2>(kDtmEvents2).Detach();
}

IUnknown* CDTMBaseImpl::GetScanEvents() {
    return static_cast<IUnknown*>(Frame<IDtmScanEvents>(kScanEvents).Detach());
}

IDtmAuditTrailEvents* CDTMBaseImpl::GetDtmAuditTrailEvents() {
    return Frame<IDtmAuditTrailEvents>(kAuditTrailEvents).Detach();
}

// ---------------------------------------------------------------------------
// IDTMStatus

void CDTMBaseImpl::SetState(EDTMState state, bool skipCheck, const std::wstring& reason) {
    try {
        // Setting the current state again is no transition: the state machine is not asked,
        // whatever skipCheck says.
        if (m_stateMachine.GetState() == state)
            return;
        m_stateMachine.SetState(state, skipCheck, reason);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMBaseImpl::SetState")
}

// Sends one status snippet to all user interfaces. The setters below call it after storing the new
// value and only when that value differs from the old one.
void CDTMBaseImpl::AnnounceStatus(const std::wstring& snippet) {
    m_uiManager.NotifyAll(DTMInfo::kNotificationKind, snippet);
}

void CDTMBaseImpl::SetDataSetState(std::int32_t state) {
    try {
        // The exchange stores the new value and returns the old one in one step. Going from 1 to 2
        // continues below, while setting 2 again returns without marking the data dirty or
        // announcing anything. Of two threads setting the same new value, one makes the
        // announcement.
        if (m_dataSetState.exchange(state) == state)
            return;
        m_persistenceManager.SetDirty();
        AnnounceStatus(DTMInfo::DataSetState(DataSetStateToString(GetDataSetState())));
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMBaseImpl::SetDataSetState")
}

// Unlike the data set state and the modified flag, this one does not mark the persistent data
// dirty when it changes.
void CDTMBaseImpl::SetIsCommunicating(bool communicating) {
    try {
        if (m_communicating.exchange(communicating) == communicating)
            return;
        AnnounceStatus(DTMInfo::IsCommunicating(communicating));
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMBaseImpl::SetIsCommunicating")
}

void CDTMBaseImpl::SetIsModifiedInDevice(bool modified) {
    try {
        if (m_modifiedInDevice.exchange(modified) == modified)
            return;
        m_persistenceManager.SetDirty();
        AnnounceStatus(DTMInfo::ModifiedInDevice(m_modifiedInDevice.load()));
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMBaseImpl::SetIsModifiedInDevice")
}

void CDTMBaseImpl::CanOpenPrivateDialog(bool enabled) {
    try {
        if (m_privateDialogEnabled.exchange(enabled) == enabled)
            return;
        AnnounceStatus(DTMInfo::IsPrivateDialogEnabled(enabled));
        // The frame fetches the function list again.
        SignalFunctionChanged();
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMBaseImpl::CanOpenPrivateDialog")
}

EDTMState CDTMBaseImpl::GetState() {
    return m_stateMachine.GetState();
}

std::int32_t CDTMBaseImpl::GetDataSetState() {
    return m_dataSetState.load();
}

// Guards calls coming into the DTM: returns quietly when the state machine allows the condition,
// otherwise throws with the names of the condition and of the current state.
void CDTMBaseImpl::VerifyCondition(EDTMCondition condition) {
    if (m_stateMachine.IsConditionAllowed(condition))
        return;
    throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBaseImpl_VerifyCondition),
                         ErrorCode::kRejectedByStateMachine,
                         CDTMStateMachine::GetConditionName(condition) + L" [State:" +
                             CDTMStateMachine::GetStateName(GetState()) + L"]");
}

// The counterpart for calls going out to the frame: the version extender decides whether the
// frame's FDT version has the feature.
void CDTMBaseImpl::VerifyCondition(EFrameFeature feature) {
    std::wstring name;
    {
        CriticalSectionGuard guard(m_textLock);
        // Until the frame's version is known every call is allowed, as for FDT 1.2.
        if (!m_versionExtender || m_versionExtender->IsFrameFeatureSupported(feature))
            return;
        // The name is copied while the extender is locked, since SetFdtVersion may replace the
        // object as soon as the lock is gone. The exception text is put together afterwards.
        name = m_versionExtender->GetFeatureName(feature);
    }
    throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBaseImpl_VerifyCondition_outgoing),
                         ErrorCode::kRejectedByStateMachine,
                         name + L" [State:" + CDTMStateMachine::GetStateName(GetState()) + L"]");
}

bool CDTMBaseImpl::IsBusy() {
    return m_busy.load();
}

void CDTMBaseImpl::SetBusy(bool busy) {
    m_busy = busy;
}

// Falls back to a fixed text when there is no callback, so that logging also works on an object
// that has not been initialized.
std::wstring CDTMBaseImpl::GetLogContext() {
    IDTMBaseCallback* callback = m_callback.load();
    return callback ? callback->Callback_GetLogContext() : L"_tag_not_available";
}

std::wstring CDTMBaseImpl::GetSystemTag() {
    CriticalSectionGuard guard(m_textLock);
    return m_systemTag.value_or(L"");
}

// Keeps apart a tag that was never set, which gives a default Bstr, and one that was set to an
// empty text. GetSystemTag returns an empty string for both.
Bstr CDTMBaseImpl::SystemTag() {
    CriticalSectionGuard guard(m_textLock);
    return m_systemTag ? Bstr(*m_systemTag) : Bstr();
}

// A missing callback is an error here, unlike in GetLogContext, since there is no sensible version
// text to fall back on.
std::wstring CDTMBaseImpl::GetVersionInfo() {
    IDTMBaseCallback* callback = m_callback.load();
    if (!callback)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBaseImpl_GetVersionInfo),
                             ErrorCode::kClassNotInitialized, {});
    return callback->Callback_GetVersionInfo();
}

bool CDTMBaseImpl::IsPrivateDialogEnabled() {
    return m_privateDialogEnabled.load();
}

// Without an extender the result is 0, the index that stands for FDT 1.2.
std::int32_t CDTMBaseImpl::GetFdtVersion() {
    CriticalSectionGuard guard(m_textLock);
    return m_versionExtender ? m_versionExtender->GetVersionIndex() : 0;
}

std::wstring CDTMBaseImpl::GetSystemGuiLabel() {
    CriticalSectionGuard guard(m_textLock);
    return m_systemGuiLabel;
}

void CDTMBaseImpl::SetSystemGuiLabel(const std::wstring& label) {
    CriticalSectionGuard guard(m_textLock);
    m_systemGuiLabel = label;
}

bool CDTMBaseImpl::IsModifiedInDevice() {
    return m_modifiedInDevice.load();
}

std::wstring CDTMBaseImpl::GetLanguage() {
    CriticalSectionGuard guard(m_textLock);
    return m_language;
}

// ---------------------------------------------------------------------------
// Logging and frame calls

void CDTMBaseImpl::Log(LogLevel level, const std::wstring& location, const std::wstring& message,
                       const std::wstring& extra) {
    GetLogger().Log(level, GetLogContext(), location, message, extra);
}

void CDTMBaseImpl::LogFrameFailure(const std::wstring& location, const wchar_t* text, HRESULT result) {
    Log(LogLevel::Error, location, text, Decimal(result));
}

// Makes one call to the frame and logs a failed result. A missing interface gives S_FALSE, which
// is a success code, so a frame without that interface produces no error entry. Exceptions pass
// through to the surrounding Guarded.
template <class I, class Call>
HRESULT CDTMBaseImpl::CallFrame(const ComPtr<I>& frame, const std::wstring& location,
                                const wchar_t* failureText, Call call) {
    if (!frame)
        return S_FALSE;
    const HRESULT result = call(*frame);
    if (FAILED(result))
        LogFrameFailure(location, failureText, result);
    return result;
}

// Runs a body and turns an exception into a log entry and false. Callers that return a bool
// declare it outside and set it inside the body, so after an exception it holds whatever was
// reached, normally the initial false.
template <class Body> bool CDTMBaseImpl::Guarded(Body body) {
    try {
        body();
        return true;
    } catch (...) {
        LogCurrentException(ZELMAR_LOCATION(L""), GetLogContext());
    }
    return false;
}

// The common path of the simple event signals. The interface is fetched inside Guarded, so a
// failure to fetch it is logged too. The call runs before this method returns, which is why
// callers can capture their arguments by reference.
template <class Call>
void CDTMBaseImpl::SignalEvents(const std::wstring& location, const wchar_t* failureText, Call call) {
    Guarded([&] { CallFrame(Frame<IDtmEvents>(kDtmEvents), location, failureText, call); });
}

// ---------------------------------------------------------------------------
// IDTMNotification

void CDTMBaseImpl::SignalParameterChanged() {
    SignalEvents(ZELMAR_HERE(), L"OnParameterChanged failed!", [&](IDtmEvents& events) {
        return events.OnParameterChanged(SystemTag().Get(), Bstr(L"").Get());
    });
}

// True just when the frame answered VARIANT_TRUE. No container, a failed call, a refusal and an
// exception all give false; the log tells the last three apart.
bool CDTMBaseImpl::SignalSaveRequest() {
    bool accepted = false;
    Guarded([&] {
        const auto container = Frame<IFdtContainer>(kContainer);
        if (!container)
            return;
        VARIANT_BOOL answer = VARIANT_FALSE;
        const HRESULT result = container->SaveRequest(SystemTag().Get(), &answer);
        if (FAILED(result)) {
            LogFrameFailure(ZELMAR_HERE(), L"SaveRequest failed!", result);
            return;
        }
        accepted = answer == VARIANT_TRUE;
        if (!accepted)
            Log(LogLevel::Error, ZELMAR_HERE(), L"SaveRequest was not accepted!");
    });
    return accepted;
}

void CDTMBaseImpl::SignalFunctionChanged() {
    SignalEvents(ZELMAR_HERE(), L"OnFunctionChanged failed!",
                 [&](IDtmEvents& events) { return events.OnFunctionChanged(SystemTag().Get()); });
}

void CDTMBaseImpl::SignalFunctionFinished(std::wstring invokeId, bool success) {
    SignalEvents(ZELMAR_HERE(), L"OnInvokedFunctionFinished failed!", [&](IDtmEvents& events) {
        return events.OnInvokedFunctionFinished(Bstr(invokeId).Get(), ToVariantBool(success));
    });
}

void CDTMBaseImpl::SingalApplicationClosed(std::wstring invokeId) {
    SignalEvents(ZELMAR_LOCATION(LocationText::kCDTMBaseImpl_SingalApplicationClosed),
                 L"OnApplicationClosed failed!",
                 [&](IDtmEvents& events) { return events.OnApplicationClosed(Bstr(invokeId).Get()); });
}

void CDTMBaseImpl::SignalPreparedToRelease() {
    SignalEvents(ZELMAR_HERE(), L"OnPreparedToRelease failed!",
                 [&](IDtmEvents& events) { return events.OnPreparedToRelease(SystemTag().Get()); });
}

// Chooses the receiver by content. A topology scan goes to IDtmEvents, another response to
// IDtmScanEvents. If that interface is missing, a frame at version index 0 gets an empty topology
// scan under the same invoke id, while at index 1 nothing is sent.
void CDTMBaseImpl::SignalScanResponse(std::wstring invokeId, std::wstring response) {
    Guarded([&] {
        bool topologyScan = false;
        // Loading and checking the namespace together form the test. An exception here is an
        // expected outcome, so it is caught on the spot and does not reach Guarded, which would
        // log it and drop the response.
        try {
            const XmlDocument document =
                GetXMLLoader().LoadFromString(response, false, GetNullNamespaceManager());
            GetXMLLoader().CheckNamespace(document, kTopologyScanNamespace);
            topologyScan = true;
        } catch (...) {
            // Not a topology scan: it takes the other route.
        }
        const Bstr id(invokeId);
        // Generic because IDtmEvents and IDtmScanEvents are separate interfaces that each have an
        // OnScanResponse with the same arguments.
        const auto onScanResponse = [&](auto& events) {
            return events.OnScanResponse(id.Get(), Bstr(response).Get());
        };
        if (topologyScan) {
            CallFrame(Frame<IDtmEvents>(kDtmEvents), ZELMAR_HERE(), L"OnScanResponse failed!",
                      onScanResponse);
            return;
        }
        if (const auto scanEvents = Frame<IDtmScanEvents>(kScanEvents)) {
            CallFrame(scanEvents, ZELMAR_HERE(), L"OnScanResponse failed!", onScanResponse);
            return;
        }
        if (GetFdtVersion() != 0)
            return;
        // Keeps the frame from waiting for an answer to its scan request when it has no interface
        // that could take the real one.
        if (const auto events = Frame<IDtmEvents>(kDtmEvents))
            events->OnScanResponse(id.Get(), Bstr(kEmptyTopologyScan).Get());
    });
}

void CDTMBaseImpl::SignalError(std::wstring message) {
    SignalEvents(ZELMAR_HERE(), L"OnErrorMessage failed!", [&](IDtmEvents& events) {
        return events.OnErrorMessage(SystemTag().Get(), Bstr(message).Get());
    });
}

void CDTMBaseImpl::SignalOnlineStateChanged(bool online) {
    SignalEvents(ZELMAR_HERE(), L"OnOnlineStateChanged failed!", [&](IDtmEvents& events) {
        return events.OnOnlineStateChanged(SystemTag().Get(), ToVariantBool(online));
    });
}

void CDTMBaseImpl::SignalPreparedToReleaseCommunication() {
    Guarded([&] {
        CallFrame(
            Frame<IDtmEvents>(kDtmEvents), ZELMAR_HERE(), L"OnPreparedToReleaseCommunication failed!",
            [&](IDtmEvents& events) { return events.OnPreparedToReleaseCommunication(SystemTag().Get()); });
    });
}

void CDTMBaseImpl::SignalProgress(const std::wstring& title, std::int16_t percentage, bool show) {
    SignalEvents(ZELMAR_HERE(), L"OnProgress failed!", [&](IDtmEvents& events) {
        return events.OnProgress(SystemTag().Get(), Bstr(title).Get(), percentage, ToVariantBool(show));
    });
}

// Shared by upload and download: after a success, the device and the data set no longer differ. A
// failed transfer leaves both status values as they were.
void CDTMBaseImpl::MarkAllDataLoaded(bool success) {
    // Outside the handler chain: when the status cannot be updated, the frame
    // is not told either.
    if (!success)
        return;
    SetIsModifiedInDevice(false);
    SetDataSetState(3);
}

void CDTMBaseImpl::SignalUploadFinished(const std::wstring& invokeId, bool success) {
    // Status comes first, so a frame that asks for it from within OnUploadFinished already sees
    // the new values. The event is sent for a failed upload as well.
    MarkAllDataLoaded(success);
    SignalEvents(ZELMAR_HERE(), L"OnUploadFinished failed!", [&](IDtmEvents& events) {
        return events.OnUploadFinished(Bstr(invokeId).Get(), ToVariantBool(success));
    });
}

void CDTMBaseImpl::SignalDownloadFinished(const std::wstring& invokeId, bool success) {
    MarkAllDataLoaded(success);
    SignalEvents(ZELMAR_HERE(), L"OnDownloadFinished failed!", [&](IDtmEvents& events) {
        return events.OnDownloadFinished(Bstr(invokeId).Get(), ToVariantBool(success));
    });
}

void CDTMBaseImpl::SignalPrint(std::int32_t functionId, bool check) {
    Guarded([&] {
        // Built first: a function that may not be printed ends here, frame or not.
        const Bstr functionCall(m_functionManager.CreatePrintFunctionCall(functionId, check, 0, 0));
        CallFrame(Frame<IDtmEvents>(kDtmEvents), ZELMAR_HERE(), L"OnPrint failed!",
                  [&](IDtmEvents& events) { return events.OnPrint(SystemTag().Get(), functionCall.Get()); });
    });
}

// Opens or closes an audit trail transaction and returns whether the frame agreed. A frame without
// the interface gives false and no log entry.
bool CDTMBaseImpl::SignalAuditTrailTransaction(bool start) {
    bool accepted = false;
    Guarded([&] {
        const auto auditTrail = Frame<IDtmAuditTrailEvents>(kAuditTrailEvents);
        if (!auditTrail)
            return;
        VARIANT_BOOL answer = VARIANT_FALSE;
        const HRESULT result = start ? auditTrail->OnStartTransaction(SystemTag().Get(), &answer)
                                     : auditTrail->OnEndTransaction(SystemTag().Get(), &answer);
        // A refusal can come with a successful result, in which case the entry below is logged
        // with code 0.
        accepted = IsYes(result, answer);
        if (!accepted)
            LogFrameFailure(ZELMAR_HERE(),
                            start ? L"OnStartTransaction failed!" : L"OnEndTransaction failed!", result);
    });
    return accepted;
}

bool CDTMBaseImpl::SignalAuditTrailEvent(const std::wstring& document) {
    bool delivered = false;
    Guarded([&] {
        // Done before the frame is looked up: if validation throws, Guarded logs it, the frame is
        // not called and the result is false.
        GetXMLLoader().Validate(L"CDTMBaseImpl::SignalAuditTrailEvent", document, true);
        const auto auditTrail = Frame<IDtmAuditTrailEvents>(kAuditTrailEvents);
        if (!auditTrail)
            return;
        // A refused event is logged and reported, so that the audit service keeps it.
        const HRESULT result = auditTrail->OnAuditTrailEvent(SystemTag().Get(), Bstr(document).Get());
        if (FAILED(result)) {
            LogFrameFailure(ZELMAR_LOCATION(LocationText::kCDTMBaseImpl_SignalAuditTrailEvent),
                            L"OnAuditTrailEvent failed!", result);
            return;
        }
        delivered = true;
    });
    return delivered;
}

// Shared body of the three explorer requests. Method 1 calls RequestA, 3 calls RequestC and other
// numbers, such as the 4 passed by SignalExplorerRequestB, call RequestB.
void CDTMBaseImpl::SignalExplorerRequest(std::int32_t method, const std::wstring& first,
                                         const std::wstring& second) {
    Guarded([&] {
        const ComPtr<IFdtContainer> container = Frame<IFdtContainer>(kContainer);
        if (!container)
            return;
        ComPtr<IFdtExplorer> explorer;
        const HRESULT query = container->QueryInterface(IFdtExplorer::kIid, explorer.PutVoid());
        // A container without an explorer is normal and ends the request silently. Another query
        // failure is thrown as a ComError, which Guarded logs.
        if (query == E_NOINTERFACE || !explorer) {
            if (FAILED(query) && query != E_NOINTERFACE)
                throw ComError(query);
            return;
        }
        const Bstr firstText(first), secondText(second);
        switch (method) {
        case 1:
            explorer->RequestA(firstText.Get(), secondText.Get());
            break;
        case 3:
            explorer->RequestC(firstText.Get(), secondText.Get());
            break;
        default:
            explorer->RequestB(firstText.Get(), secondText.Get());
            break;
        }
        // The view is told after the frame has been called, and it receives the second text alone.
        m_uiManager.Notify(kExplorerView, ToCode(UINotificationCode::ExplorerRequest), second);
    });
}

void CDTMBaseImpl::SignalExplorerRequestA(const std::wstring& first, const std::wstring& second) {
    SignalExplorerRequest(1, first, second);
}

void CDTMBaseImpl::SignalExplorerRequestB(const std::wstring& first, const std::wstring& second) {
    SignalExplorerRequest(4, first, second);
}

void CDTMBaseImpl::SignalExplorerRequestC(const std::wstring& first, const std::wstring& second) {
    SignalExplorerRequest(3, first, second);
}

// ---------------------------------------------------------------------------
// IContainerServices

IFdtContainer* CDTMBaseImpl::GetFrameActiveX() {
    return GetFdtContainer();
}

bool CDTMBaseImpl::OpenActiveXControlRequest(const std::wstring& functionCall) {
    bool accepted = false;
    Guarded([&] {
        // Throws when the frame's version lacks the feature. Guarded logs that and the method
        // returns false.
        VerifyCondition(EFrameFeature::IFdtActiveX);
        const auto activeX = FromContainer<IFdtActiveX>();
        if (!activeX)
            return;
        VARIANT_BOOL answer = VARIANT_FALSE;
        const HRESULT result =
            activeX->OpenActiveXControlRequest(SystemTag().Get(), Bstr(functionCall).Get(), &answer);
        accepted = IsYes(result, answer);
    });
    return accepted;
}

// Asks the frame to close a control, either directly or, when decoupled, by a posted message. In
// the decoupled case true means that the message was posted, not that the frame agreed to close.
bool CDTMBaseImpl::CloseActiveXRequest(const std::wstring& invokeId, bool decoupled) {
    bool accepted = false;
    Guarded([&] {
        VerifyCondition(EFrameFeature::IFdtActiveX);
        if (decoupled) {
            CMessageDecoupler* decoupler = m_decoupler.load();
            if (!decoupler)
                return;
            // The message carries the text as a number, so ownership leaves the smart pointer here
            // and belongs to whoever receives the message.
            const WPARAM text = ReleaseDecoupledText(std::make_unique<std::wstring>(invokeId));
            accepted = decoupler->PostDecoupledMessage(text, 0);
            // Nobody will receive a message that was not posted, so the text is taken back, and
            // freed, here.
            if (!accepted)
                AdoptDecoupledText(text);
            return;
        }
        const auto activeX = FromContainer<IFdtActiveX>();
        if (!activeX)
            return;
        VARIANT_BOOL answer = VARIANT_FALSE;
        HRESULT result = S_OK;
        {
            // The frame may close the window only once a thread of its own
            // is done, which may be ending the DTM: no end waits there.
            const CDtmThreads::AnswerAwaited awaited(CDtmThreads::AnswerAwaited::kAnyThread);
            result = activeX->CloseActiveXControlRequest(Bstr(invokeId).Get(), &answer);
        }
        accepted = IsYes(result, answer);
        if (!accepted)
            Log(LogLevel::Warning, ZELMAR_HERE(), L"IFdtActiveX::CloseActiveXControlRequest failed!",
                Decimal(result));
    });
    return accepted;
}

// The two directions of the data-set lock at the frame.
struct CDTMBaseImpl::DataSetLockCall {
    EFrameFeature feature;
    // Pointer to an interface method. Calling through it still dispatches virtually, so it reaches
    // the frame's own implementation.
    HRESULT (IFdtContainer::*method)(BSTR, VARIANT_BOOL*);
    const wchar_t* operation;
    const wchar_t* success;
    const wchar_t* failure;
};

// Returns true when the frame confirmed the lock or unlock. A missing container, an unsupported
// feature, a failed call and a refusal all lead to false and the same warning.
bool CDTMBaseImpl::CallDataSetLock(const DataSetLockCall& call) {
    bool done = false;
    Guarded([&] {
        VerifyCondition(call.feature);
        const auto container = Frame<IFdtContainer>(kContainer);
        if (!container)
            return;
        VARIANT_BOOL answer = VARIANT_FALSE;
        const HRESULT result = ((*container).*call.method)(Bstr(GetSystemTag()).Get(), &answer);
        done = IsYes(result, answer);
    });
    // Logged after Guarded, so that there is one line for the outcome even when the body ended
    // early or threw.
    if (done)
        Log(LogLevel::LibraryTrace, FormatLocation(call.operation, __FILE__, __LINE__), call.success,
            GetSystemTag());
    else
        Log(LogLevel::Warning, FormatLocation(call.operation, __FILE__, __LINE__), call.failure);
    return done;
}

bool CDTMBaseImpl::LockDataSet() {
    return CallDataSetLock({EFrameFeature::IFdtContainer_LockDataSet, &IFdtContainer::LockDataSet,
                            L"CDTMBaseImpl::LockDataSet", L"DataSet was successfully locked",
                            L"Cannot lock DTM dataset"});
}

bool CDTMBaseImpl::UnlockDataSet() {
    return CallDataSetLock({EFrameFeature::IFdtContainer_UnlockDataSet, &IFdtContainer::UnlockDataSet,
                            L"CDTMBaseImpl::UnlockDataSet", L"DataSet was successfully unlocked",
                            L"UnlockDataSet failed!"});
}

// Borrows another DTM from the frame. Null covers an unsupported feature, a missing topology and
// an unknown tag. A DTM that was obtained has to be given back with ReleaseDTMForSystemTag under
// the same tag.
ComPtr<IUnknown> CDTMBaseImpl::GetDTMForSystemTag(const std::wstring& systemTag) {
    Log(LogLevel::LibraryTrace, ZELMAR_HERE(), L"");
    ++g_borrowingCount;
    ComPtr<IUnknown> dtm;
    try {
        VerifyCondition(EFrameFeature::IFdtTopology);
        const auto topology = FromContainer<IFdtTopology>();
        if (!topology)
            return {};
        if (FAILED(topology->GetDtmForSystemTag(Bstr(systemTag).Get(), dtm.Put()))) {
            // Drops whatever a failing call may have left in the pointer, so that a failure is
            // reported as null.
            dtm = nullptr;
            Log(LogLevel::Warning, ZELMAR_HERE(), L"SystemTag not found!");
        }
    } catch (...) {
        return {};
    }
    return dtm;
}

// Gives a borrowed DTM back. Exceptions are swallowed and count as not released; the caller sees
// false and the log gets one warning for all kinds of failure.
bool CDTMBaseImpl::ReleaseDTMForSystemTag(const std::wstring& systemTag) {
    Log(LogLevel::LibraryTrace, ZELMAR_HERE(), L"");
    --g_borrowingCount;
    bool released = false;
    try {
        VerifyCondition(EFrameFeature::IFdtTopology);
        if (const auto topology = FromContainer<IFdtTopology>()) {
            VARIANT_BOOL answer = VARIANT_FALSE;
            const HRESULT result = topology->ReleaseDtmForSystemTag(Bstr(systemTag).Get(), &answer);
            released = IsYes(result, answer);
        }
    } catch (...) {
        released = false;
    }
    if (!released)
        Log(LogLevel::Warning, ZELMAR_HERE(), L"ReleaseDTMForSystemTag failed!");
    return released;
}

// An empty result can mean that the dialog returned no text or that it could not be shown; the log
// shows the second case.
std::wstring CDTMBaseImpl::UserDialog(const std::wstring& userMessage) {
    std::wstring answer;
    Guarded([&] {
        VerifyCondition(EFrameFeature::IFdtDialog);
        const auto dialog = FromContainer<IFdtDialog>();
        Bstr text;
        if (!dialog || FAILED(dialog->UserDialog(SystemTag().Get(), Bstr(userMessage).Get(), text.Put()))) {
            Log(LogLevel::Warning, ZELMAR_HERE(), L"UserDialog failed!");
            return;
        }
        answer = text.Str();
    });
    return answer;
}

// ---------------------------------------------------------------------------
// Topology

void CDTMBaseImpl::AppendSystemTags(const std::wstring& answer, std::vector<std::wstring>& systemTags) {
    CXMLNodeIterator nodes;
    nodes.Open(answer, L"//DtmSystemTag/@systemTag", false, GetNullNamespaceManager());
    while (nodes.MoveNext()) {
        Variant value = nodes.GetValue();
        if (value.vt != VT_BSTR)
            throw ComError(DISP_E_TYPEMISMATCH);
        // The string changes owner: exchange sets the pointer in the variant to null, so the
        // variant no longer frees it, and the adopting Bstr does so once, after the text has been
        // copied.
        systemTags.push_back(Bstr::Adopt(std::exchange(value.bstrVal, nullptr)).Str());
    }
}

// Borrows the child, reads its FDT parameters and looks for the protocol among the bus categories
// it requires. False also stands for a child that could not be borrowed or read.
bool CDTMBaseImpl::IsProtocolRequired(const std::wstring& childSystemTag, const std::wstring& protocolId) {
    bool required = false;
    // Declared outside the guarded body, so that the child is given back below even when reading
    // its parameters threw.
    ComPtr<IUnknown> child;
    Guarded([&] {
        child = GetDTMForSystemTag(childSystemTag);
        const auto parameters = child ? child.As<IDtmParameter>() : ComPtr<IDtmParameter>();
        if (!parameters)
            return;
        Bstr answer;
        if (FAILED(parameters->GetParameters(Bstr(L"FDT").Get(), answer.Put())))
            return;
        // Reuses the device type parser on the child's parameter document to obtain its required
        // protocols as XML.
        CDeviceType deviceType(answer.Str(), this);
        const XmlDocument protocols = GetXMLLoader().LoadFromString(deviceType.ExtractRequiredProtocols(),
                                                                    true, GetFdtNamespaceManager());
        Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(LocationText::kCDTMBaseImpl_IsProtocolRequired),
            L"Required protocols of the child DTM", protocols.Xml());
        for (const XmlNode& busCategory : protocols.SelectNodes(L"//fdt:BusCategory/@busCategory")) {
            if (CStringUtilities::Compare(busCategory.Text(), protocolId, true)) {
                required = true;
                break;
            }
        }
    });
    if (child)
        ReleaseDTMForSystemTag(childSystemTag);
    return required;
}

// Asks the frame for child nodes and adds their tags to the list. Problems are logged and not
// thrown, so an unchanged list can mean no children or a failed query. GetChildren is the variant
// that throws.
void CDTMBaseImpl::GetLinkedDTMs(const std::wstring& first, const std::wstring& second,
                                 std::vector<std::wstring>& systemTags) {
    Guarded([&] {
        const auto topology = FromContainer<IFdtTopology>();
        VerifyCondition(EFrameFeature::IFdtTopology);
        if (!topology) {
            Log(LogLevel::Warning, ZELMAR_HERE(), L"Container application does not suppoert IFdtTopology");
            return;
        }
        Bstr answer;
        const HRESULT result = topology->GetChildNodes(Bstr(first).Get(), Bstr(second).Get(), answer.Put());
        if (FAILED(result)) {
            Log(LogLevel::Warning, ZELMAR_HERE(), L"IFdtContainer::GetChildNodes failed!", Decimal(result));
            return;
        }
        const XmlDocument document =
            GetXMLLoader().LoadFromString(answer.Str(), true, GetFdtNamespaceManager());
        for (const XmlNode& systemTag : document.SelectNodes(L"//DtmSystemTag/@systemTag"))
            systemTags.push_back(systemTag.Text());
    });
}

// Returns a usable interface or throws, for callers that cannot go on without the topology. The
// version is checked first, so an unsupported feature is reported as a rejection and not as a
// missing interface.
ComPtr<IFdtTopology> CDTMBaseImpl::RequireTopology() {
    VerifyCondition(EFrameFeature::IFdtTopology);
    auto topology = FromContainer<IFdtTopology>();
    if (!topology)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kInterfaceNotSupported, L"IFdtTopology");
    return topology;
}

// Translates a channel name of this DTM into the path by which the frame identifies the channel.
// The name is looked up in the dictionary; an unknown name, a missing IFdtChannel and a failed
// call all throw.
std::wstring CDTMBaseImpl::ChannelPath(const std::wstring& channel) {
    const auto fdtChannel = FindChannelByName(channel).As<IFdtChannel>();
    Bstr path;
    if (!fdtChannel)
        throw ComError(E_NOINTERFACE);
    const HRESULT result = fdtChannel->GetChannelPath(path.Put());
    if (FAILED(result))
        throw ComError(result);
    return path.Str();
}

// Adds the tags of the DTMs below one channel of this DTM. The topology is required before the
// channel is looked up, so without it the caller learns of that first, even if the name is wrong
// as well.
void CDTMBaseImpl::GetChildren(const std::wstring& channel, std::vector<std::wstring>& systemTags) {
    try {
        const auto topology = RequireTopology();
        const std::wstring path = ChannelPath(channel);
        Bstr answer;
        const HRESULT result = topology->GetChildNodes(SystemTag().Get(), Bstr(path).Get(), answer.Put());
        if (FAILED(result))
            throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBaseImpl_GetChildren),
                                 ErrorCode::kFrameCallFailed,
                                 L"IFdtTopology::GetChildren hr=" + Decimal(result));
        AppendSystemTags(answer.Str(), systemTags);
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMBaseImpl::GetChildren")
}

void CDTMBaseImpl::DeleteChild(const std::wstring& channel, const std::wstring& childSystemTag) {
    try {
        const auto topology = RequireTopology();
        const std::wstring path = ChannelPath(channel);
        VARIANT_BOOL deleted = VARIANT_FALSE;
        const HRESULT result = topology->DeleteChild(Bstr(childSystemTag).Get(), Bstr(path).Get(), &deleted);
        // A successful call that answers VARIANT_FALSE is a refusal and throws too; with S_OK the
        // message then ends in hr=0. Other answers count as deleted, which is less strict than
        // IsYes.
        if (FAILED(result) || deleted == VARIANT_FALSE)
            throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBaseImpl_DeleteChild),
                                 ErrorCode::kFrameCallFailed,
                                 L"IFdtTopology::DeleteChild hr=" + Decimal(result));
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMBaseImpl::DeleteChild")
}

// Has the frame create a DTM from the description below the given channel and returns the frame's
// answer text unchanged. A failure is thrown, so an empty text is not used to signal an error.
std::wstring CDTMBaseImpl::CreateChild(const std::wstring& channel, const std::wstring& childDescription) {
    try {
        const auto topology = RequireTopology();
        const std::wstring path = ChannelPath(channel);
        Bstr answer;
        const HRESULT result =
            topology->CreateChild(Bstr(childDescription).Get(), Bstr(path).Get(), answer.Put());
        if (FAILED(result))
            throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBaseImpl_CreateChild),
                                 ErrorCode::kFrameCallFailed,
                                 L"IFdtTopology::CreateChild hr=" + Decimal(result));
        return answer.Str();
    }
    ZELMAR_CATCH_AND_RETHROW(L"CDTMBaseImpl::CreateChild")
}
