/*
 * Carries a DTM's connect, disconnect, transaction and abort requests to the frame and turns the
 * frame's notifications into connection state and answers for waiting callers. A request is
 * checked and listed under m_providerLock, sent with that lock left, then taken off the list by
 * its answer, which goes to the wait list where WaitForResponse picks it up. The binding, the
 * connection state and the communication reference change under m_providerLock; the list of
 * pending requests is guarded by m_requestLock. Where both are needed, m_providerLock is taken
 * first. Initialize must come before any request; Terminate or Release ends the binding.
 */
#include "framework/communication/CommunicationProvider.h"

#include "framework/communication/CommunicationErrorDocument.h"
#include "framework/communication/CommunicationEventsProxy.h"
#include "framework/communication/XmlDocuments.h"
#include "framework/foundation/DtmThreads.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/IDTMStatus.h"
#include "framework/foundation/IFdtInterfaceAccess.h"
#include "framework/foundation/MessageLoop.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"

using namespace CommunicationXml;
#include "platform/com/ComError.h"
#include "platform/fdt/IFdtCommunication.h"
#include "platform/system/SafeFormat.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/GlobalInterfaceTable.h"
#include "platform/threading/Messages.h"
#include "platform/threading/Proxy.h"
#include "platform/threading/Thread.h"
#include "platform/xml/XmlEscape.h"

#include <optional>

namespace {

// Thrown by CheckRequest when a connect is asked for while a communication reference is still
// held.
constexpr WORD kConnectionExists = 2402;
constexpr DWORD kThreadStartTimeoutMs = 10000;
// A connect response carrying this all-zero reference counts as carrying none, see
// ExtractCommunicationReference.
constexpr const wchar_t* kNoCommunicationReference = L"00000000-0000-0000-0000-000000000000";

[[noreturn]] void Fail(const wchar_t* function, WORD code, std::wstring details = {}) {
    throw CBaseException(ZELMAR_LOCATION(function), code, std::move(details));
}

// Runs the handling of a frame notification: a failure is logged under the
// notification's name and goes no further, since the frame that sent it has
// no answer to take it.
template <typename Handling> void Deliver(const wchar_t* notification, Handling&& handle) {
    try {
        handle();
    }
    ZELMAR_CATCH_AND_LOG(notification, {})
}

} // namespace

// State the provider and its communication thread hold together through a shared_ptr. StopThread
// does not wait for the thread to end, and the thread may go on serving a sink the frame still
// holds, so this must be able to outlive the provider.
struct CCommunicationProvider::ThreadShared {
    std::shared_ptr<CommunicationEventsTarget> target = std::make_shared<CommunicationEventsTarget>();
    std::atomic<DWORD> sinkCookie{0};
    // The communication thread's apartment: set before `ready`, then only read.
    ApartmentRef apartment;
    // Auto-reset: the single wait in StartThread consumes the signal.
    HANDLE ready = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ~ThreadShared() { CloseHandle(ready); }
};

// The mutex is created unowned; the first ObtainOwnership gets it at once.
CCommunicationProvider::CCommunicationProvider()
    : m_accessMutex(CreateMutex(nullptr, FALSE, nullptr)), m_threadShared(std::make_shared<ThreadShared>()) {
    // The provider is the receiver of both event interfaces. The target does not own these
    // pointers, which is why the destructor has to detach them.
    m_threadShared->target->Attach(this, this);
}

CCommunicationProvider::~CCommunicationProvider() {
    {
        // Nothing reaches the DTM or the frame any more, whoever is still inside.
        CriticalSectionGuard lock(m_providerLock);
        // Set directly, without going through End: no abort is sent to the frame and no state is
        // reported to the DTM from here.
        m_binding = Binding::None;
        m_status = nullptr;
        m_interfaceAccess = nullptr;
    }
    // Waiting callers wake with WaitStopped; the members go only once they have left.
    m_waitList.SetEnabled(false);
    // Waited for with m_providerLock left: a caller woken by WaitStopped takes that lock again to
    // forget its request, and a refused request takes it to roll back. Holding it here would block
    // both and never end.
    m_calls.WaitUntilNone();
    // A notification being forwarded finishes first; later ones reach nothing.
    m_threadShared->target->Detach();
    // An exception leaving a destructor would end the process, so a failure to stop the thread is
    // swallowed and the remaining clean-up still runs.
    try {
        StopThread();
    } catch (...) {
    }
    ClearRequests();
    CloseHandle(m_accessMutex);
}

// ---- communication thread ----

DWORD CCommunicationProvider::CommunicationThreadProc(std::shared_ptr<ThreadShared> shared) {
    const CDtmThreads::Member listed;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    shared->apartment = CurrentApartment();
    // Set by the sink's last release, whichever thread makes it.
    const HANDLE sinkReleased = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Only the destruction of a sink sets sinkReleased. Without this flag the wait at the end of
    // the thread would last forever when creating the sink had failed.
    bool sinkMade = false;
    DWORD cookie = 0;
    try {
        if (!sinkReleased)
            throw CBaseException(ZELMAR_HERE(), ErrorCode::kCannotCreateObject, {});
        const auto proxy = CreateComObject<CCommunicationEventsProxy>(shared->target, sinkReleased);
        if (!proxy)
            throw CBaseException(ZELMAR_HERE(), ErrorCode::kCannotCreateObject, {});
        sinkMade = true;
        ComPtr<IFdtCommunicationEvents> events;
        ThrowIfFailed(proxy.As(events));
        // The registration lets GetEventsSink fetch the sink from whichever thread sends the
        // connect. If a step up to here throws, cookie stays 0, the message loop is skipped and
        // GetEventsSink yields null; the ready event is set all the same, so StartThread does not
        // sit out its timeout.
        ThrowIfFailed(GetGlobalInterfaceTable().RegisterInterfaceInGlobal(
            events.Get(), IFdtCommunicationEvents::kIid, &cookie));
        shared->sinkCookie = cookie;
    }
    ZELMAR_CATCH_AND_LOG(L"CommunicationThreadProc", {})
    SetEvent(shared->ready);

    if (cookie != 0) {
        MSG message;
        // GetMessage gives 0 for the WM_QUIT posted by StopThread and -1 on an error; both leave
        // the loop.
        while (GetMessage(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
        // Detached before the sink is revoked and before the wait below, which still dispatches
        // calls: whatever the frame sends in that phase is answered but no longer reaches the
        // provider.
        shared->target->Detach();
        GetGlobalInterfaceTable().RevokeInterfaceFromGlobal(cookie);
    }
    // The frame may still hold the sink; it lives in this apartment until
    // released, and its calls are served here meanwhile.
    if (sinkMade)
        WaitForSingleHandleWithMessageLoop(sinkReleased, INFINITE);
    if (sinkReleased)
        CloseHandle(sinkReleased);
    CoUninitialize();
    return 0;
}

// Does nothing when the thread was started before. End leaves the thread running, so a provider
// that is terminated and initialized again goes on with the same thread and sink.
void CCommunicationProvider::StartThread() {
    if (m_threadHandle || m_threadId)
        return;
    // The thread gets its own reference to the shared state and no pointer to the provider, so it
    // can safely finish after the provider is destroyed.
    auto shared = m_threadShared;
    m_threadHandle = ::StartThread([shared] { return CommunicationThreadProc(shared); }, &m_threadId);
    if (!m_threadHandle || WaitForSingleObject(m_threadShared->ready, kThreadStartTimeoutMs) != WAIT_OBJECT_0)
        Fail(L"CCommunicationProvider::StartThread", ErrorCode::kThreadCreationFailed);
}

void CCommunicationProvider::StopThread() {
    if (!m_threadHandle || !m_threadId)
        return;
    // Cleared before the quit message is posted, so that GetEventsSink stops looking up a
    // registration the thread is about to revoke.
    m_threadShared->sinkCookie = 0;
    PostThreadMessage(m_threadId, WM_QUIT, 0, 0);
    // Closing the handle does not end the thread; it runs on until its loop has seen WM_QUIT and
    // the sink is released.
    CloseHandle(m_threadHandle);
    m_threadHandle = nullptr;
    m_threadId = 0;
}

DWORD CCommunicationProvider::GetThreadId() const {
    return m_threadId;
}

// Fetches the sink through the global interface table, which gives the calling thread a pointer it
// may use. Null means that no sink is registered or that it lacks the events interface; other
// failures are thrown.
ComPtr<IFdtCommunicationEvents> CCommunicationProvider::GetEventsSink() {
    const DWORD cookie = m_threadShared->sinkCookie;
    if (cookie == 0)
        return nullptr;
    ComPtr<IUnknown> sink;
    ThrowIfFailed(GetGlobalInterfaceTable().GetInterfaceFromGlobal(cookie, IID_IUnknown, sink.PutVoid()));
    ComPtr<IFdtCommunicationEvents> events;
    if (const HRESULT hr = sink.As(events); FAILED(hr) && hr != E_NOINTERFACE)
        ThrowIfFailed(hr);
    return events;
}

bool CCommunicationProvider::ObtainOwnership(DWORD timeoutMs) {
    const DWORD result = WaitForSingleObject(m_accessMutex, timeoutMs);
    // An abandoned mutex, whose owner thread ended without releasing it, has still passed to this
    // caller and must be released like any other. A timeout gives false, and then ReleaseOwnership
    // must not be called.
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0;
}

// A Windows mutex belongs to a thread: this has to run on the thread whose ObtainOwnership
// succeeded.
void CCommunicationProvider::ReleaseOwnership() {
    ReleaseMutex(m_accessMutex);
}

void CCommunicationProvider::Initialize(IDTMStatus* status, IFdtInterfaceAccess* interfaceAccess) {
    try {
        if (!status)
            Fail(L"CCommunicationProvider::Initialize", ErrorCode::kInvalidArgument, L"poDTMStatus == NULL");
        {
            CriticalSectionGuard lock(m_providerLock);
            m_status = status;
            // Without a separate interface access the status object itself is tried. If it does
            // not offer that interface either, the call fails and the provider is not bound.
            m_interfaceAccess =
                interfaceAccess ? interfaceAccess : dynamic_cast<IFdtInterfaceAccess*>(status);
            if (!m_interfaceAccess)
                Fail(L"CCommunicationProvider::Initialize", ErrorCode::kInvalidArgument);
        }
        // Started with m_providerLock left, since the wait for the new thread can take up to ten
        // seconds.
        StartThread();
        m_waitList.SetEnabled(true);
        CriticalSectionGuard lock(m_providerLock);
        m_cutShort = false;
        // Bound comes last: until the thread and the wait list are ready, CheckRequest turns
        // requests away. A cut left over from an earlier binding is lifted in the same step.
        m_binding = Binding::Bound;
    }
    ZELMAR_CATCH_AND_RETHROW(L"CCommunicationProvider::Initialize")
}

void CCommunicationProvider::Terminate() {
    End(Binding::None);
}

void CCommunicationProvider::Release() {
    End(Binding::Released);
}

FailureCause CCommunicationProvider::MissingCommunicationCause() {
    return m_binding == Binding::Released ? FailureCause::Released : FailureCause::NoCommunication;
}

void CCommunicationProvider::End(Binding after) {
    {
        CriticalSectionGuard lock(m_providerLock);
        // Only the first of several ending calls gets past this. A Terminate that follows a
        // Release returns here, so the binding stays Released and later failures keep that cause.
        if (!IsBound())
            return;
        // Changed before the connection is aborted, so no new request can slip in between the
        // abort and the clearing of the lists.
        m_binding = after;
    }
    // A frame that fails the abort must not keep the callers waiting, so the failure is logged and
    // the rest of the ending runs anyway.
    try {
        AbortConnection(ConnectionAbort);
    }
    ZELMAR_CATCH_AND_LOG(L"CCommunicationProvider::Terminate", {})
    m_waitList.SetEnabled(false);
    ClearRequests();
    {
        CriticalSectionGuard lock(m_providerLock);
        // Cleared only now, because AbortConnection still reports the final state to the DTM
        // through it.
        m_status = nullptr;
    }
    EndOptimization();
}

// Ends the work under way but leaves the provider bound. Afterwards connect and transaction
// requests are refused while a disconnect is still let through; only Initialize lifts the cut.
void CCommunicationProvider::CutShort() {
    {
        CriticalSectionGuard lock(m_providerLock);
        if (!IsBound())
            return;
        // Under the lock that every request is checked and kept under: a
        // request is either refused, or pending and aborted below.
        m_cutShort = true;
        // With the pending connect completed here, an answer the frame sends later finds no
        // request in HandleConnectResponse and is dropped, so it cannot open a connection after
        // the cut.
        if (m_communicationReference.empty()) {
            // A connect not answered yet: the frame named no connection to abort.
            AbortPendingRequests(ReleaseCut);
            if (m_connectionState == ConnectionState::Connecting)
                SetCommunicationSet();
            return;
        }
    }
    // Called with the lock left, as it takes the lock itself and must call the frame without it.
    AbortConnection(ReleaseCut);
}

void CCommunicationProvider::ThrowIfCutShort(const wchar_t* location) {
    CriticalSectionGuard lock(m_providerLock);
    FailIfCutShort(location);
}

// For callers that already hold m_providerLock; ThrowIfCutShort is the same check for those that
// do not.
void CCommunicationProvider::FailIfCutShort(const wchar_t* location) {
    if (m_cutShort)
        FailNotSent(location, ErrorCode::kNoConnection, FailureCause::Released);
}

// For requests that never went out. The cause travels with the exception, so a caller can tell a
// deliberate release from a connection that was lost.
void CCommunicationProvider::FailNotSent(const wchar_t* location, WORD code, FailureCause cause) {
    CBaseException failure(ZELMAR_LOCATION(location), code,
                           cause == FailureCause::Released
                               ? L"The release of the communication cut the work short."
                               : L"The connection ended before the request went out.");
    failure.SetCause(cause);
    throw failure;
}

void CCommunicationProvider::FailUnbound(const wchar_t* location) {
    if (m_binding == Binding::Released)
        FailNotSent(location, ErrorCode::kClassNotInitialized, FailureCause::Released);
    Fail(location, ErrorCode::kClassNotInitialized);
}

// The first cause is for a request the frame took, the second for one it did not take. A pending
// transaction gets ReleasedOnItsWay and Released: should the frame then decline it, ForgetRequest
// reports Released, because nothing went out.
CCommunicationProvider::EndCauses CCommunicationProvider::ReleaseCut(RequestKind kind) {
    // A connect sent nothing to the device; a transaction the frame took may have reached it.
    return {kind == RequestKind::TransactionKind ? FailureCause::ReleasedOnItsWay : FailureCause::Released,
            FailureCause::Released};
}

CCommunicationProvider::EndCauses CCommunicationProvider::ConnectionAbort(RequestKind) {
    return {FailureCause::ConnectionAborted, FailureCause::ConnectionLost};
}

// Ends the open connection in three steps: complete the pending requests with the given causes,
// tell the frame, then report the closed state. Without a communication reference there is nothing
// the frame could abort, so nothing happens.
void CCommunicationProvider::AbortConnection(AbortCauseOf causeOf) {
    std::wstring document;
    ComPtr<IFdtCommunication> frame;
    {
        CriticalSectionGuard lock(m_providerLock);
        if (m_communicationReference.empty())
            return;
        document = L"<?xml version='1.0' ?><FDT>\t<Abort communicationReference='" +
                   EscapeXmlAttribute(m_communicationReference) + L"' /></FDT>";
        // Completed before the frame is called, so the waiting callers do not depend on how long
        // the frame takes over the abort.
        AbortPendingRequests(causeOf);
        frame = GetFrameCommunication();
    }
    // The frame is called with m_providerLock left: its thread may be handling something that
    // needs this lock, and holding it across the call could block both sides.
    if (frame) {
        Bstr text(document);
        frame->Abort(text.Get());
    }
    CriticalSectionGuard lock(m_providerLock);
    SetCommunicationSet();
}

// ---- requests ----

template <class Call, class Rollback>
void CCommunicationProvider::SendToFrame(const wchar_t* location, const std::wstring& invokeId, Call call,
                                         Rollback rollback) {
    // Starts as refused, so a frame that reports success without writing the flag is treated as
    // having declined.
    VARIANT_BOOL accepted = VARIANT_FALSE;
    HRESULT hr = S_OK;
    try {
        // A failure thrown as ComError is reduced to its HRESULT here, so that it takes the same
        // clean-up path as a returned one.
        hr = call(&accepted);
    } catch (const ComError& error) {
        hr = error.Error();
    }
    if (SUCCEEDED(hr) && accepted == VARIANT_TRUE)
        return;
    // A frame that ended the connection may decline its requests while its
    // abort is still on the way here: whatever it told before its answer is
    // heard first, so that the end of the connection, if it came, has met
    // the request, which is still kept until then.
    HearWhatWasToldBefore();
    CriticalSectionGuard lock(m_providerLock);
    // Asked before the rollback, because it says how the request stood when the frame's refusal
    // was handled. If an abort reached it meanwhile, the caller gets kNoConnection with that cause
    // instead of a plain refusal.
    const FailureCause connectionEnded = ForgetRequest(invokeId);
    rollback();
    // Nothing went out: the connection it was for ended first, or else the frame refused it.
    if (connectionEnded != FailureCause::None)
        FailNotSent(location, ErrorCode::kNoConnection, connectionEnded);
    // For a connection that did not end, S_OK with VARIANT_FALSE gives kRequestDenied, while
    // E_FAIL (0x80004005) gives kComException with the details "-2147467259".
    if (SUCCEEDED(hr))
        Fail(location, ErrorCode::kRequestDenied);
    Fail(location, ErrorCode::kComException, SafeFormat(L"%ld", static_cast<long>(hr)));
}

// Must be called without m_providerLock: the notification handlers that have to run first take
// that lock on the communication thread, and waiting for them while holding it would deadlock.
void CCommunicationProvider::HearWhatWasToldBefore() {
    // The frame's notifications come to the communication thread's queue as
    // calls, served in the order they came: a call queued behind them
    // returns once they are handled.
    if (const ApartmentRef& apartment = m_threadShared->apartment)
        apartment->Invoke([] { return S_OK; });
}

// Runs with m_providerLock held and returns the frame interface for the calling thread, or throws.
// The checks go from the binding through the cut and the DTM's own condition to the communication
// reference; a request that passes is listed under the same hold of the lock.
ComPtr<IFdtCommunication> CCommunicationProvider::CheckRequest(const wchar_t* location,
                                                               EDTMCondition condition,
                                                               ReferenceNeed reference) {
    try {
        if (!IsBound())
            FailUnbound(location);
        // Disconnect, abort and the protocol query stay possible after a cut, as they start no new
        // work on the connection.
        if (condition == EDTMCondition::IFdtCommunication_ConnectRequest ||
            condition == EDTMCondition::IFdtCommunication_TransactionRequest)
            FailIfCutShort(location);
        m_status->VerifyCondition(condition);
        if (reference == ReferenceNeed::None && !m_communicationReference.empty())
            Fail(location, kConnectionExists);
        if (reference == ReferenceNeed::Present && m_communicationReference.empty())
            Fail(location, ErrorCode::kInvalidCommunicationReference);
        ComPtr<IFdtCommunication> frame = GetFrameCommunication();
        if (!frame)
            Fail(location, ErrorCode::kInvalidCommunicationPointer);
        return frame;
    } catch (CBaseException& refused) {
        // A transaction refused here while no connection stands went nowhere
        // because there was none to send on (it ended since the caller found
        // it, or none was made), whichever check met it first.
        const bool connected =
            IsBound() && m_connectionState == ConnectionState::Connected && !m_communicationReference.empty();
        // Only a missing cause is filled in. A refusal that already carries Released, from
        // FailUnbound or FailIfCutShort, keeps it.
        if (condition == EDTMCondition::IFdtCommunication_TransactionRequest &&
            refused.GetCause() == FailureCause::None && !connected)
            refused.SetCause(FailureCause::ConnectionLost);
        // Rethrows the exception caught by reference, so the cause set above goes along.
        throw;
    }
}

// Holds what a request needs from its check to its end: the call count, the provider lock and the
// frame interface. If CheckRequest throws in the constructor, the lock and the count taken before
// it are given back.
class ZELMAR_SCOPED_CAPABILITY CCommunicationProvider::RequestScope {
public:
    RequestScope(CCommunicationProvider& provider, const wchar_t* location, EDTMCondition condition,
                 ReferenceNeed reference) ZELMAR_ACQUIRE(provider.m_providerLock)
        : m_provider(provider), m_location(location), m_call(provider.m_calls),
          m_lock(provider.m_providerLock), m_frame(provider.CheckRequest(location, condition, reference)) {}
    ~RequestScope() ZELMAR_RELEASE() = default;
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

    // Leaves the provider lock before the request goes to the frame; the call stays counted.
    void Unlock() ZELMAR_RELEASE() ZELMAR_NO_THREAD_SAFETY_ANALYSIS { m_lock.Unlock(); }
    IFdtCommunication& Frame() const { return *m_frame; }

    // Keeps the request for its answer, leaves the provider lock and hands the
    // request to the frame with `call`. When the frame fails or refuses it, the
    // request is forgotten and `rollback` runs, both under the provider lock.
    // The analysis cannot see the scope leave the lock; the rollback is
    // checked where it is written.
    template <class Call, class Rollback>
    void Send(RequestKind kind, const std::wstring& invokeId, const std::wstring& request, bool keep,
              Call call, Rollback rollback) ZELMAR_RELEASE() ZELMAR_NO_THREAD_SAFETY_ANALYSIS {
        // Listed before the lock is left and the frame is called, because the answer can arrive
        // before that call returns and would otherwise find no request to complete.
        m_provider.AddPendingRequest(kind, invokeId, request, keep, HomeThreadOf(m_frame.Get()));
        Unlock();
        m_provider.SendToFrame(
            m_location, invokeId, [&](VARIANT_BOOL* accepted) { return call(*m_frame, accepted); }, rollback);
    }

private:
    CCommunicationProvider& m_provider;
    const wchar_t* const m_location;
    // The order of these members matters. The call is counted before the lock is taken and
    // uncounted after the lock and the frame interface are gone, so the destructor's WaitUntilNone
    // cannot return while a request still uses the provider.
    const CCallCounter::Scope m_call;
    CriticalSectionGuard m_lock;
    const ComPtr<IFdtCommunication> m_frame;
};

void CCommunicationProvider::ConnectRequest(const std::wstring& invokeId, const std::wstring& protocolId,
                                            const std::wstring& request) {
    RequestScope scope(*this, L"CCommunicationProvider::ConnectRequest",
                       EDTMCondition::IFdtCommunication_ConnectRequest, ReferenceNeed::None);
    // Done under the same lock as the check, before anything is sent: HandleAbort recognises a
    // connect without a reference by the Connecting state alone.
    SetGoingOnline();
    scope.Send(
        RequestKind::ConnectKind, invokeId, request, false,
        [&](IFdtCommunication& frame, VARIANT_BOOL* accepted) {
            // Fetched inside the call, when the provider lock has been left, on the thread that
            // hands it to the frame.
            const auto sink = GetEventsSink();
            Bstr id(invokeId), protocol(protocolId), text(request);
            return frame.ConnectRequest(sink.Get(), id.Get(), protocol.Get(), text.Get(), accepted);
        },
        [&]() ZELMAR_REQUIRES(m_providerLock) { SetCommunicationSet(); });
}

void CCommunicationProvider::DisconnectRequest(const std::wstring& invokeId, const std::wstring& request) {
    RequestScope scope(*this, L"CCommunicationProvider::DisconnectRequest",
                       EDTMCondition::IFdtCommunication_DisconnectRequest, ReferenceNeed::Present);
    SetGoingOffline();
    scope.Send(
        RequestKind::DisconnectKind, invokeId, request, false,
        [&](IFdtCommunication& frame, VARIANT_BOOL* accepted) {
            Bstr id(invokeId), text(request);
            return frame.DisconnectRequest(id.Get(), text.Get(), accepted);
        },
        [&]() ZELMAR_REQUIRES(m_providerLock) {
            // Only a disconnect still under way goes back to online. If an abort was heard in the
            // meantime, the state is ConnectionAborted and must not turn into an open connection
            // again.
            if (m_connectionState == ConnectionState::Disconnecting)
                SetOnline();
        });
}

void CCommunicationProvider::TransactionRequest(const std::wstring& invokeId, const std::wstring& request,
                                                bool keep) {
    // A transaction leaves the connection state alone, so its rollback is empty. With keep set,
    // the request stays listed after an answer and can take further ones.
    RequestScope scope(*this, L"CCommunicationProvider::TransactionRequest",
                       EDTMCondition::IFdtCommunication_TransactionRequest, ReferenceNeed::Present);
    scope.Send(
        RequestKind::TransactionKind, invokeId, request, keep,
        [&](IFdtCommunication& frame, VARIANT_BOOL* accepted) {
            Bstr id(invokeId), text(request);
            return frame.TransactionRequest(id.Get(), text.Get(), accepted);
        },
        [] {});
}

void CCommunicationProvider::Abort(const std::wstring& abortDocument) {
    RequestScope scope(*this, L"CCommunicationProvider::Abort", EDTMCondition::IFdtCommunication_Abort,
                       ReferenceNeed::Any);
    // The waiting callers are released first and the frame is called with the lock left, as in
    // AbortConnection; here the document is the caller's and no reference is required.
    AbortPendingRequests(ConnectionAbort);
    scope.Unlock();
    Bstr text(abortDocument);
    scope.Frame().Abort(text.Get());
    CriticalSectionGuard lock(m_providerLock);
    SetCommunicationSet();
}

std::wstring CCommunicationProvider::GetSupportedProtocols() {
    constexpr const wchar_t* kLocation = L"CCommunicationProvider::GetSupportedProtocols";
    RequestScope scope(*this, kLocation, EDTMCondition::IFdtCommunication_GetSupportedProtocols,
                       ReferenceNeed::Any);
    scope.Unlock();
    Bstr protocols;
    if (const HRESULT hr = scope.Frame().GetSupportedProtocols(protocols.Put()); FAILED(hr))
        Fail(kLocation, ErrorCode::kComException, SafeFormat(L"%ld", static_cast<long>(hr)));
    return protocols.Str();
}

// Sequences are not offered: this and the two methods below end by throwing in every case. While
// the provider is bound, the DTM's condition is checked first, so a violation of it is reported in
// preference to kNotSupported.
void CCommunicationProvider::SequenceBegin() {
    if (IDTMStatus* status = BoundStatus())
        status->VerifyCondition(EDTMCondition::IFdtCommunication_SequenceBegin);
    Fail(L"CCommunicationProvider::SequenceBegin", ErrorCode::kNotSupported);
}

void CCommunicationProvider::SequenceStart() {
    if (IDTMStatus* status = BoundStatus())
        status->VerifyCondition(EDTMCondition::IFdtCommunication_SequenceStart);
    Fail(L"CCommunicationProvider::SequenceStart", ErrorCode::kNotSupported);
}

void CCommunicationProvider::SequenceEnd() {
    if (IDTMStatus* status = BoundStatus())
        status->VerifyCondition(EDTMCondition::IFdtCommunication_SequenceEnd);
    Fail(L"CCommunicationProvider::SequenceEnd", ErrorCode::kNotSupported);
}

IDTMStatus* CCommunicationProvider::BoundStatus() {
    CriticalSectionGuard lock(m_providerLock);
    return m_status;
}

ComPtr<IFdtCommunication> CCommunicationProvider::GetFrameCommunication() {
    // The thread that attached the communication keeps the interface it
    // fetched then: its transactions cost no fetch and no release, each of
    // which is a trip to the frame's thread. Other threads fetch their own,
    // as an interface may be bound to the thread that fetched it.
    if (m_cachedFrameCommunication && m_optimisationThreadId == GetCurrentThreadId())
        return m_cachedFrameCommunication;
    return FetchFrameCommunication();
}

ComPtr<IFdtCommunication> CCommunicationProvider::FetchFrameCommunication() {
    // Null before the first Initialize and after the destructor has begun; CheckRequest turns a
    // null interface into kInvalidCommunicationPointer.
    if (!m_interfaceAccess)
        return nullptr;
    return ComPtr<IFdtCommunication>::Adopt(m_interfaceAccess->GetFdtCommunication());
}

// ---- notifications (communication thread) ----

void CCommunicationProvider::NotifyAbort(const std::wstring& communicationReference) {
    Deliver(L"CCommunicationProvider::NotifyAbort", [&] { HandleAbort(communicationReference); });
}

void CCommunicationProvider::NotifyConnectResponse(const std::wstring& invokeId,
                                                   const std::wstring& response) {
    Deliver(L"CCommunicationProvider::NotifyConnectResponse",
            [&] { HandleConnectResponseWithoutVersion(invokeId, response); });
}

void CCommunicationProvider::NotifyDisconnectResponse(const std::wstring& invokeId,
                                                      const std::wstring& response) {
    Deliver(L"CCommunicationProvider::NotifyDisconnectResponse",
            [&] { HandleDisconnectResponse(invokeId, response); });
}

void CCommunicationProvider::NotifyTransactionResponse(const std::wstring& invokeId,
                                                       const std::wstring& response) {
    Deliver(L"CCommunicationProvider::NotifyTransactionResponse",
            [&] { HandleTransactionResponse(invokeId, response); });
}

void CCommunicationProvider::NotifyConnectResponse2(const std::wstring& invokeId,
                                                    const std::wstring& connectAnswer,
                                                    const std::wstring& response) {
    Deliver(L"CCommunicationProvider::NotifyConnectResponse2",
            [&] { HandleConnectResponse(invokeId, connectAnswer, response); });
}

void CCommunicationProvider::HandleAbort(const std::wstring& communicationReference) {
    CriticalSectionGuard lock(m_providerLock);
    // A connect not answered yet has given the DTM no reference: whatever
    // the frame's abort names, it ends that connect.
    const bool connecting = m_connectionState == ConnectionState::Connecting;
    if (!IsBound() || (!connecting && communicationReference != m_communicationReference))
        return;
    // The state goes first, so the end of the connection has been reported and the reference
    // cleared before any waiting caller wakes. An abort naming another connection than the one
    // held was already ignored above.
    SetAborted();
    AbortPendingRequests(ConnectionAbort);
}

void CCommunicationProvider::HandleConnectResponseWithoutVersion(const std::wstring& invokeId,
                                                                 const std::wstring& response) {
    // An answer without a version document runs through the common path with a stand-by answer
    // whose version is 0.0.0.0.
    HandleConnectResponse(invokeId, DefaultConnectAnswer(), response);
}

void CCommunicationProvider::HandleConnectResponse(const std::wstring& invokeId,
                                                   const std::wstring& connectAnswer,
                                                   const std::wstring& response) {
    // An unreadable connect answer counts as no version: dropping the whole response
    // would leave the connecting caller waiting without limit.
    SchemaVersion parentVersion;
    try {
        parentVersion = ReadParentFdtVersion(connectAnswer);
    }
    ZELMAR_CATCH_AND_LOG(L"CCommunicationProvider::HandleConnectResponse", {})
    std::wstring reference;
    // Both documents are parsed before the lock is taken, so requests on other threads are not
    // held up by the XML work.
    const bool unusable = ExtractCommunicationReference(response, reference);

    // Terminate runs either wholly before (the answer is dropped) or wholly after
    // (it aborts the connection made here): a late answer cannot leave a
    // terminated provider connected.
    CriticalSectionGuard providerLock(m_providerLock);
    if (!IsBound())
        return;
    // Null when the request was aborted, cut short or given up after a timeout. The late answer
    // then changes neither state nor reference.
    auto request = TakeAnsweredRequest(invokeId);
    if (!request)
        return;
    m_parentFdtVersion = parentVersion;
    // A response without a usable reference opens no connection, yet it is still handed to the
    // caller below, who would otherwise wait on.
    if (unusable) {
        SetCommunicationSet();
    } else {
        // Stored before SetOnline, so the reference is already in place when the DTM is told of
        // the open connection.
        m_communicationReference = reference;
        SetOnline();
    }
    CompleteAnsweredRequest(std::move(request), response);
}

void CCommunicationProvider::HandleDisconnectResponse(const std::wstring& invokeId,
                                                      const std::wstring& response) {
    // An unreadable response counts as an error here, so the connection is then treated as still
    // open.
    const bool communicationError = HasCommunicationError(response);
    CriticalSectionGuard providerLock(m_providerLock);
    if (!IsBound())
        return;
    auto request = TakeAnsweredRequest(invokeId);
    if (!request)
        return;
    if (!communicationError) {
        SetCommunicationSet();
        // The requests still out on it are answered, or not, as the frame
        // decides; one it says it did not take found no connection.
        MarkPendingRequestsEnded();
    } else if (m_connectionState == ConnectionState::Disconnecting) {
        // Only when the disconnect is still under way; a state set by something else in the
        // meantime is left as it is.
        SetOnline();
    }
    CompleteAnsweredRequest(std::move(request), response);
}

void CCommunicationProvider::HandleTransactionResponse(const std::wstring& invokeId,
                                                       const std::wstring& response) {
    // Does without m_providerLock: CheckRequest may hold that lock while fetching the interface
    // from the frame, and an answer on the frame's thread must not wait for it. Taking and
    // completing share one hold of m_requestLock, so ForgetRequest finds the request either listed
    // or parked and never in between.
    MutexLock requestLock(m_requestLock);
    auto request = TakePendingRequest(invokeId, true);
    if (!request)
        return;
    request->SetResponse(response);
    m_waitList.Complete(std::move(request));
}

// ---- connection state ----

void CCommunicationProvider::SetConnectionEndListener(std::weak_ptr<const std::function<void()>> listener) {
    CriticalSectionGuard lock(m_providerLock);
    // Held weakly: the provider does not keep the listener alive, and ChangeState skips one that
    // is gone or empty.
    m_connectionEndListener = std::move(listener);
}

// Called with m_providerLock held, so neither the listener nor the DTM's state handling may wait
// for another thread that needs this lock. The order is listener, DTM, own state: if the DTM
// throws, m_connectionState keeps its former value.
void CCommunicationProvider::ChangeState(EDTMState dtmState, ConnectionState connectionState,
                                         const std::wstring& reason) {
    // Heard before anyone sees the state: from the moment no connection is
    // open, nothing told on the one that was passes for open. A disconnect
    // under way ends nothing yet (the frame may refuse it).
    if (connectionState == ConnectionState::NotConnected ||
        connectionState == ConnectionState::ConnectionAborted)
        if (const auto listener = m_connectionEndListener.lock(); listener && *listener)
            (*listener)();
    // A terminated provider no longer reaches the DTM, but keeps its own state right.
    if (m_status)
        m_status->SetState(dtmState, false, reason);
    m_connectionState = connectionState;
}

void CCommunicationProvider::SetOnline() {
    ChangeState(EDTMState::Online, ConnectionState::Connected, {});
}

void CCommunicationProvider::SetCommunicationSet() {
    ChangeState(EDTMState::CommunicationSet, ConnectionState::NotConnected, {});
    // Cleared with the connection: a new connect is accepted only while this is empty, a
    // transaction or disconnect only while it is not.
    m_communicationReference.clear();
}

void CCommunicationProvider::SetGoingOnline() {
    ChangeState(EDTMState::GoingOnline, ConnectionState::Connecting, {});
}

void CCommunicationProvider::SetGoingOffline() {
    ChangeState(EDTMState::GoingOffline, ConnectionState::Disconnecting, {});
}

// The DTM sees the same state as after a normal end, but with an error document as the reason; the
// provider's own state records ConnectionAborted. After End there is no status to ask, and the tag
// stays empty.
void CCommunicationProvider::SetAborted() {
    const std::wstring tag = m_status ? m_status->GetLogContext() : std::wstring();
    ChangeState(EDTMState::CommunicationSet, ConnectionState::ConnectionAborted,
                CreateCommunicationErrorDocument(1, tag, L"", L""));
    m_communicationReference.clear();
}

bool CCommunicationProvider::IsConnected() {
    CriticalSectionGuard lock(m_providerLock);
    // Goes by the state the DTM reports, not by m_connectionState.
    return IsBound() && m_status && m_status->GetState() == EDTMState::Online;
}

ConnectionState CCommunicationProvider::GetConnectionState() {
    CriticalSectionGuard lock(m_providerLock);
    return m_connectionState;
}

std::wstring CCommunicationProvider::GetCommunicationReference() {
    CriticalSectionGuard lock(m_providerLock);
    return m_communicationReference;
}

SchemaVersion CCommunicationProvider::GetParentFdtVersion() {
    CriticalSectionGuard lock(m_providerLock);
    return m_parentFdtVersion;
}

// ---- pending requests ----

void CCommunicationProvider::AddPendingRequest(RequestKind kind, const std::wstring& invokeId,
                                               const std::wstring& request, bool keep,
                                               DWORD answeringThread) {
    // The invoke id is the key: listing a second request under an id still in use replaces the
    // first, so ids must differ among requests that are out at the same time.
    MutexLock lock(m_requestLock);
    // Listed from before the frame has it: the frame's thread may end the
    // DTM holding the answer in hand, which the end must not wait for there.
    m_pendingRequests[invokeId] = {std::make_unique<_PendingRequest>(kind, invokeId, request, keep),
                                   std::make_unique<CDtmThreads::AnswerAwaited>(answeringThread)};
}

// The caller must hold m_requestLock. Null means that the id is unknown or its request was already
// taken.
std::unique_ptr<_PendingRequest> CCommunicationProvider::TakePendingRequest(const std::wstring& invokeId,
                                                                            bool copyIfKept) {
    const auto found = m_pendingRequests.find(invokeId);
    if (found == m_pendingRequests.end())
        return nullptr;
    // A kept request stays listed and each answer fills a copy. If a kept transaction "7" is
    // answered three times, three records reach the wait list and the original remains until it is
    // forgotten, aborted or cleared.
    if (copyIfKept && found->second.request->IsKept())
        return std::make_unique<_PendingRequest>(*found->second.request);
    auto request = std::move(found->second.request);
    m_pendingRequests.erase(found);
    return request;
}

std::unique_ptr<_PendingRequest> CCommunicationProvider::TakeAnsweredRequest(const std::wstring& invokeId) {
    MutexLock lock(m_requestLock);
    return TakePendingRequest(invokeId, false);
}

void CCommunicationProvider::CompleteAnsweredRequest(std::unique_ptr<_PendingRequest> request,
                                                     const std::wstring& response) {
    request->SetResponse(response);
    MutexLock lock(m_requestLock);
    m_waitList.Complete(std::move(request));
}

// Ends every pending request, kept ones included, and hands each to the wait list so that its
// caller wakes. The causes are chosen per request kind by causeOf.
void CCommunicationProvider::AbortPendingRequests(AbortCauseOf causeOf) {
    MutexLock lock(m_requestLock);
    for (auto& [invokeId, pending] : m_pendingRequests) {
        const EndCauses causes = causeOf(pending.request->GetKind());
        pending.request->MarkAborted(causes.taken, causes.notTaken);
        m_waitList.Complete(std::move(pending.request));
    }
    // The loop has moved the records out and left null pointers. The entries must go before the
    // lock does, because the other readers of the list dereference them unchecked.
    m_pendingRequests.clear();
}

// The requests stay listed and can still be answered; only the cause for one not taken changes. If
// the frame then declines such a transaction, SendToFrame throws kNoConnection with ConnectionLost
// instead of kRequestDenied.
void CCommunicationProvider::MarkPendingRequestsEnded() {
    MutexLock lock(m_requestLock);
    for (auto& [invokeId, pending] : m_pendingRequests)
        pending.request->MarkConnectionEnded(FailureCause::ConnectionLost);
}

void CCommunicationProvider::ClearPendingRequests() {
    MutexLock lock(m_requestLock);
    m_pendingRequests.clear();
}

// Drops the listed requests and what the wait list holds. A ForgetRequest that comes later finds
// neither and answers ConnectionLost.
void CCommunicationProvider::ClearRequests() {
    ClearPendingRequests();
    m_waitList.Clear();
}

bool CCommunicationProvider::IsKeptRequest(const std::wstring& invokeId) {
    CriticalSectionGuard providerLock(m_providerLock);
    MutexLock lock(m_requestLock);
    const auto found = m_pendingRequests.find(invokeId);
    return found != m_pendingRequests.end() && found->second.request->IsKept();
}

WaitResult CCommunicationProvider::WaitForResponse(const std::wstring& invokeId, _PendingRequest& record,
                                                   DWORD timeoutMs) {
    // Counted, so the destructor does not take the members away while a caller is still leaving
    // the wait.
    const CCallCounter::Scope call(m_calls);
    record.SetFilter(invokeId);
    const WaitResult result = m_waitList.Wait(record, timeoutMs);
    // A busy wait belongs to another caller of the same invoke id, whose request stays.
    const bool unanswered = result == WaitResult::WaitTimedOut || result == WaitResult::WaitStopped;
    // A request nobody waits for any more is taken back, along with the state it set: a connect
    // that times out while the DTM is going online returns to CommunicationSet. Kept requests stay
    // for later answers, and an empty id names no request to forget.
    if (unanswered && !invokeId.empty() && !IsKeptRequest(invokeId)) {
        CriticalSectionGuard lock(m_providerLock);
        ForgetRequest(invokeId);
    }
    return result;
}

// Called with m_providerLock held. Removes the request wherever it is, listed or already answered
// and parked, and returns why it was not taken; None means that the connection did not end under
// it.
FailureCause CCommunicationProvider::ForgetRequest(const std::wstring& invokeId) {
    std::unique_ptr<_PendingRequest> request;
    std::optional<_PendingRequest> parked;
    {
        MutexLock lock(m_requestLock);
        request = TakePendingRequest(invokeId, false);
        // An answer taken from the map before the removal was parked under the same lock.
        parked = m_waitList.DiscardParkedResponse(invokeId);
    }
    // Taken and dropped whole: the provider was terminated, which ended its connection.
    if (!request && !parked)
        return FailureCause::ConnectionLost;
    // Already completed: the handler that did so has dealt with the connection state, so only the
    // cause is left to report.
    if (!request)
        return parked->NotTakenCause();
    // The state goes back with the request lock left: observers run here.
    if (m_status) {
        // The state is put back only if it is still the one this request set. If an abort has
        // already moved the DTM on to CommunicationSet, a forgotten disconnect does not bring it
        // online again.
        const EDTMState state = m_status->GetState();
        if (request->GetKind() == RequestKind::ConnectKind && state == EDTMState::GoingOnline)
            SetCommunicationSet();
        if (request->GetKind() == RequestKind::DisconnectKind && state == EDTMState::GoingOffline)
            SetOnline();
    }
    return request->NotTakenCause();
}

// ---- optimisation ----

void CCommunicationProvider::StartOptimization() {
    // Must run on the thread that will send the transactions, since GetFrameCommunication hands
    // the cached interface to this thread alone.
    CriticalSectionGuard lock(m_providerLock);
    auto frame = FetchFrameCommunication();
    if (frame != m_cachedFrameCommunication)
        m_cachedFrameCommunication = std::move(frame);
    m_optimisationThreadId = GetCurrentThreadId();
}

void CCommunicationProvider::EndOptimization() {
    ComPtr<IFdtCommunication> released;
    {
        CriticalSectionGuard lock(m_providerLock);
        if (!m_cachedFrameCommunication && m_optimisationThreadId == 0)
            return;
        // Moved out under the lock but released after it, because the release can be a trip to the
        // frame's thread, which must not be made with m_providerLock held.
        released = std::move(m_cachedFrameCommunication);
        m_optimisationThreadId = 0;
    }
    // A failing release is swallowed, so that End, which calls this last, completes.
    try {
        released = nullptr;
    } catch (...) {
    }
}

// ---- answer documents ----

std::wstring CCommunicationProvider::DefaultConnectAnswer() {
    return L"<?xml version='1.0'?>\t\t  <FDT xmlns='x-schema:FDTConnectResponseSchema.xml' "
           L"xmlns:fdtvers='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
           L"xmlns:fdtappid='x-schema:FDTApplicationIdSchema.xml'>\t\t\t\t<ParentVersion>\t\t\t\t\t"
           L"<fdtvers:FDTVersion major='0' minor='0' release='0' build='0' />\t\t\t\t</ParentVersion>"
           L"\t\t  </FDT>";
}

SchemaVersion CCommunicationProvider::ReadParentFdtVersion(const std::wstring& connectAnswer) {
    CNamespaceManager namespaces;
    // Maps the prefix used in the query to the namespace, so the search does not depend on the
    // prefix the answer itself uses.
    namespaces.AddNamespace(L"fdtvers", L"x-schema:DTMInformationSchema.xml");
    const XmlDocument document = GetXMLLoader().LoadFromString(connectAnswer, false, namespaces);
    const XmlNode version = document.SelectSingleNode(L"//fdtvers:FDTVersion");
    const auto number = [&](const wchar_t* name) {
        const auto text = version ? version.GetAttribute(name) : std::nullopt;
        return text ? DecimalOrZero(*text) : 0;
    };
    SchemaVersion result;
    result.Set(number(L"major"), number(L"minor"), number(L"release"), number(L"build"));
    return result;
}

// Returns true when the response is unusable, not when a reference was found: an unreadable
// document, no reference, an empty one or the all-zero one. The reference is then left empty.
bool CCommunicationProvider::ExtractCommunicationReference(const std::wstring& document,
                                                           std::wstring& reference) {
    reference.clear();
    try {
        const XmlDocument loaded = GetXMLLoader().LoadFromString(document, false, GetNullNamespaceManager());
        // The plain attribute is looked for first; the one in the fftypes namespace counts only
        // when the plain one is missing or empty.
        std::wstring value = NodeText(loaded.SelectSingleNode(L"//@communicationReference"));
        if (value.empty())
            value = NodeText(SelectIfDeclared(loaded, L"fftypes", L"//@fftypes:communicationReference"));
        if (!value.empty() && value != kNoCommunicationReference) {
            reference = value;
            return false;
        }
    }
    ZELMAR_CATCH_AND_LOG(L"CCommunicationProvider::ExtractCommunicationReference", {})
    return true;
}

bool CCommunicationProvider::HasCommunicationError(const std::wstring& document) {
    try {
        const XmlDocument loaded = GetXMLLoader().LoadFromString(document, false, GetNullNamespaceManager());
        // A communicationError attribute that is present but empty does not count as an error. A
        // document that cannot be read does, as the code after the catch returns true.
        return !NodeText(loaded.SelectSingleNode(L"//@communicationError")).empty();
    }
    ZELMAR_CATCH_AND_LOG(L"CCommunicationProvider::HasCommunicationError", {})
    return true;
}
