#pragma once
// CHartAccessSynchron: the DTM's synchronous HART device access. Every HART
// command goes through one DataExchange, which sends a data-exchange document
// through the communication provider and returns when the frame's answer is
// there. It keeps the connect parameters, connects and reconnects, turns a
// CommunicationError answer, a missing answer or a lost connection into
// errors with their causes, and hands its callers the provider's
// device-access mutex.
// Every wait for an answer is bounded by a time-out (a setting; the default is
// far above the slowest HART transaction with its retries). An exchange is one
// call of the provider from its request to the end of its wait, so a provider
// being destroyed meanwhile wakes it (568) and is never reached once gone.
// A connect that fails, however the frame fails it, sent nothing of the work
// and opened nothing: it is the connection not made.
// A request the frame took and then failed (its error answer, no answer in
// time, the connection ending under it) went out as far as the DTM can know:
// its outcome is unknown. When the device stopped answering or the connection
// ended under the request, the connection is lost: the access ends it, so
// that the state shown, the words told and the next request agree (the next
// one connects anew and is checked).
// Every connect opens a connection with a number of its own. Nothing but the
// identity check's command 0 goes out on a connection whose device identity
// was not confirmed: a connection that ends takes its confirmation with it,
// so that whatever answers on a later one is asked nothing before it is
// checked again; so does a request the frame does not take for the end of
// its connection, which a frame may tell only after it refused the request.
// The frame's refusal of a request on the connection it holds keeps the
// confirmation: only a new connection can reach another device.
// The confirmation lasts only while its connection is open: however that
// ends (a request lost on it, the frame's abort during or between exchanges,
// the DTM's abort or disconnect, the release), the confirmation goes at that
// moment, in ChangeConfirmation, which every road passes; the provider tells
// every end before the DTM's state shows it. Every change of the confirmed
// connection is told to a listener (the ledger of the online values), on
// the thread that made it.
// Thread: the DTM's worker threads, never the provider's communication
// thread, which only tells the end of a connection (under the provider's
// lock, as every end is told).
// Callers hold the device-access mutex across a reconnect and their
// exchanges, which guards the connect parameters and the builder's version;
// m_listenerLock guards the listener alone. Each exchange reads its answer
// with an extractor of its own, so a disconnect or abort, which do not take
// the mutex, may run at the same time.
// Owner: the DTM core; the provider is not owned.
#include "HART/HARTResponseStatus.h"
#include "HART/HartXMLBuilder.h"
#include "HART/HartXMLExtractor.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/CallCounter.h"
#include "framework/foundation/SchemaVersion.h"
#include "framework/foundation/SourceLocation.h"
#include "platform/system/Types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CCommunicationProvider;

// How long a connect, disconnect or data exchange waits for the frame's answer
// unless set otherwise: a minute, far above a HART transaction with all its
// retries, so that only a lost answer ends a wait this way.
inline constexpr DWORD kDefaultResponseTimeoutMs = 60000;

class CHartAccessSynchron {
public:
    static constexpr std::uint8_t kIdentityCommand = 0;

    CHartAccessSynchron() = default;
    // Waits for callers still inside an exchange: a provider going away wakes
    // them while this object may be next to go.
    virtual ~CHartAccessSynchron();
    CHartAccessSynchron(const CHartAccessSynchron&) = delete;
    CHartAccessSynchron& operator=(const CHartAccessSynchron&) = delete;

    // Also listens to the provider for the end of its connection.
    void SetCommunicationProvider(CCommunicationProvider* provider);
    void SetConnectParameters(const std::wstring& tag, std::uint8_t shortAddress,
                              const std::wstring& systemTag);

    // Returns when connected, else throws: a failure of the frame (its
    // refusal, its failed call, its error answer, no answer, an answer without
    // a connection) as the connection not made, with the frame's reason; a
    // release's cut as released; the DTM's own refusals as they are.
    void Connect(const std::wstring& tag, std::uint8_t shortAddress, const std::wstring& systemTag,
                 const SchemaVersion& schemaVersion);
    void Reconnect();
    void Disconnect();
    // Never throws.
    void Abort();
    // Returns the reply bytes and fills the status. Sends nothing unless the
    // identity is confirmed on the connection open now: fails with 578 while
    // none is open, with 584 while the open one's device was not checked. A
    // request the frame does not take fails as the frame's refusal (583,
    // nothing went out; the confirmation stays), or for the end of the
    // connection that the frame told first, even while that news was still
    // on its way (the connection lost, or released). One it took fails with
    // its outcome unknown: the cause its error answer names, no answer, the
    // connection ended, or an answer nobody can read (a lost answer); a
    // failure that lost the connection ends it. `taken` runs once the frame
    // took the request, before its answer is awaited; it must not throw.
    std::vector<std::uint8_t> DataExchange(std::uint8_t commandNumber, HARTResponseStatus& status,
                                           const std::wstring& requestData,
                                           const std::function<void()>& taken = {});
    // Command 0 with no request data, whatever the identity: the identity
    // check's own exchange, for the identification service only.
    std::vector<std::uint8_t> IdentityExchange(HARTResponseStatus& status);
    // Records the device identity as confirmed on the connection checked,
    // when that is nonzero and still the one open now; returns whether it did.
    bool ConfirmIdentity(std::uint32_t checkedConnection);
    // Forgets the confirmation: a mismatch, a check that failed, a reset,
    // the connection the DTM closes.
    void RevokeIdentity();
    // Runs on the thread that changed the confirmed connection, after every
    // change (a new one confirmed, one revoked or lost), while its owner
    // lives; it must not throw. What was told on the connection confirmed
    // before is no answer of the one confirmed now.
    void SetConfirmationListener(std::weak_ptr<const std::function<void()>> listener);
    // Returns when the device is confirmed on the connection open now; else
    // fails as the gate refuses an exchange: released (the release cut the
    // work short), 578 while no connection is open, 584 while its device
    // was not checked.
    void RequireConfirmedDevice(const wchar_t* function);
    // Whether the identity is confirmed on the connection open now. Never throws.
    bool IsIdentityConfirmed();
    // The connection whose device identity was confirmed, until it ends; 0
    // for none. Takes no lock.
    std::uint32_t ConfirmedConnection() const { return m_confirmedConnection; }
    bool IsConnected();
    // The number of the connection open now, new with every connect; 0 while
    // none is open. Never throws.
    std::uint32_t CurrentConnection();
    bool ObtainOwnership(DWORD timeoutMs);
    void ReleaseOwnership();
    // Fails for a CommunicationError answer with 563, the whole answer as
    // details and the cause the error it names tells of a request the frame
    // took (a time-out as no answer; an abort, or a connection the frame no
    // longer holds, as the connection ended; any other as the frame's
    // failure), the error's name as the cause's reason; and 526 for one that
    // does not parse; else returns the answer loaded for reading.
    CHartXMLExtractor ValidateResponseXML(const std::wstring& response) const;
    // The one rule for a reply that carries a communication status (the
    // parity, framing or overrun flags the device found in the request) in
    // place of the command's response: the device answered that the request
    // reached it damaged, and whether it acted on it is not known (563,
    // FailureCause::RequestDamaged). The same for every command on every
    // road: a read, a write, a raw command, a transfer, a method's send and
    // the identity check's command 0.
    static void ThrowIfRequestDamaged(const HARTResponseStatus& status, std::uint8_t commandNumber,
                                      const wchar_t* function);

    // The waits for answers; zero or the infinite value restore the default.
    void SetResponseTimeouts(DWORD transactionMs, DWORD connectMs, DWORD disconnectMs);

    const SchemaVersion& GetSchemaVersion() const { return m_schemaVersion; }

private:
    std::vector<std::uint8_t> Exchange(std::uint8_t commandNumber, HARTResponseStatus& status,
                                       const std::wstring& requestData, bool identityCheck,
                                       const std::function<void()>& taken);
    CCommunicationProvider& Provider(const wchar_t* function) const;
    // Inside a handler of the frame's failed or refused request call:
    // throws the failure as it came where it carries its cause (the
    // connection it was for ended first, or the release cut it), else 583
    // naming the frame's result or refusal (nothing went out).
    [[noreturn]] static void ThrowNotTaken(const wchar_t* function);
    // Inside a handler of a connect's failure after the DTM asked the frame:
    // the release's cut stays released; any other is the connection not
    // made, for the frame's reason.
    [[noreturn]] static void ThrowNotConnected(const wchar_t* function);
    // The frame's reason for a request it failed: its refusal, its call's
    // result, the error it answered, no answer, no connection in its answer.
    static std::wstring FrameReasonOf(const CBaseException& failure);
    // A request on `connection` went out and the device stopped answering,
    // or the connection ended under it: the connection is ended, when it is
    // still the one open, and its confirmation goes.
    void EndLostConnection(std::uint32_t connection);
    // The confirmed connection becomes `to` where it is `from` (any, when
    // none): the listener hears of a change.
    void ChangeConfirmation(std::optional<std::uint32_t> from, std::uint32_t to);
    // The provider's connection ended, whichever it was: no connection is
    // open, so none stays confirmed.
    void ConnectionEnded();
    // A request on `connection` failed before it went out: unless the frame
    // refused it on the connection it holds, the connection may have ended
    // unheard, and its confirmation goes (unless another one is confirmed by now).
    void NothingWentOut(std::uint32_t connection, const CBaseException& failure);
    SchemaVersion GetInstalledSchemaVersion();
    // Waits for the answer to the request; 568 when none came.
    std::wstring AwaitResponse(const wchar_t* function, const std::wstring& invokeId, DWORD timeoutMs);

    CCommunicationProvider* m_provider = nullptr; // not owned
    std::wstring m_tag;
    std::uint8_t m_shortAddress = 0;
    std::wstring m_systemTag;
    SchemaVersion m_schemaVersion;
    std::atomic<DWORD> m_transactionTimeout{kDefaultResponseTimeoutMs};
    std::atomic<DWORD> m_connectTimeout{kDefaultResponseTimeoutMs};
    std::atomic<DWORD> m_disconnectTimeout{kDefaultResponseTimeoutMs};
    CHartXMLBuilder m_builder;
    CCallCounter m_calls;
    // The number the last connect gave its connection; the frame's thread reads it.
    std::atomic<std::uint32_t> m_connection{0};
    // The connection whose device identity was confirmed; 0 for none.
    std::atomic<std::uint32_t> m_confirmedConnection{0};
    // Guards the listener only; never held while it runs.
    std::mutex m_listenerLock;
    std::weak_ptr<const std::function<void()>> m_confirmationListener;
    // What the provider runs when its connection ends; the provider holds it weakly.
    const std::shared_ptr<const std::function<void()>> m_connectionEnded =
        std::make_shared<const std::function<void()>>([this] { ConnectionEnded(); });
};

// Holds the device-access mutex for a scope: either obtains it itself (with
// a time-out) or adopts one the caller obtained, and releases it exactly
// once, early through Release or at the end of the scope.
class CAutoHARTAccessRelease {
public:
    // Adopts ownership the caller already holds.
    explicit CAutoHARTAccessRelease(CHartAccessSynchron& access) : m_access(access), m_held(true) {}
    // Obtains the ownership; throws CBaseException when it is not obtained in time.
    CAutoHARTAccessRelease(CHartAccessSynchron& access, DWORD timeoutMs) : m_access(access) {
        if (!m_access.ObtainOwnership(timeoutMs))
            throw CBaseException(ZELMAR_HERE(), L"Timeout on Device Access object occured.", L"");
        m_held = true;
    }
    virtual ~CAutoHARTAccessRelease() {
        try {
            Release();
        } catch (...) {
        }
    }
    CAutoHARTAccessRelease(const CAutoHARTAccessRelease&) = delete;
    CAutoHARTAccessRelease& operator=(const CAutoHARTAccessRelease&) = delete;

    // Releases the ownership now when it is still held.
    void Release() {
        if (!m_held)
            return;
        m_held = false;
        m_access.ReleaseOwnership();
    }
    bool IsHeld() const { return m_held; }

private:
    CHartAccessSynchron& m_access;
    bool m_held = false;
};
