#pragma once
// CCommunicationProvider: the DTM's client of the frame application's
// IFdtCommunication. The frame answers asynchronously on an events sink; the
// provider hosts that sink on a communication thread of its own (a
// single-threaded apartment with a message loop), keeps every sent request in
// a map keyed by invoke id, and hands each answer to the response wait list,
// in which each sending thread waits for the answer to its own invoke id. It
// also owns the device-access mutex, the connection state with the frame's
// communication reference and FDT version, and mirrors every change of the
// connection into the DTM state. A request the frame does not take is
// judged only once the frame's notifications sent before that answer are
// handled: an abort of the connection on its way then decides it, never the
// state read back later. Once terminated or being destroyed it takes
// no answer any more; destruction wakes the waiting callers (WaitStopped) and
// returns when every caller has left it. A caller that sends a request and then
// waits for its answer holds a call (EnterCall) across both, so that the
// provider cannot go in between.
//
// Threads: requests and waits run on the DTM's worker threads, never on the communication
// thread; the Handle operations run on it, HandleTransactionResponse on the frame's thread.
// A request the frame did not take waits, holding no lock, until the
// communication thread has handled what the frame told before.
// Locks, taken only in this order when nested:
//   m_providerLock  (re-entrant: a state change runs the DTM's observers, which
//                   call the frame; what they call back on this thread must not
//                   block) guards the writes of m_binding (read anywhere), m_connectionState,
//                   m_communicationReference, m_parentFdtVersion, m_status, m_connectionEndListener,
//                   m_interfaceAccess, the optimisation members and every SetState;
//   m_requestLock   guards m_pendingRequests; an answer is taken from the map and
//                   handed to the wait list under it (or under m_providerLock, which
//                   forgetting a request also holds), so a forgotten request can
//                   leave no parked answer behind; nothing is called out under it;
//   the wait list's own lock.
// The connection end listener runs under m_providerLock: the locks it takes
// (the online values') come after it, and nobody holding them takes it.
// The call counter's lock is taken alone. No lock is held while a request
// goes to the frame. The access mutex is independent.
// Owner: the DTM core, one per DTM.
#include "framework/communication/CommunicationEvents.h"
#include "framework/communication/IOptimizable.h"
#include "framework/communication/PendingRequest.h"
#include "framework/communication/ResponseWaitList.h"
#include "framework/foundation/CallCounter.h"
#include "framework/foundation/DTMStateTypes.h"
#include "framework/foundation/DtmThreads.h"
#include "framework/foundation/SchemaVersion.h"
#include "platform/com/ComPtr.h"
#include "platform/system/CriticalSection.h"
#include "platform/system/Mutex.h"
#include "platform/threading/Synchronization.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CommunicationEventsTarget;
class IDTMStatus;
class IFdtInterfaceAccess;
struct IFdtCommunication;
struct IFdtCommunicationEvents;

enum class ConnectionState : std::int32_t {
    ConnectionAborted = 0,
    Connected = 1,
    NotConnected = 2,
    Connecting = 3,
    Disconnecting = 4,
};

class CCommunicationProvider : public _IFdtCommunicationEvents,
                               public _IFdtCommunicationEvents2,
                               public IOptimizable {
public:
    CCommunicationProvider();
    ~CCommunicationProvider() override;
    CCommunicationProvider(const CCommunicationProvider&) = delete;
    CCommunicationProvider& operator=(const CCommunicationProvider&) = delete;

    // Binds the status (and the frame's interfaces, taken from the status
    // object when null) and starts the communication thread once.
    void Initialize(IDTMStatus* status, IFdtInterfaceAccess* interfaceAccess);
    // Ends the connection and every pending request and forgets the status;
    // the communication thread keeps running until destruction.
    void Terminate();
    // Terminates for the frame's release of its communication: until the
    // next Initialize, a request is refused as released, never as a failed
    // exchange. Any thread.
    void Release();
    // The cause of work that finds no communication to reach the device
    // through: released after the frame's release until the next
    // Initialize, else none set up. Any thread, the frame's too: it takes
    // no lock, so that a control asking it never waits for a state change
    // that calls the frame.
    FailureCause MissingCommunicationCause();
    // Cuts the device work in hand short: the connection is aborted (a
    // connect not answered yet is given up), every wait for an answer ends
    // at once, and connects and transactions are refused (578) until the
    // next Initialize, so that the work sends nothing more. Any thread.
    void CutShort();
    // Fails, as released, once the device work was cut short (CutShort) until
    // the next Initialize: the work sends nothing more. Any thread.
    void ThrowIfCutShort(const wchar_t* location);

    // Frame notifications, forwarded by the events proxy; never throw.
    void NotifyAbort(const std::wstring& communicationReference) override;
    void NotifyConnectResponse(const std::wstring& invokeId, const std::wstring& response) override;
    void NotifyDisconnectResponse(const std::wstring& invokeId, const std::wstring& response) override;
    void NotifyTransactionResponse(const std::wstring& invokeId, const std::wstring& response) override;
    void NotifyConnectResponse2(const std::wstring& invokeId, const std::wstring& connectAnswer,
                                const std::wstring& response) override;

    virtual void HandleAbort(const std::wstring& communicationReference);
    virtual void HandleConnectResponseWithoutVersion(const std::wstring& invokeId,
                                                     const std::wstring& response);
    virtual void HandleDisconnectResponse(const std::wstring& invokeId, const std::wstring& response);
    virtual void HandleTransactionResponse(const std::wstring& invokeId, const std::wstring& response);
    virtual void HandleConnectResponse(const std::wstring& invokeId, const std::wstring& connectAnswer,
                                       const std::wstring& response);

    // Requests: success means the frame accepted; the answer is awaited with
    // WaitForResponse under the same invoke id. A request the frame refused
    // (567) or whose call failed (549) is heard after every notification the
    // frame made before it: when an end of the connection it was for came
    // first (the frame's or the DTM's abort, a disconnect, the release's cut,
    // a termination), it fails with 578 carrying that end's cause for a
    // request that never went out (the connection lost, or released). A
    // transaction the DTM's own checks refuse while no connection stands
    // carries the connection lost.
    virtual void Abort(const std::wstring& abortDocument);
    virtual void ConnectRequest(const std::wstring& invokeId, const std::wstring& protocolId,
                                const std::wstring& request);
    virtual void DisconnectRequest(const std::wstring& invokeId, const std::wstring& request);
    virtual void TransactionRequest(const std::wstring& invokeId, const std::wstring& request, bool keep);
    virtual std::wstring GetSupportedProtocols();
    virtual void SequenceBegin();
    virtual void SequenceStart();
    virtual void SequenceEnd();
    // True also when the document cannot be read.
    virtual bool HasCommunicationError(const std::wstring& document);
    // False with the reference when the document names a usable one.
    virtual bool ExtractCommunicationReference(const std::wstring& document, std::wstring& reference);
    // Kept for the slot order; nothing asks it.
    virtual bool AlwaysFalse(int) { return false; }

    void StartOptimization() override;
    void EndOptimization() override;

    // Waits for the answer to the invoke id. A wait that ends without it
    // forgets the request and drops an answer that comes later.
    WaitResult WaitForResponse(const std::wstring& invokeId, _PendingRequest& record, DWORD timeoutMs);

    // Runs whenever the connection has ended (the frame's or the DTM's
    // abort, a disconnect done, the release's cut, a termination; also a
    // connect that made none), on the thread that ended it and under the
    // provider lock, before the DTM's state shows it; while its owner lives.
    // It must not throw, nor wait for a thread that takes the provider lock.
    void SetConnectionEndListener(std::weak_ptr<const std::function<void()>> listener);

    // Counts the caller as inside until the scope ends: destruction waits for
    // it. Entered only while the provider is alive, by a caller already inside
    // whatever owns it.
    [[nodiscard]] CCallCounter::Scope EnterCall() { return CCallCounter::Scope(m_calls); }

    bool IsConnected();
    ConnectionState GetConnectionState();
    std::wstring GetCommunicationReference();
    SchemaVersion GetParentFdtVersion();
    bool ObtainOwnership(DWORD timeoutMs);
    void ReleaseOwnership();
    void ClearRequests();

    // The communication thread's id, 0 before the first Initialize.
    DWORD GetThreadId() const;

    // The connect answer used when the frame reports no FDT version.
    static std::wstring DefaultConnectAnswer();

private:
    struct ThreadShared;
    static DWORD CommunicationThreadProc(std::shared_ptr<ThreadShared> shared);

    void StartThread();
    void StopThread();
    ComPtr<IFdtCommunicationEvents> GetEventsSink();
    // The frame's communication interface for the calling thread; Fetch asks the DTM for it anew.
    ComPtr<IFdtCommunication> GetFrameCommunication() ZELMAR_REQUIRES(m_providerLock);
    ComPtr<IFdtCommunication> FetchFrameCommunication() ZELMAR_REQUIRES(m_providerLock);

    void SetOnline() ZELMAR_REQUIRES(m_providerLock);
    void SetCommunicationSet() ZELMAR_REQUIRES(m_providerLock);
    void SetGoingOnline() ZELMAR_REQUIRES(m_providerLock);
    void SetGoingOffline() ZELMAR_REQUIRES(m_providerLock);
    void SetAborted() ZELMAR_REQUIRES(m_providerLock);
    // The one place the connection state changes: an ended connection is
    // told to the end listener first.
    void ChangeState(EDTMState dtmState, ConnectionState connectionState, const std::wstring& reason)
        ZELMAR_REQUIRES(m_providerLock);
    IDTMStatus* BoundStatus();
    SchemaVersion ReadParentFdtVersion(const std::wstring& connectAnswer);

    // Kept until its answer is taken; the frame answers on `answeringThread`
    // (0: a thread the DTM cannot name).
    void AddPendingRequest(RequestKind kind, const std::wstring& invokeId, const std::wstring& request,
                           bool keep, DWORD answeringThread) ZELMAR_EXCLUDES(m_requestLock);
    std::unique_ptr<_PendingRequest> TakePendingRequest(const std::wstring& invokeId, bool copyIfKept)
        ZELMAR_REQUIRES(m_requestLock);
    // The answer to a connect or disconnect: taken and handed on under the
    // request lock each, with the state changed in between under the provider
    // lock alone.
    std::unique_ptr<_PendingRequest> TakeAnsweredRequest(const std::wstring& invokeId)
        ZELMAR_REQUIRES(m_providerLock) ZELMAR_EXCLUDES(m_requestLock);
    void CompleteAnsweredRequest(std::unique_ptr<_PendingRequest> request, const std::wstring& response)
        ZELMAR_REQUIRES(m_providerLock) ZELMAR_EXCLUDES(m_requestLock);
    // Removes the request and drops its parked answer or abort at once, then
    // rolls the state back that the request had moved. Returns why nothing
    // went out, should the frame not have taken it, as the end of its
    // connection decided (also a termination that dropped it); None while
    // its connection stands.
    FailureCause ForgetRequest(const std::wstring& invokeId) ZELMAR_REQUIRES(m_providerLock)
        ZELMAR_EXCLUDES(m_requestLock);
    void FailIfCutShort(const wchar_t* location) ZELMAR_REQUIRES(m_providerLock);
    // Fails for a request that never went out, with the cause that kept it.
    [[noreturn]] static void FailNotSent(const wchar_t* location, WORD code, FailureCause cause);
    // Returns once the notifications the frame made before this call are
    // handled; at once on the communication thread, which handled them.
    void HearWhatWasToldBefore();
    // Why a pending request of a kind ends when its wait is cut, as the cut
    // decides it: for a request the frame took, and for one it then says it
    // did not take.
    struct EndCauses {
        FailureCause taken;
        FailureCause notTaken;
    };
    using AbortCauseOf = EndCauses (*)(RequestKind kind);
    // The frame's or the DTM's abort of the connection.
    static EndCauses ConnectionAbort(RequestKind kind);
    // The release's cut of the device work in hand.
    static EndCauses ReleaseCut(RequestKind kind);
    void AbortPendingRequests(AbortCauseOf causeOf) ZELMAR_EXCLUDES(m_requestLock);
    // The connection ended without taking the pending requests (a disconnect):
    // a refusal heard for one of them later found no connection.
    void MarkPendingRequestsEnded() ZELMAR_EXCLUDES(m_requestLock);
    void ClearPendingRequests() ZELMAR_EXCLUDES(m_requestLock);
    bool IsKeptRequest(const std::wstring& invokeId);
    void AbortConnection(AbortCauseOf causeOf);

    // What a request needs of the communication reference before it goes out.
    enum class ReferenceNeed { Any, None, Present };
    // The checks every request makes first, in order: initialised, the DTM's
    // condition for the call, the reference, a frame to send to. Returns the
    // frame's communication interface; the caller holds m_providerLock.
    ComPtr<IFdtCommunication> CheckRequest(const wchar_t* location, EDTMCondition condition,
                                           ReferenceNeed reference) ZELMAR_REQUIRES(m_providerLock);
    // A request's stay in the provider: the call counted, the provider lock
    // held across CheckRequest until Unlock, and the frame it returned.
    class RequestScope;

    // Runs the frame call and, when it failed or was refused, forgets the
    // request and runs the rollback (under m_providerLock), then raises 567 or 549.
    template <class Call, class Rollback>
    void SendToFrame(const wchar_t* location, const std::wstring& invokeId, Call call, Rollback rollback);

    // Whether the provider has the frame's communication to send through,
    // and without one, why: none was given, or the frame released it.
    enum class Binding { None, Bound, Released };
    // Ends the provider's work and leaves it unbound as `after` says.
    void End(Binding after);
    bool IsBound() const ZELMAR_REQUIRES(m_providerLock) { return m_binding == Binding::Bound; }
    // Fails a request the provider has no communication for: as released
    // after the frame's release, else as not initialised.
    [[noreturn]] void FailUnbound(const wchar_t* location) ZELMAR_REQUIRES(m_providerLock);

    CriticalSection m_providerLock;
    // Written under m_providerLock; read without it by MissingCommunicationCause.
    std::atomic<Binding> m_binding = Binding::None;
    bool m_cutShort ZELMAR_GUARDED_BY(m_providerLock) = false;
    HANDLE m_threadHandle = nullptr;
    DWORD m_threadId = 0;
    HANDLE m_accessMutex = nullptr;
    Mutex m_requestLock;
    // A request with the frame, and its answer, listed as awaited for the
    // DTM's end for as long as the request is kept here; the listing takes
    // the list's own lock, which nests in none and under which nothing waits.
    struct Pending {
        std::unique_ptr<_PendingRequest> request;
        std::unique_ptr<CDtmThreads::AnswerAwaited> awaited;
    };
    std::map<std::wstring, Pending> m_pendingRequests ZELMAR_GUARDED_BY(m_requestLock);
    ConnectionState m_connectionState ZELMAR_GUARDED_BY(m_providerLock) = ConnectionState::NotConnected;
    // The frame's interface kept for the thread that attached the communication.
    ComPtr<IFdtCommunication> m_cachedFrameCommunication ZELMAR_GUARDED_BY(m_providerLock);
    DWORD m_optimisationThreadId ZELMAR_GUARDED_BY(m_providerLock) = 0;
    // Not owned: the DTM's status and frame interfaces.
    IDTMStatus* m_status ZELMAR_GUARDED_BY(m_providerLock) = nullptr;
    IFdtInterfaceAccess* m_interfaceAccess ZELMAR_GUARDED_BY(m_providerLock) = nullptr;
    std::wstring m_communicationReference ZELMAR_GUARDED_BY(m_providerLock);
    std::weak_ptr<const std::function<void()>> m_connectionEndListener ZELMAR_GUARDED_BY(m_providerLock);
    SchemaVersion m_parentFdtVersion ZELMAR_GUARDED_BY(m_providerLock);
    CResponseWaitList m_waitList;
    // What the communication thread shares with the provider: the events
    // target, the sink's cookie and the ready event.
    std::shared_ptr<ThreadShared> m_threadShared;
    // The callers inside a request or wait, for the length of it.
    CCallCounter m_calls;
};
