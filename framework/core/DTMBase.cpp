/*
 * Stands between the frame's DTM calls and the implementation object that holds the DTM's state
 * and managers. A call typically checks its out argument, has the condition verified, asks the
 * device's hook and then moves the state; failures are logged and turned into an answer for the
 * frame. Start-up leads from creation or loading over environment, device type and user
 * information to communication, and the release calls lead back. The end is decoupled: the
 * preparing call posts a message, and the last step deletes the implementation object once open
 * calls and channel calls have ended. One lock guards both call counters.
 */
#include "framework/core/DTMBase.h"

#include "framework/core/DTMBaseImpl.h"
#include "framework/dtmdata/DTMInformationDocumentImpl.h"
#include "framework/dtmdata/PersistenceManager.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/ErrorCodes.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FilePaths.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/MessageDecoupler.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "framework/topology/Channel.h"
#include "platform/com/BstrText.h"
#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/satellite/IChannelDictionary.h"
#include "ui/text/Conversions.h"

#include <optional>
#include <set>
#include <utility>

namespace {

// Decimal text of the Windows language identifier for US English, in the form _SetLanguage builds
// from its LONG: a frame that asks for 1033 first finds the language already set.
constexpr const wchar_t* kLanguage = L"1033";

// The FDT versions a frame may state: major, minor, release and the index
// that selects the behaviour.
struct FdtVersion {
    unsigned char major;
    unsigned char minor;
    unsigned char release;
    std::int32_t index;
};
// ReadFdtVersion compares all three parts: 1.2.0 gives index 0, 1.2.1 gives index 1, and a version
// with no entry here is refused.
constexpr FdtVersion kFdtVersions[] = {{1, 2, 0, 0}, {1, 2, 1, 1}};

CBaseException InvalidArgument(const wchar_t* method, const wchar_t* argument) {
    return CBaseException(ZELMAR_LOCATION(method), ErrorCode::kInvalidArgument, argument);
}

} // namespace

CDTMBase::CDTMBase() = default;

CDTMBase::~CDTMBase() {
    GetLogger().Log(LogLevel::LibraryTrace, L"", ZELMAR_LOCATION(LocationText::kCDTMBase_DestroyCDTMBase),
                    L"", L"");
    // An object destroyed without the release sequence still gives back what
    // the implementation object holds, and its decoupler must not reach it.
    m_end.AwaitHandedOver();
    if (m_impl) {
        EndChannelCalls();
        CDTMBase::EndHere();
    }
    if (CMessageDecoupler* decoupler = std::exchange(m_decoupler, nullptr))
        decoupler->Detach();
    m_self = nullptr;
}

// ---------------------------------------------------------------------------
// Life cycle

CMessageDecoupler* CDTMBase::CreateDecoupler() {
    auto* decoupler = new CMessageDecoupler();
    if (!decoupler->Create(this)) {
        decoupler->Detach();
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kComObjectCreationFailed, L"CMessageDecoupler");
    }
    return decoupler;
}

// The order matters: the decoupler exists before the implementation object that receives it, and
// the logger is configured before that object is set up. The pointer kept in m_object becomes the
// self reference in _PrepareToRelease.
bool CDTMBase::Initialize(const void* module, IDtm* self) {
    bool initialized = false;
    try {
        // Only the release keeps the object alive on its own: a DTM that the
        // frame drops before it started, or before its release, is freed by
        // the frame's last release.
        m_object = self;
        if (!m_decoupler)
            m_decoupler = CreateDecoupler();
        Callback_ConfigureLogger();
        m_impl = std::make_unique<CDTMBaseImpl>();
        m_impl->Initialize(this, this, module, m_decoupler);
        // Set before the language calls: if one of them raises, that is logged and the object
        // still counts as initialized.
        initialized = true;
        Callback_SetLanguage(kLanguage);
        m_impl->SetLanguage(kLanguage);
    }
    ZELMAR_CATCH_AND_LOG(L"", GetLogContext())
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(LocationText::kCDTMBase_Initialize));
    return initialized;
}

// Ends in a fixed order: new calls are refused, an end handed over earlier is waited for, channel
// calls run out, and then the implementation object goes. If the end has to run elsewhere, the
// handed-over function enters here again and this call returns at once.
void CDTMBase::Terminate() {
    RefuseCalls();
    if (HandsOverEnd([this] { Terminate(); }))
        return;
    m_end.AwaitHandedOver();
    // Before anything goes: a channel's call under way may use all of it.
    EndChannelCalls();
    EndHere();
}

// True means that the end now runs elsewhere and the caller must stop. If the hand-over is refused
// the answer is false, and the end runs on the calling thread after all.
bool CDTMBase::HandsOverEnd(std::function<void()> end) {
    // Where a channel's call is under way the end waits for it, which the
    // thread it came on (the call's, or one the call waits for) cannot do.
    return !m_end.MayRunHere(ChannelCallsUnderWay()) && m_end.HandOver(std::move(end));
}

void CDTMBase::RefuseCalls() {
    MutexLock guard(m_callLock);
    m_calls = Calls::Refused;
}

// The refusal and the count share one hold of the lock, so from here the count can only fall. The
// wait releases the lock to let LeaveCall in, and the loop catches wake-ups without cause. With
// two calls under way the first LeaveCall takes the count from 2 to 1 silently, the second takes
// it to 0 and wakes this thread.
void CDTMBase::EndChannelCalls() {
    MutexLock guard(m_callLock);
    m_channelCalls = Calls::Refused;
    while (m_channelCallsUnderWay > 0)
        m_channelCallsEnded.wait(guard.Native());
}

// A snapshot that may be out of date once the lock is free. HandsOverEnd uses it to choose the
// thread; the binding wait is in EndChannelCalls.
bool CDTMBase::ChannelCallsUnderWay() {
    MutexLock guard(m_callLock);
    return m_channelCallsUnderWay > 0;
}

// The reset after the handler covers a Terminate that raised, so that m_impl is null afterwards in
// that case too. A second run finds it null and does nothing but log.
void CDTMBase::EndHere() {
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(LocationText::kCDTMBase_Terminate));
    try {
        if (m_impl) {
            m_impl->Terminate();
            m_impl.reset();
        }
    }
    ZELMAR_CATCH_AND_LOG(L"", GetLogContext())
    m_impl.reset();
}

void CDTMBase::SetFdtVersion(std::int32_t index) {
    Impl().SetFdtVersion(index);
}

void CDTMBase::ReleaseSelfReference() {
    // The last reference may destroy this object: nothing of it is touched
    // after the local copy goes.
    const ComPtr<IDtm> self = std::exchange(m_self, nullptr);
}

// The gate to the implementation object for the calls and forwards here: before Initialize and
// after EndHere it raises kClassNotInitialized instead of following a null pointer. Callers
// therefore need a handler around it, as FdtCall and TextCall provide.
CDTMBaseImpl& CDTMBase::Impl() const {
    if (!m_impl)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, {});
    return *m_impl;
}

void CDTMBase::Log(LogLevel level, const std::wstring& location, const std::wstring& message,
                   const std::wstring& extra) {
    GetLogger().Log(level, GetLogContext(), location, message, extra);
}

CUIManager& CDTMBase::GetUIManager() {
    return Impl().GetUIManager();
}
CFunctionManagerImpl& CDTMBase::GetFunctionManager() {
    return Impl().GetFunctionManager();
}
CPersistenceManager& CDTMBase::GetPersistenceManager() {
    return Impl().GetPersistenceManager();
}
CDTMStateMachine& CDTMBase::GetStateMachine() {
    return Impl().GetStateMachine();
}
CDeviceType& CDTMBase::GetDeviceType() {
    return Impl().GetDeviceType();
}
CUserInfo& CDTMBase::GetUserInfo() {
    return Impl().GetUserInfo();
}

// ---------------------------------------------------------------------------
// Start-up calls

template <class Body> HRESULT CDTMBase::FdtCall(const wchar_t* method, VARIANT_BOOL* result, Body body) {
    // The HRESULT tells the frame little: a body that returns false and one that raises both give
    // S_OK with VARIANT_FALSE, and E_POINTER stands for a missing out argument. VARIANT_TRUE needs
    // a body that ran to its end and returned true.
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(method));
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try {
        if (body())
            *result = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_LOG(method, GetLogContext())
    return S_OK;
}

// The state found decides the way: NewCreated becomes NewEnabled and still needs _InitNew for its
// device type, while a loaded DTM in ExistingCreated goes straight to Running. Tag and container
// are set first, so that whatever the state change sets off finds them.
void CDTMBase::EnterEnvironment(BSTR systemTag, IFdtContainer* container) {
    CDTMBaseImpl& impl = Impl();
    const EDTMState found = impl.GetState();
    impl.SetSystemTag(BstrText(systemTag));
    impl.SetContainer(container);
    impl.SetState(found == EDTMState::NewCreated ? EDTMState::NewEnabled : EDTMState::Running, false, L"");
}

HRESULT CDTMBase::_Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_Environment";
    return FdtCall(kMethod, result, [&] {
        Impl().VerifyCondition(EDTMCondition::IDtm_Environment);
        if (!container)
            throw InvalidArgument(kMethod, L"container");
        EnterEnvironment(systemTag, container);
        return true;
    });
}

// Starts from 1.2.1, so an empty document gives index 1. A document with major 1, minor 2 and
// release 0 gives index 0; one with major 2 matches no known version and raises.
std::int32_t CDTMBase::ReadFdtVersion(BSTR document) {
    unsigned char version[] = {1, 2, 1};
    const std::wstring text = BstrText(document);
    if (!text.empty()) {
        // A document that cannot be read keeps the values read so far.
        try {
            const XmlDocument parsed = GetXMLLoader().LoadFromString(text, false, GetNullNamespaceManager());
            static constexpr const wchar_t* kParts[] = {L"//@major", L"//@minor", L"//@release", L"//@build"};
            for (std::size_t part = 0; part < std::size(kParts); ++part) {
                const unsigned char value =
                    CConversions::to_uchar(CXMLUtilities::GetNodeValue(parsed.Node(), kParts[part], true));
                // The build is read as well, but with part 3 and three places in version it is not
                // stored.
                if (part < std::size(version))
                    version[part] = value;
            }
        }
        ZELMAR_CATCH_AND_LOG(L"CDTMBase::_Environment2", GetLogContext())
    }
    for (const FdtVersion& known : kFdtVersions)
        if (known.major == version[0] && known.minor == version[1] && known.release == version[2])
            return known.index;
    throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBase__Environment2),
                         ErrorCode::kUnsupportedFdtVersion, {});
}

HRESULT CDTMBase::_Environment2(BSTR systemTag, IFdtContainer* container, BSTR fdtVersion,
                                VARIANT_BOOL* result) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_Environment2";
    return FdtCall(kMethod, result, [&] {
        Impl().VerifyCondition(EDTMCondition::IDtm2_Environment2);
        if (!container)
            throw InvalidArgument(kMethod, L"container");
        // Before EnterEnvironment: an unsupported version raises here, with system tag, container
        // and state still unchanged.
        Impl().SetFdtVersion(ReadFdtVersion(fdtVersion));
        EnterEnvironment(systemTag, container);
        return true;
    });
}

// Offers the device type to the device's hook before anything is stored. A refusal is told to the
// frame as an error message and answered with false, without a change of state; an accepted type
// is set up if needed, stored, and moves the DTM to Running.
HRESULT CDTMBase::_InitNew(BSTR deviceType, VARIANT_BOOL* result) {
    return FdtCall(L"CDTMBase::_InitNew", result, [&] {
        CDTMBaseImpl& impl = Impl();
        impl.VerifyCondition(EDTMCondition::IDtm_InitNew);
        RefuseDuringRelease(L"CDTMBase::_InitNew");
        const std::wstring text = BstrText(deviceType);
        CDeviceType offered(text, this);
        if (!Callback_AcceptDeviceType(offered)) {
            const CBaseException refused(ZELMAR_LOCATION(LocationText::kCDTMBase__InitNew),
                                         ErrorCode::kDeviceTypeNotSupported, {});
            impl.SignalError(refused.GetText());
            Log(LogLevel::Error, ZELMAR_LOCATION(LocationText::kCDTMBase__InitNew),
                L"Device type was not accepted!", text);
            return false;
        }
        // Set up once: a second set-up would register everything twice.
        if (!impl.GetDeviceType().HasDescription())
            Callback_Initialize(offered);
        // After Callback_Initialize: if the set-up raises, neither the type nor the Running state
        // is taken over.
        impl.SetDeviceType(offered);
        impl.SetState(EDTMState::Running, false, L"");
        return true;
    });
}

HRESULT CDTMBase::_Config(BSTR userInformation, VARIANT_BOOL* result) {
    return FdtCall(L"CDTMBase::_Config", result, [&] {
        CDTMBaseImpl& impl = Impl();
        impl.VerifyCondition(EDTMCondition::IDtm_Config);
        impl.SetUserInfo(BstrText(userInformation));
        impl.SetState(EDTMState::Configured, false, L"");
        return true;
    });
}

HRESULT CDTMBase::_SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_SetCommunication";
    return FdtCall(kMethod, result, [&] {
        CDTMBaseImpl& impl = Impl();
        impl.VerifyCondition(EDTMCondition::IDtm_SetCommunication);
        RefuseDuringRelease(kMethod);
        if (!communication)
            throw InvalidArgument(kMethod, L"communication");
        // The pointer is set before the hook runs, so that the hook can already use it, and is
        // taken back if the hook refuses or raises.
        impl.SetCommunication(communication);
        bool accepted = false;
        // Has its own handler so that the undo below runs after a failure too; the outer one in
        // FdtCall would skip it.
        try {
            impl.SetState(EDTMState::CommunicationSet, false, L"");
            accepted = Callback_SetCommunication();
        }
        ZELMAR_CATCH_AND_LOG(kMethod, GetLogContext())
        if (!accepted) {
            impl.SetCommunication(nullptr);
            // The state goes back just when it is still CommunicationSet: the change may have
            // failed, or the hook may have moved on to another state.
            if (impl.GetState() == EDTMState::CommunicationSet)
                impl.SetState(EDTMState::Configured, false, L"");
        }
        return accepted;
    });
}

// Takes the first text that is not empty from the cache, from the device's hook or from a document
// built here, and caches it. An empty text counts as nothing cached, so the next call builds
// again.
std::wstring CDTMBase::GetInformationXML() {
    CDTMBaseImpl& impl = Impl();
    std::wstring text = impl.GetCachedInformation();
    if (!text.empty())
        return text;
    text = Callback_GetInformationXML();
    if (text.empty()) {
        CDTMInformationDocumentImpl document;
        document.SetDTMStatus(this);
        Callback_FillInformationDocument(document);
        text = document.GetXML();
    }
    impl.SetCachedInformation(text);
    return text;
}

HRESULT CDTMBase::_GetInformation(BSTR* information) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_GetInformation";
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod));
    if (!information)
        return E_POINTER;
    *information = nullptr;
    std::wstring text;
    try {
        Impl().VerifyCondition(EDTMCondition::IDtmInformation);
        text = GetInformationXML();
        // Works on the local text, so a filtered form does not reach the cache. The text is
        // already filled here: a failed validation is logged and the document still goes to the
        // frame.
        ValidateForFrame(text, kMethod, &CXMLTagFilterBase::FilterInformationDocument);
    }
    ZELMAR_CATCH_AND_LOG(kMethod, GetLogContext())
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod), L"Returned information XML", text);
    if (!text.empty())
        *information = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}

// One of the persistence calls, so a failure shows as E_FAIL and not as a VARIANT_FALSE.
// NewCreated is the state that EnterEnvironment later turns into NewEnabled.
HRESULT CDTMBase::_InitNew() {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_InitNew (IPersistInit)";
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod));
    HRESULT result = E_FAIL;
    try {
        CDTMBaseImpl& impl = Impl();
        // A released object is finished: its decoupled last step deletes the
        // implementation object whatever a new data set would need.
        if (impl.GetState() == EDTMState::Zombie)
            throw CBaseException(ZELMAR_LOCATION(kMethod), ErrorCode::kRejectedByStateMachine,
                                 L"InitNew in state Zombie not allowed!");
        impl.VerifyCondition(EDTMCondition::IPersistXXX_InitNew);
        impl.SetState(EDTMState::NewCreated, false, L"");
        result = S_OK;
    }
    ZELMAR_CATCH_AND_LOG(kMethod, GetLogContext())
    return result;
}

namespace {

// The frame of the persistence calls: the body runs in the handler chain;
// a failure is logged and answers the preset result.
template <class Body> HRESULT PersistCall(CDTMBase& dtm, const wchar_t* method, HRESULT preset, Body body) {
    try {
        return body();
    }
    ZELMAR_CATCH_AND_LOG(method, dtm.GetLogContext())
    return preset;
}

} // namespace

// The state moves to ExistingCreated after the load has succeeded; a load that raises answers
// E_FAIL and skips the state change. From ExistingCreated the environment call leads to Running
// without _InitNew.
HRESULT CDTMBase::_Load(IStream* stream) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_Load";
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod));
    if (!stream)
        return E_POINTER;
    return PersistCall(*this, kMethod, E_FAIL, [&] {
        CDTMBaseImpl& impl = Impl();
        // As for InitNew: a released object is finished.
        if (impl.GetState() == EDTMState::Zombie)
            throw CBaseException(ZELMAR_LOCATION(kMethod), ErrorCode::kRejectedByStateMachine,
                                 L"Reload in state Zombie not allowed!");
        impl.VerifyCondition(EDTMCondition::IPersistXXX_Load);
        GetPersistenceManager().Load(ComPtr<IStream>(stream).Get());
        impl.SetState(EDTMState::ExistingCreated, false, L"");
        return S_OK;
    });
}

HRESULT CDTMBase::_Save(IStream* stream, BOOL clearDirty) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_Save";
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod));
    if (!stream)
        return E_POINTER;
    return PersistCall(*this, kMethod, E_FAIL, [&] {
        Impl().VerifyCondition(EDTMCondition::IPersistXXX_Save);
        GetPersistenceManager().Save(stream, clearDirty != FALSE);
        return S_OK;
    });
}

HRESULT CDTMBase::_GetClassID(CLSID* clsid) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_GetClassID";
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod));
    if (!clsid)
        return E_POINTER;
    return PersistCall(*this, kMethod, E_FAIL, [&] {
        *clsid = Callback_GetClassID();
        return S_OK;
    });
}

HRESULT CDTMBase::_GetSizeMax(ULARGE_INTEGER* size) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_GetSizeMax";
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod));
    if (!size)
        return E_POINTER;
    size->QuadPart = 0;
    return PersistCall(*this, kMethod, E_FAIL, [&] {
        size->QuadPart = GetPersistenceManager().CalculatePersistSize();
        return S_OK;
    });
}

// S_OK means changed data and S_FALSE none, as IPersistStreamInit defines it. S_FALSE is also the
// preset, so a failure, such as a call before Initialize, reads as nothing to save.
HRESULT CDTMBase::_IsDirty() {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_IsDirty";
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod));
    return PersistCall(*this, kMethod, S_FALSE,
                       [&] { return GetPersistenceManager().IsDirty() ? S_OK : S_FALSE; });
}

// ---------------------------------------------------------------------------
// Release calls

CDTMBase::CallScope::CallScope(CDTMBase& dtm) : m_dtm(dtm) {
    // The look at m_calls and the count share one hold of the lock: AsynchronousReleaseDTM either
    // sees this call in m_openCalls or has refused it. A refused scope is not counted, and its
    // destructor changes nothing.
    MutexLock guard(m_dtm.m_callLock);
    if (m_dtm.m_calls == Calls::Refused)
        return;
    m_entered = true;
    ++m_dtm.m_openCalls;
}

CDTMBase::CallScope::~CallScope() {
    if (!m_entered)
        return;
    CMessageDecoupler* waiting = nullptr;
    {
        MutexLock guard(m_dtm.m_callLock);
        // The flag is taken only when the count reaches 0, and taking it clears it, so the step is
        // posted once. With two nested calls open, the inner end goes from 2 to 1 and leaves the
        // flag; the outer goes to 0 and posts.
        if (--m_dtm.m_openCalls == 0 && std::exchange(m_dtm.m_lastStepWaiting, false))
            waiting = m_dtm.m_decoupler;
    }
    // The self reference keeps the object, and so the decoupler, until the
    // last step has run.
    if (waiting)
        waiting->PostCloseRequest();
}

CDTMBase::ReleasableWait::ReleasableWait(CDTMBase& dtm) : m_dtm(dtm) {
    MutexLock guard(m_dtm.m_callLock);
    ++m_dtm.m_releasableWaits;
}

CDTMBase::ReleasableWait::~ReleasableWait() {
    MutexLock guard(m_dtm.m_callLock);
    --m_dtm.m_releasableWaits;
}

// One open call is allowed, which leaves room for the asking call itself. With two open calls of
// which one is in a releasable wait, besideReleasableWaits gives 2 - 1 = 1 and passes; without it
// 2 is above 1 and raises kDtmBusy.
void CDTMBase::RefuseDuringOtherCall(const wchar_t* location, bool besideReleasableWaits) {
    MutexLock guard(m_callLock);
    if (m_openCalls - (besideReleasableWaits ? m_releasableWaits : 0) > 1)
        throw CBaseException(ZELMAR_LOCATION(location), ErrorCode::kDtmBusy, {});
}

// Combines two signs of work, the busy flag of the implementation object and the count of open
// calls; either one is enough to refuse.
void CDTMBase::RefuseWhenBusy(const wchar_t* location, bool besideReleasableWaits) {
    if (Impl().IsBusy())
        throw CBaseException(ZELMAR_LOCATION(location), ErrorCode::kDtmBusy, {});
    RefuseDuringOtherCall(location, besideReleasableWaits);
}

// Guards the calls that build up what a release takes down, _InitNew and _SetCommunication; they
// could otherwise be entered from inside a release hook.
void CDTMBase::RefuseDuringRelease(const wchar_t* location) {
    if (m_releasing)
        throw CBaseException(ZELMAR_LOCATION(location), ErrorCode::kDtmBusy, {});
}

namespace {

// Marks a release call under way for its whole body.
class ReleaseUnderWay {
public:
    // The destructor clears the flag also when the body returns false or raises. The mark does not
    // nest, as an inner one would clear it for the outer; the release calls refuse a second open
    // call before they set it.
    explicit ReleaseUnderWay(std::atomic<bool>& flag) : m_flag(flag) { m_flag = true; }
    ~ReleaseUnderWay() { m_flag = false; }
    ReleaseUnderWay(const ReleaseUnderWay&) = delete;
    ReleaseUnderWay& operator=(const ReleaseUnderWay&) = delete;

private:
    std::atomic<bool>& m_flag;
};

} // namespace

HRESULT CDTMBase::_PrepareToReleaseCommunication(VARIANT_BOOL* result) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_PrepareToReleaseCommunication";
    return FdtCall(kMethod, result, [&] {
        CDTMBaseImpl& impl = Impl();
        impl.VerifyCondition(EDTMCondition::IDtm_PrepareToReleaseCommunication);
        // The release thread ends the device work a documentation call waits for.
        RefuseWhenBusy(kMethod, true);
        const ReleaseUnderWay releasing(m_releasing);
        // A hook that leaves this false has finished, and the frame is told at once; one that sets
        // it goes on by itself, and this call returns true before the release is done.
        bool pending = false;
        if (!Callback_PrepareToReleaseCommunication(pending))
            return false;
        // A pending release signals the frame itself when it has finished.
        if (!pending)
            impl.SignalPreparedToReleaseCommunication();
        return true;
    });
}

HRESULT CDTMBase::_ReleaseCommunication(VARIANT_BOOL* result) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_ReleaseCommunication";
    return FdtCall(kMethod, result, [&] {
        CDTMBaseImpl& impl = Impl();
        impl.VerifyCondition(EDTMCondition::IDtm_ReleaseCommunication);
        // Not the busy flag: the release thread clears it before its signal,
        // inside which a frame may go on with this call.
        RefuseDuringOtherCall(kMethod);
        const ReleaseUnderWay releasing(m_releasing);
        // A refusing hook leaves the communication pointer and the state as they are. On consent
        // the pointer goes and the state becomes Configured, to which a refused _SetCommunication
        // falls back too.
        if (!Callback_ReleaseCommunication())
            return false;
        impl.SetCommunication(nullptr);
        impl.SetState(EDTMState::Configured, false, L"");
        return true;
    });
}

// Ends the DTM's working life in steps: the hook agrees, the user interface is prepared, a save
// may be requested, and the state becomes Zombie. The rest cannot run inside a call of the object
// it deletes, so it is posted and runs later as AsynchronousReleaseDTM.
HRESULT CDTMBase::_PrepareToRelease(VARIANT_BOOL* result) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_PrepareToRelease";
    return FdtCall(kMethod, result, [&] {
        CDTMBaseImpl& impl = Impl();
        impl.VerifyCondition(EDTMCondition::IDtm_PrepareToRelease);
        RefuseWhenBusy(L"CDTMBase::PrepareToRelease");
        const ReleaseUnderWay releasing(m_releasing);
        if (!Callback_PrepareToRelease())
            return false;
        impl.GetUIManager().PrepareToRelease();
        // Must be asked before the change to Zombie, after which the comparison would fail and no
        // save would be requested.
        if (impl.GetState() == EDTMState::Configured)
            impl.GetPersistenceManager().RequestSave();
        impl.SetState(EDTMState::Zombie, false, L"");
        Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod), L"DTM is in zombie state");
        if (!m_decoupler)
            throw CBaseException(ZELMAR_LOCATION(kMethod), ErrorCode::kClassNotInitialized,
                                 L"CMessageDecoupler");
        // The frame may drop its references as soon as this returns; the
        // last step still has to run.
        m_self = m_object;
        // Posted after the self reference is taken: the last step drops that reference and may run
        // soon after the post.
        m_decoupler->PostCloseRequest();
        return true;
    });
}

HRESULT CDTMBase::_PrepareToDelete(VARIANT_BOOL* result) {
    return FdtCall(L"CDTMBase::_PrepareToDelete", result, [&] {
        CDTMBaseImpl& impl = Impl();
        impl.VerifyCondition(EDTMCondition::IDtm_PreparedToDelete);
        RefuseWhenBusy(L"CDTMBase::PrepareToDelete");
        const ReleaseUnderWay releasing(m_releasing);
        if (!Callback_PrepareToDelete())
            return false;
        // Looked at after the hook has agreed, so the hook has had its chance to close windows. An
        // open control raises, and the frame gets VARIANT_FALSE without the change to Destroyed.
        if (impl.GetUIManager().HasOpenControls())
            throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBase_PrepareToDelete),
                                 ErrorCode::kOpenViews, {});
        impl.SetState(EDTMState::Destroyed, false, L"");
        return true;
    });
}

// The last step of the release, reached through the decoupler's message. If calls are still open
// it arranges to be posted again and returns; otherwise it signals the frame, ends the
// implementation object and drops the self reference. Either way new calls are refused from then
// on.
void CDTMBase::AsynchronousReleaseDTM() {
    static constexpr const wchar_t* kMethod = L"CDTMBase::AsynchronousReleaseDTM";
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod));
    {
        MutexLock guard(m_callLock);
        // The decoupler deletes itself once this returns.
        m_decoupler = nullptr;
        if (m_openCalls > 0) {
            // Reached from inside a wait of a call that still runs in the
            // objects this step deletes: a new decoupler posts it again
            // once the outermost call has returned.
            try {
                m_decoupler = CreateDecoupler();
                // Set after the new decoupler exists, because the last CallScope posts through
                // m_decoupler when it finds the flag.
                m_lastStepWaiting = true;
            }
            ZELMAR_CATCH_AND_LOG(kMethod, L"")
            // The open calls end, no new one enters: calls that overlap
            // would otherwise hold the step off for as long as they come.
            m_calls = Calls::Refused;
            return;
        }
        // In the same hold as the look: a call that comes after it would use
        // what the end frees.
        m_calls = Calls::Refused;
    }
    // Goes through the implementation object, so it must come before Terminate. It runs after the
    // lock is free, so that a frame may answer the signal with calls that take the lock.
    if (m_impl)
        m_impl->SignalPreparedToRelease();
    // May return early with the end handed over; the destructor waits for that end before the
    // object's memory goes.
    Terminate();
    ReleaseSelfReference();
}

// ---------------------------------------------------------------------------
// Working-life calls

namespace {

constexpr const wchar_t* kParameterNamespace = L"x-schema:DTMParameterSchema.xml";
constexpr const wchar_t* kNewParametersRefused = L"New parameter document is not accepted by user: \r\n";

Bstr CopyText(const std::wstring& text) {
    return text.empty() ? Bstr() : Bstr(text);
}

// Every exported variable of the received document must be one that the
// DTM's own document holds. The names are compared as values: a name is
// data, never part of a query.
void CheckExportedVariables(const XmlDocument& received, const std::optional<XmlDocument>& own,
                            IDTMNotification& notification) {
    // With no own document the set stays empty, and the first exported variable received is
    // refused.
    std::set<std::wstring> known;
    if (own)
        for (const XmlNode& variable : own->SelectNodes(L"//fdt:DtmVariable"))
            if (const std::optional<std::wstring> name = variable.GetAttribute(L"name"))
                known.insert(*name);
    for (const XmlNode& variable :
         received.SelectNodes(L"/FDT/DtmDevice/ExportedVariables/fdt:DtmVariables//fdt:DtmVariable")) {
        // If the own document holds A and B and the received one A and C, A passes and C is
        // signalled and raised. A received variable without a name is looked up as an empty name,
        // and own variables without a name are not entered in the set.
        if (known.contains(variable.GetAttribute(L"name").value_or(L"")))
            continue;
        notification.SignalError(
            L"Error: Unknown exported variable detected in parameters document. Reject!");
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCDTMBase__SetParameters),
                             ErrorCode::kUnknownParameter,
                             L"Unknown exported parameter detected in Parameter Document.");
    }
}

} // namespace

template <class Body> HRESULT CDTMBase::TextCall(const wchar_t* method, BSTR* result, Body body) {
    // The counterpart of FdtCall for text answers. The body fills a text that lives here, so what
    // it assigned before it raised is still returned; an empty text gives a null result with S_OK.
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(method));
    if (!result)
        return E_POINTER;
    *result = nullptr;
    std::wstring text;
    try {
        body(text);
    }
    ZELMAR_CATCH_AND_LOG(method, GetLogContext())
    *result = CopyText(text).Detach();
    return S_OK;
}

void CDTMBase::ValidateForFrame(std::wstring& text, const wchar_t* location,
                                void (CXMLTagFilterBase::*filter)(std::wstring&)) {
    // The text is filtered only if it fails as it stands, and then in place, so the caller returns
    // the filtered form. The second validation raises to the caller if the text still does not
    // fit; with no version extender it repeats the first check, now with the caller's location.
    try {
        GetXMLLoader().Validate(L"", text, true);
    } catch (const CBaseException&) {
        // The frame's schemas may be of an older FDT version.
        if (CFdtVersionExtenderBase* extender = Impl().GetVersionExtender())
            (extender->GetTagFilter().*filter)(text);
        GetXMLLoader().Validate(location, text, true);
    }
}

HRESULT CDTMBase::_SetLanguage(LONG languageId, VARIANT_BOOL* result) {
    return FdtCall(L"CDTMBase::_SetLanguage", result, [&] {
        CDTMBaseImpl& impl = Impl();
        impl.VerifyCondition(EDTMCondition::IDtm_SetLanguage);
        const std::wstring language = std::to_wstring(languageId);
        // Compared as text, so a repeated request does not run the hook again. The hook runs
        // before the language is stored: if it raises, the next request for the same language is
        // tried again.
        if (language != impl.GetLanguage()) {
            Callback_SetLanguage(language);
            impl.SetLanguage(language);
            // The function labels are texts of the language.
            impl.SignalFunctionChanged();
        }
        return true;
    });
}

HRESULT CDTMBase::_GetFunctions(BSTR operationPhase, BSTR* functions) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_GetFunctions";
    return TextCall(kMethod, functions, [&](std::wstring& text) {
        Impl().VerifyCondition(EDTMCondition::IDtm_GetFunctions);
        text = GetFunctionManager().GetXML(BstrText(operationPhase));
        ValidateForFrame(text, kMethod, &CXMLTagFilterBase::FilterFunctionsDocument);
    });
}

HRESULT CDTMBase::_InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) {
    return FdtCall(L"CDTMBase::_InvokeFunctionRequest", result, [&] {
        Impl().VerifyCondition(EDTMCondition::IDtm_InvokeFunctionRequest);
        // VARIANT_TRUE tells the frame that ExecuteFunction did not raise; it says nothing about
        // the function's own result.
        GetFunctionManager().ExecuteFunction(BstrText(invokeId), BstrText(functionCall));
        return true;
    });
}

HRESULT CDTMBase::_PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) {
    return FdtCall(L"CDTMBase::_PrivateDialogEnabled", result, [&] {
        CDTMBaseImpl& impl = Impl();
        impl.VerifyCondition(EDTMCondition::IDtm_PrivateDialogEnabled);
        impl.CanOpenPrivateDialog(enabled == VARIANT_TRUE);
        return true;
    });
}

HRESULT CDTMBase::_SetSystemGuiLabel(BSTR label, VARIANT_BOOL* result) {
    return FdtCall(L"CDTMBase::_SetSystemGuiLabel", result, [&] {
        CDTMBaseImpl& impl = Impl();
        impl.VerifyCondition(EDTMCondition::IDtm2_SetSystemGuiLabel);
        impl.SetSystemGuiLabel(BstrText(label));
        return true;
    });
}

HRESULT CDTMBase::_GetDeviceIdentificationInformation(BSTR deviceType, BSTR protocolId,
                                                      BSTR* identification) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_GetDeviceIdentificationInformation";
    return TextCall(kMethod, identification, [&](std::wstring& text) {
        CDTMBaseImpl& impl = Impl();
        impl.VerifyCondition(EDTMCondition::IDtmInformation2);
        // The frame learns of each problem as an error message only.
        const auto tell = [&](WORD code) {
            const CBaseException problem(ZELMAR_LOCATION(kMethod), code, {});
            impl.SignalError(problem.GetText());
            return problem;
        };
        const std::wstring protocol = BstrText(protocolId);
        CDeviceType offered(BstrText(deviceType), this);
        // This refusal and the next end the call with an empty text. The problems found further
        // down are signalled as well, but the identification already built is still returned.
        if (!offered.HasProtocol(protocol)) {
            tell(ErrorCode::kProtocolNotSupported);
            return;
        }
        if (!Callback_AcceptDeviceType(offered)) {
            tell(ErrorCode::kDeviceTypeNotSupported);
            return;
        }
        text = Callback_GetDeviceIdentificationInformation(offered, protocol);
        // Tested before the validation so that a missing schema file is told as such and not as
        // invalid XML. The file is looked for under the protocol id in the schema directory.
        if (!FileExists(CombinePath(impl.GetSchemaPath(), protocol))) {
            tell(ErrorCode::kProtocolSchemaNotFound);
        } else if (!GetXMLLoader().IsValid(kMethod, text, true)) {
            const CBaseException invalid = tell(ErrorCode::kInvalidXmlFormat);
            Log(LogLevel::Warning, ZELMAR_LOCATION(kMethod), invalid.GetText());
        }
    });
}

HRESULT CDTMBase::_GetParameters(BSTR, BSTR* parameters) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_GetParameters";
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod));
    if (!parameters)
        return E_POINTER;
    *parameters = nullptr;
    std::wstring text;
    try {
        CDTMBaseImpl& impl = Impl();
        impl.VerifyCondition(EDTMCondition::IDtmParameter);
        text = impl.GetParameterDocument().GetParameters();
        ValidateForFrame(text, kMethod, &CXMLTagFilterBase::FilterParameterDocument);
    }
    ZELMAR_CATCH_AND_LOG(kMethod, GetLogContext())
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod), L"Returned parameter document", text);
    *parameters = CopyText(text).Detach();
    return S_OK;
}

// Level 0, the observer, is answered with VARIANT_FALSE and S_OK before the document is parsed or
// the data set locked.
HRESULT CDTMBase::_SetParameters(BSTR, BSTR parameters, VARIANT_BOOL* result) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_SetParameters";
    const std::wstring text = BstrText(parameters);
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod), text);
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try {
        // Also the level while the frame has not passed its user information.
        if (GetUserInfo().GetUserLevel() == 0) {
            Log(LogLevel::Warning, ZELMAR_LOCATION(kMethod),
                L"SetParameters not accepted. (User level = observer)");
            return S_OK;
        }
        if (TakeOverParameters(text))
            *result = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_LOG(kMethod, GetLogContext())
    return S_OK;
}

// Answers false for a lock that is refused and true once the hook has run without raising, even if
// it changed nothing. Failures inside the lock are held until the data set is unlocked and raised
// afterwards, so _SetParameters logs them with the lock already given back.
bool CDTMBase::TakeOverParameters(const std::wstring& text) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_SetParameters";
    CDTMBaseImpl& impl = Impl();
    impl.VerifyCondition(EDTMCondition::IDtmParameter);
    CDTMParameterDocumentImpl received;
    received.Initialize(nullptr, text);
    CPersistenceManager& persistence = impl.GetPersistenceManager();
    if (!persistence.LockDataSet())
        return false;
    // The lock is given back on every path, also after a failure.
    bool changed = false;
    CBaseException failure;
    try {
        XmlDocument document = GetXMLLoader().LoadFromString(text, true, GetFdtNamespaceManager());
        GetXMLLoader().CheckNamespace(document, kParameterNamespace);
        if (received.HasExportedVariables())
            CheckExportedVariables(document, impl.GetParameterDocument().GetDocument(), impl);
        try {
            changed = Callback_SetParameters(received);
        } catch (const CBaseException& refused) {
            // The frame is told why: the code's text alone names no field.
            const std::wstring reason = refused.GetDetails();
            impl.SignalError(kNewParametersRefused + refused.GetText() +
                             (reason.empty() ? L"" : L"\r\n" + reason));
            // Goes on to the outer handler, which stores it, so the unlock below still runs.
            throw;
        }
        // A hook that returns false took the document without a change, so no save is requested.
        if (changed) {
            impl.SetDataSetState(1);
            persistence.RequestSave();
        }
    }
    ZELMAR_CATCH_AND_STORE(kMethod, failure)
    persistence.UnlockDataSet();
    if (failure.HasError())
        throw failure;
    return true;
}

// Detach hands the dictionary's reference to the frame, which has to release it. After a failure
// the frame gets null with S_OK.
HRESULT CDTMBase::_GetChannels(IUnknown** channels) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_GetChannels";
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod));
    if (!channels)
        return E_POINTER;
    *channels = nullptr;
    try {
        CDTMBaseImpl& impl = Impl();
        impl.VerifyCondition(EDTMCondition::IDtmChannel);
        *channels = impl.GetChannelDictionary().Detach();
    }
    ZELMAR_CATCH_AND_LOG(kMethod, GetLogContext())
    return S_OK;
}

HRESULT CDTMBase::_GetActiveXProgId(BSTR functionCall, BSTR* progId) {
    return TextCall(L"CDTMBase::_GetActiveXProgId", progId, [&](std::wstring& text) {
        Impl().VerifyCondition(EDTMCondition::IDtmActiveXInformation);
        text = GetFunctionManager().FindActiveXProgId(BstrText(functionCall));
    });
}

HRESULT CDTMBase::_GetActiveXGuid(BSTR functionCall, BSTR* classId) {
    return TextCall(L"CDTMBase::_GetActiveXGuid", classId, [&](std::wstring& text) {
        Impl().VerifyCondition(EDTMCondition::IDtmActiveXInformation);
        text = GetFunctionManager().FindActiveXClassId(BstrText(functionCall));
    });
}

// ---------------------------------------------------------------------------
// Frame events

HRESULT CDTMBase::_OnChildParameterChanged(BSTR systemTag) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_OnChildParameterChanged";
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod));
    try {
        Callback_OnChildParameterChanged(BstrText(systemTag));
    }
    ZELMAR_CATCH_AND_LOG(kMethod, GetLogContext())
    return S_OK;
}

// Traced without further effect: both arguments are ignored and no hook is told.
HRESULT CDTMBase::_OnParameterChanged(BSTR, BSTR) {
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(LocationText::kCDTMBase__OnParameterChanged));
    return S_OK;
}

HRESULT CDTMBase::_OnLockDataSet(BSTR systemTag, BSTR) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_OnLockDataSet";
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod));
    try {
        // Records a lock that another party already holds; it takes none, unlike LockDataSet.
        GetPersistenceManager().SetLockedByOther(true, BstrText(systemTag));
    }
    ZELMAR_CATCH_AND_LOG(kMethod, GetLogContext())
    return S_OK;
}

HRESULT CDTMBase::_OnUnlockDataSet(BSTR systemTag, BSTR, VARIANT_BOOL* result) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_OnUnlockDataSet";
    Log(LogLevel::LibraryTrace, ZELMAR_LOCATION(kMethod));
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try {
        GetPersistenceManager().SetLockedByOther(false, BstrText(systemTag));
    }
    ZELMAR_CATCH_AND_LOG(kMethod, GetLogContext())
    return S_OK;
}

// ---------------------------------------------------------------------------
// Decoupled messages

void CDTMBase::OnDecoupledMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != CMessageDecoupler::kDecoupledMessage)
        return;
    // Takes over the text that travelled in the message, and must come before the look at m_impl:
    // a message that arrives after the end would otherwise leave the text unfreed.
    const std::unique_ptr<std::wstring> invokeId = AdoptDecoupledText(wParam);
    if (!invokeId || !m_impl)
        return;
    try {
        // False closes at once: this is already the decoupled half of the request, and decoupling
        // again would post it anew.
        m_impl->CloseActiveXRequest(*invokeId, false);
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMBase::OnDecoupledMessage", GetLogContext())
}

// ---------------------------------------------------------------------------
// Channels

void CDTMBase::AddChannel(const std::wstring& name, ComPtr<IUnknown> channel) {
    Impl().AddChannel(name, std::move(channel));
}

// The channel gets m_channelOwner as its way back to this DTM. Null is returned when no channel
// was made or when it lacks the interface; other failures raise.
ComPtr<IFdtChannel> CDTMBase::CreateChannel(LONG kind, IChannelCommunicationCallback* communication,
                                            IChannelCallback* callback, LONG context) {
    const ComPtr<CChannel> channel =
        CChannel::Create(kind, &m_channelOwner, communication, callback, context);
    if (!channel)
        return nullptr;
    ComPtr<IFdtChannel> fdtChannel;
    const HRESULT result = channel->QueryInterface(IFdtChannel::kIid, fdtChannel.PutVoid());
    if (FAILED(result) && result != E_NOINTERFACE)
        throw ComError(result);
    return fdtChannel;
}

ComPtr<IChannelDictionary> CDTMBase::GetChannelDictionary() {
    return m_impl ? m_impl->GetChannelDictionary() : nullptr;
}

// Raises after the end, when Impl() has no object. Between EnterCall and LeaveCall the persistence
// manager stays in place, because the end waits for the channel calls under way.
bool CDTMBase::ChannelOwner::LockDataSet() {
    return m_dtm.GetPersistenceManager().LockDataSet();
}
bool CDTMBase::ChannelOwner::UnlockDataSet() {
    return m_dtm.GetPersistenceManager().UnlockDataSet();
}
IRepository& CDTMBase::ChannelOwner::GetRepository() {
    return m_dtm.GetPersistenceManager().GetRepository();
}
// After false the channel must neither go on nor call LeaveCall, since nothing was counted. The
// check and the count share the lock with EndChannelCalls, so a call is either waited for or
// refused.
bool CDTMBase::ChannelOwner::EnterCall() {
    MutexLock guard(m_dtm.m_callLock);
    if (m_dtm.m_channelCalls == Calls::Refused)
        return false;
    ++m_dtm.m_channelCallsUnderWay;
    return true;
}
void CDTMBase::ChannelOwner::LeaveCall() {
    MutexLock guard(m_dtm.m_callLock);
    // Told under the lock: the end, once woken, may free the lock and this.
    if (--m_dtm.m_channelCallsUnderWay == 0)
        m_dtm.m_channelCallsEnded.notify_all();
}

// ---------------------------------------------------------------------------
// Forwarding to the implementation object

void CDTMBase::SignalParameterChanged() {
    // This and the forwards below go through Impl(), so before Initialize and after the end they
    // raise kClassNotInitialized. The exceptions are GetLogContext and GetVersionInfo, which ask
    // the device's hooks and need no implementation object.
    Impl().SignalParameterChanged();
}
bool CDTMBase::SignalSaveRequest() {
    return Impl().SignalSaveRequest();
}
void CDTMBase::SignalFunctionChanged() {
    Impl().SignalFunctionChanged();
}
void CDTMBase::SignalFunctionFinished(std::wstring invokeId, bool success) {
    Impl().SignalFunctionFinished(std::move(invokeId), success);
}
void CDTMBase::SingalApplicationClosed(std::wstring invokeId) {
    Impl().SingalApplicationClosed(std::move(invokeId));
}
void CDTMBase::SignalPreparedToRelease() {
    Impl().SignalPreparedToRelease();
}
void CDTMBase::SignalScanResponse(std::wstring invokeId, std::wstring response) {
    Impl().SignalScanResponse(std::move(invokeId), std::move(response));
}
void CDTMBase::SignalError(std::wstring message) {
    Impl().SignalError(std::move(message));
}
void CDTMBase::SignalOnlineStateChanged(bool online) {
    Impl().SignalOnlineStateChanged(online);
}
void CDTMBase::SignalPreparedToReleaseCommunication() {
    Impl().SignalPreparedToReleaseCommunication();
}
void CDTMBase::SignalProgress(const std::wstring& title, std::int16_t percentage, bool show) {
    Impl().SignalProgress(title, percentage, show);
}
void CDTMBase::SignalUploadFinished(const std::wstring& invokeId, bool success) {
    Impl().SignalUploadFinished(invokeId, success);
}
void CDTMBase::SignalDownloadFinished(const std::wstring& invokeId, bool success) {
    Impl().SignalDownloadFinished(invokeId, success);
}
void CDTMBase::SignalPrint(std::int32_t functionId, bool check) {
    Impl().SignalPrint(functionId, check);
}
bool CDTMBase::SignalAuditTrailTransaction(bool start) {
    return Impl().SignalAuditTrailTransaction(start);
}
bool CDTMBase::SignalAuditTrailEvent(const std::wstring& document) {
    return Impl().SignalAuditTrailEvent(document);
}
void CDTMBase::SignalExplorerRequestA(const std::wstring& first, const std::wstring& second) {
    Impl().SignalExplorerRequestA(first, second);
}
void CDTMBase::SignalExplorerRequestB(const std::wstring& first, const std::wstring& second) {
    Impl().SignalExplorerRequestB(first, second);
}
void CDTMBase::SignalExplorerRequestC(const std::wstring& first, const std::wstring& second) {
    Impl().SignalExplorerRequestC(first, second);
}

bool CDTMBase::OpenActiveXControlRequest(const std::wstring& functionCall) {
    return Impl().OpenActiveXControlRequest(functionCall);
}
bool CDTMBase::CloseActiveXRequest(const std::wstring& invokeId, bool decoupled) {
    return Impl().CloseActiveXRequest(invokeId, decoupled);
}
bool CDTMBase::LockDataSet() {
    return Impl().LockDataSet();
}
bool CDTMBase::UnlockDataSet() {
    return Impl().UnlockDataSet();
}
ComPtr<IUnknown> CDTMBase::GetDTMForSystemTag(const std::wstring& systemTag) {
    return Impl().GetDTMForSystemTag(systemTag);
}
bool CDTMBase::ReleaseDTMForSystemTag(const std::wstring& systemTag) {
    return Impl().ReleaseDTMForSystemTag(systemTag);
}
bool CDTMBase::IsProtocolRequired(const std::wstring& childSystemTag, const std::wstring& protocolId) {
    return Impl().IsProtocolRequired(childSystemTag, protocolId);
}
void CDTMBase::GetLinkedDTMs(const std::wstring& first, const std::wstring& second,
                             std::vector<std::wstring>& systemTags) {
    Impl().GetLinkedDTMs(first, second, systemTags);
}
std::wstring CDTMBase::UserDialog(const std::wstring& userMessage) {
    return Impl().UserDialog(userMessage);
}
IFdtContainer* CDTMBase::GetFrameActiveX() {
    return Impl().GetFrameActiveX();
}
void CDTMBase::GetChildren(const std::wstring& channel, std::vector<std::wstring>& systemTags) {
    Impl().GetChildren(channel, systemTags);
}
void CDTMBase::DeleteChild(const std::wstring& channel, const std::wstring& childSystemTag) {
    Impl().DeleteChild(channel, childSystemTag);
}
std::wstring CDTMBase::CreateChild(const std::wstring& channel, const std::wstring& childDescription) {
    return Impl().CreateChild(channel, childDescription);
}

void CDTMBase::SetState(EDTMState state, bool skipCheck, const std::wstring& reason) {
    Impl().SetState(state, skipCheck, reason);
}
void CDTMBase::SetDataSetState(std::int32_t state) {
    Impl().SetDataSetState(state);
}
void CDTMBase::SetIsCommunicating(bool communicating) {
    Impl().SetIsCommunicating(communicating);
}
EDTMState CDTMBase::GetState() {
    return Impl().GetState();
}
std::int32_t CDTMBase::GetDataSetState() {
    return Impl().GetDataSetState();
}
void CDTMBase::VerifyCondition(EFrameFeature feature) {
    Impl().VerifyCondition(feature);
}
void CDTMBase::VerifyCondition(EDTMCondition condition) {
    Impl().VerifyCondition(condition);
}
bool CDTMBase::IsBusy() {
    return Impl().IsBusy();
}
// While set, RefuseWhenBusy turns away the two preparing release calls and _PrepareToDelete with
// kDtmBusy; _ReleaseCommunication does not look at it.
void CDTMBase::SetBusy(bool busy) {
    Impl().SetBusy(busy);
}
// Used by the log calls and handlers of this class, also before Initialize and after the end.
// Going through Impl() would raise there, in the middle of handling another failure.
std::wstring CDTMBase::GetLogContext() {
    return Callback_GetLogContext();
}
std::wstring CDTMBase::GetSystemTag() {
    return Impl().GetSystemTag();
}
std::wstring CDTMBase::GetVersionInfo() {
    return Callback_GetVersionInfo();
}
bool CDTMBase::IsPrivateDialogEnabled() {
    return Impl().IsPrivateDialogEnabled();
}
void CDTMBase::CanOpenPrivateDialog(bool enabled) {
    Impl().CanOpenPrivateDialog(enabled);
}
std::int32_t CDTMBase::GetFdtVersion() {
    return Impl().GetFdtVersion();
}
std::wstring CDTMBase::GetSystemGuiLabel() {
    return Impl().GetSystemGuiLabel();
}
void CDTMBase::SetSystemGuiLabel(const std::wstring& label) {
    Impl().SetSystemGuiLabel(label);
}
void CDTMBase::SetIsModifiedInDevice(bool modified) {
    Impl().SetIsModifiedInDevice(modified);
}
bool CDTMBase::IsModifiedInDevice() {
    return Impl().IsModifiedInDevice();
}
std::wstring CDTMBase::GetLanguage() {
    return Impl().GetLanguage();
}

// Not to be kept across a release: _ReleaseCommunication replaces the pointer with null.
IFdtCommunication* CDTMBase::GetFdtCommunication() {
    return Impl().GetFdtCommunication();
}
IFdtContainer* CDTMBase::GetFdtContainer() {
    return Impl().GetFrameActiveX();
}
IDtmEvents* CDTMBase::GetDtmEvents() {
    return Impl().GetDtmEvents();
}
IDtmEvents2* CDTMBase::GetDtmEvents2() {
    return Impl().GetDtmEvents2();
}
IUnknown* CDTMBase::GetScanEvents() {
    return Impl().GetScanEvents();
}
IDtmAuditTrailEvents* CDTMBase::GetDtmAuditTrailEvents() {
    return Impl().GetDtmAuditTrailEvents();
}
