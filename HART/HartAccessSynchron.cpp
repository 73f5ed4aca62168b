#include "HART/HartAccessSynchron.h"

#include "HART/SlaveAddressInfo.h"
#include "framework/communication/CommunicationProvider.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/IdGenerator.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/fdt/FdtProtocols.h"
#include "platform/system/SafeFormat.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <optional>

CHartAccessSynchron::~CHartAccessSynchron() {
    m_calls.WaitUntilNone();
}

CCommunicationProvider& CHartAccessSynchron::Provider(const wchar_t* function) const {
    if (!m_provider)
        throw CBaseException(ZELMAR_LOCATION(function), ErrorCode::kClassNotInitialized, {});
    return *m_provider;
}

void CHartAccessSynchron::SetCommunicationProvider(CCommunicationProvider* provider) {
    m_provider = provider;
    if (provider)
        provider->SetConnectionEndListener(m_connectionEnded);
}

void CHartAccessSynchron::SetConnectParameters(const std::wstring& tag, std::uint8_t shortAddress,
                                               const std::wstring& systemTag) {
    m_tag = tag;
    m_shortAddress = shortAddress;
    m_systemTag = systemTag;
    m_schemaVersion.Reset();
}

std::wstring CHartAccessSynchron::AwaitResponse(const wchar_t* function, const std::wstring& invokeId,
                                                DWORD timeoutMs) {
    _PendingRequest record;
    const WaitResult result = Provider(function).WaitForResponse(invokeId, record, timeoutMs);
    if (result == WaitResult::WaitResponse && !record.IsAborted())
        return record.GetResponse();
    CBaseException failure(ZELMAR_LOCATION(function), ErrorCode::kNoResponse,
                           SafeFormat(L"%d", static_cast<int>(result)));
    // The connection ended, or the release cut the wait, while the request
    // was on its way: no silence of the device. The cut decided which.
    if (record.IsAborted())
        failure.SetCause(record.AbortCause());
    throw failure;
}

void CHartAccessSynchron::Connect(const std::wstring& tag, std::uint8_t shortAddress,
                                  const std::wstring& systemTag, const SchemaVersion& schemaVersion) {
    const CCallCounter::Scope call(m_calls);
    constexpr const wchar_t* kFunction = L"CHartAccessSynchron::Connect";
    try {
        // Stored first: a later Reconnect sends them even when this connect fails at once.
        m_tag = tag;
        m_shortAddress = shortAddress;
        m_systemTag = systemTag;
        m_schemaVersion = schemaVersion;
        // Numbered before it is asked for, so that whatever this connect
        // leaves open never passes for an earlier connection.
        ++m_connection;
        // The connection would carry a larger number cut to another device's address.
        if (shortAddress > CSlaveAddressInfo::kMaxPollingAddress)
            throw CBaseException(ZELMAR_LOCATION(kFunction), ErrorCode::kInvalidArgument,
                                 L"shortAddress=" + std::to_wstring(shortAddress) + L"; " +
                                     CSlaveAddressInfo::PollingAddressRule());
        CCommunicationProvider& provider = Provider(kFunction);
        const CCallCounter::Scope providerCall = provider.EnterCall();
        // Requests of other callers (a disconnect running beside) stay: each
        // caller forgets its own request when its wait ends without an answer.
        const SchemaVersion installed = GetInstalledSchemaVersion();
        if (installed.Compare(m_schemaVersion) < 0)
            m_schemaVersion = installed;
        m_builder.SetSchemaVersion(m_schemaVersion);
        const std::wstring request = m_builder.BuildConnectRequest(tag, shortAddress, systemTag);
        const std::wstring invokeId = CIdGenerator::GetGuidString();
        try {
            provider.ConnectRequest(invokeId, kFdtHartProtocolId, request);
        } catch (const CBaseException& failure) {
            // What the DTM refused itself stays as it was.
            if (failure.GetCode() != ErrorCode::kRequestDenied &&
                failure.GetCode() != ErrorCode::kComException)
                throw;
            // The frame's refusal (583, for its reason), as the connection not made.
            try {
                ThrowNotTaken(kFunction);
            } catch (...) {
                ThrowNotConnected(kFunction);
            }
        }
        // However the frame ends the connect, no connection was made and
        // nothing of the work went out: never a device's lost answer.
        try {
            ValidateResponseXML(AwaitResponse(kFunction, invokeId, m_connectTimeout));
            if (provider.GetCommunicationReference().empty() ||
                provider.GetConnectionState() != ConnectionState::Connected)
                throw CBaseException(ZELMAR_LOCATION(kFunction), ErrorCode::kNoConnection, {});
        } catch (...) {
            ThrowNotConnected(kFunction);
        }
        const SchemaVersion parent = provider.GetParentFdtVersion();
        if (parent.Compare(m_schemaVersion) < 0) {
            m_schemaVersion = parent;
            m_builder.SetSchemaVersion(m_schemaVersion);
        }
    }
    ZELMAR_CATCH_AND_RETHROW(kFunction)
}

void CHartAccessSynchron::Reconnect() {
    Connect(m_tag, m_shortAddress, m_systemTag, m_schemaVersion);
}

SchemaVersion CHartAccessSynchron::GetInstalledSchemaVersion() {
    // The installed schema declares its version as a default attribute, which
    // only a validating load against the frame's schemas fills in.
    SchemaVersion version;
    try {
        const XmlDocument probe = GetXMLLoader().LoadFromString(
            m_builder.BuildConnectRequest(L"tag", 1, L"systag"), true, GetNullNamespaceManager());
        if (const XmlNode root = probe.SelectSingleNode(L"//FDT"))
            if (const auto text = root.GetAttribute(L"schemaVersion"))
                version.Parse(*text);
    } catch (...) {
        version.Reset();
    }
    return version;
}

void CHartAccessSynchron::Disconnect() {
    const CCallCounter::Scope call(m_calls);
    constexpr const wchar_t* kFunction = L"CHartAccessSynchron::Disconnect";
    try {
        CCommunicationProvider& provider = Provider(kFunction);
        const CCallCounter::Scope providerCall = provider.EnterCall();
        const std::wstring request = m_builder.BuildDisconnectRequest(provider.GetCommunicationReference());
        const std::wstring invokeId = CIdGenerator::GetGuidString();
        provider.DisconnectRequest(invokeId, request);
        ValidateResponseXML(AwaitResponse(kFunction, invokeId, m_disconnectTimeout));
    }
    ZELMAR_CATCH_AND_RETHROW(kFunction)
}

std::vector<std::uint8_t> CHartAccessSynchron::DataExchange(std::uint8_t commandNumber,
                                                            HARTResponseStatus& status,
                                                            const std::wstring& requestData,
                                                            const std::function<void()>& taken) {
    return Exchange(commandNumber, status, requestData, false, taken);
}

std::vector<std::uint8_t> CHartAccessSynchron::IdentityExchange(HARTResponseStatus& status) {
    return Exchange(kIdentityCommand, status, L"", true, {});
}

std::vector<std::uint8_t> CHartAccessSynchron::Exchange(std::uint8_t commandNumber,
                                                        HARTResponseStatus& status,
                                                        const std::wstring& requestData, bool identityCheck,
                                                        const std::function<void()>& taken) {
    const CCallCounter::Scope call(m_calls);
    constexpr const wchar_t* kFunction = L"CHartAccessSynchron::DataExchange";
    try {
        CCommunicationProvider& provider = Provider(kFunction);
        const CCallCounter::Scope providerCall = provider.EnterCall();
        if (!identityCheck)
            RequireConfirmedDevice(kFunction);
        const std::wstring request = m_builder.BuildDataExchangeRequest(
            commandNumber, provider.GetCommunicationReference(), requestData);
        const std::wstring invokeId = CIdGenerator::GetGuidString();
        const std::uint32_t connection = CurrentConnection();
        try {
            try {
                provider.TransactionRequest(invokeId, request, false);
            } catch (...) {
                ThrowNotTaken(kFunction);
            }
        } catch (const CBaseException& failure) {
            NothingWentOut(connection, failure);
            throw;
        }
        // The frame took the request: from here it went out as far as the
        // DTM can know, whatever the frame answers.
        if (taken)
            taken();
        try {
            const CHartXMLExtractor answer =
                ValidateResponseXML(AwaitResponse(kFunction, invokeId, m_transactionTimeout));
            status = answer.GetResponseStatus();
            return answer.GetResponseData();
        } catch (...) {
            CBaseException failure = ConvertCurrentException(ZELMAR_LOCATION(kFunction));
            // A response nobody can read: whether the device carried the
            // request out is not known. What the frame's error named, or
            // the end of the wait, was decided where it was met.
            if (CauseOf(failure) == FailureCause::Failed)
                failure.SetCause(FailureCause::AnswerLost);
            if (TraitsOf(CauseOf(failure)).connectionLost)
                EndLostConnection(connection);
            throw failure;
        }
    }
    ZELMAR_CATCH_AND_RETHROW(kFunction)
}

void CHartAccessSynchron::RequireConfirmedDevice(const wchar_t* function) {
    // Once the release cut the work short, nothing more goes out for it.
    Provider(function).ThrowIfCutShort(function);
    if (IsIdentityConfirmed())
        return;
    // The refusal names its cause: no connection, or one whose device was not checked.
    if (CurrentConnection() == 0)
        throw CBaseException(ZELMAR_LOCATION(function), ErrorCode::kNoConnection,
                             L"No connection to the device is open.");
    throw CBaseException(ZELMAR_LOCATION(function), ErrorCode::kDeviceNotChecked,
                         L"The device was not checked on this connection.");
}

void CHartAccessSynchron::EndLostConnection(std::uint32_t connection) {
    ChangeConfirmation(connection, 0);
    // Told lost, it is lost: the state shown follows, and the next request
    // connects anew and checks the device first.
    if (connection != 0 && connection == CurrentConnection())
        Abort();
}

void CHartAccessSynchron::ConnectionEnded() {
    // Told before a later connection can open: whatever is confirmed now was
    // confirmed on the connection that ended.
    ChangeConfirmation(std::nullopt, 0);
}

void CHartAccessSynchron::NothingWentOut(std::uint32_t connection, const CBaseException& failure) {
    // The frame's refusal on the connection it holds leaves the device there
    // as checked: only a new connection can reach another one.
    if (CauseOf(failure) == FailureCause::FrameRefused)
        return;
    ChangeConfirmation(connection, 0);
}

void CHartAccessSynchron::RevokeIdentity() {
    ChangeConfirmation(std::nullopt, 0);
}

void CHartAccessSynchron::SetConfirmationListener(std::weak_ptr<const std::function<void()>> listener) {
    const std::lock_guard guard(m_listenerLock);
    m_confirmationListener = std::move(listener);
}

void CHartAccessSynchron::ChangeConfirmation(std::optional<std::uint32_t> from, std::uint32_t to) {
    std::uint32_t before = from.value_or(0);
    bool swapped = true;
    if (from)
        swapped = m_confirmedConnection.compare_exchange_strong(before, to);
    else
        before = m_confirmedConnection.exchange(to);
    // Nothing changed: another connection is confirmed by now, or this one was already.
    if (!swapped || before == to)
        return;
    std::shared_ptr<const std::function<void()>> listener;
    {
        const std::lock_guard guard(m_listenerLock);
        listener = m_confirmationListener.lock();
    }
    if (listener && *listener)
        (*listener)();
}

std::wstring CHartAccessSynchron::FrameReasonOf(const CBaseException& failure) {
    const std::wstring details = failure.GetDetails();
    switch (failure.GetCode()) {
    case ErrorCode::kComException:
        return SafeFormat(L"0x%08X", static_cast<unsigned>(std::wcstol(details.c_str(), nullptr, 10)));
    case ErrorCode::kRequestDenied:
        return GetLanguageText(L"FRAME_DECLINED_REQUEST");
    case ErrorCode::kFdtCommunicationError:
        return failure.GetCauseReason();
    case ErrorCode::kNoResponse:
        return GetLanguageText(L"FRAME_DID_NOT_ANSWER");
    case ErrorCode::kNoConnection:
        return GetLanguageText(L"FRAME_GAVE_NO_CONNECTION");
    case ErrorCode::kFrameCallFailed:
        return details;
    default:
        return details.empty() ? failure.GetText() : details;
    }
}

[[noreturn]] void CHartAccessSynchron::ThrowNotTaken(const wchar_t* function) {
    const CBaseException failure = ConvertCurrentException(ZELMAR_LOCATION(function));
    // A cause decided where the request was stopped (an end of its
    // connection, the release's cut) stays.
    if (failure.GetCause() != FailureCause::None)
        throw failure;
    // The frame's call failed or was refused: nothing went out, for the
    // frame's reason (its result, where it gave one).
    throw CBaseException(ZELMAR_LOCATION(function), ErrorCode::kFrameCallFailed, FrameReasonOf(failure));
}

[[noreturn]] void CHartAccessSynchron::ThrowNotConnected(const wchar_t* function) {
    CBaseException failure = ConvertCurrentException(ZELMAR_LOCATION(function));
    const FailureCause cause = failure.GetCause();
    if (cause == FailureCause::Released || cause == FailureCause::ReleasedOnItsWay) {
        // The release cut the connect: nothing of the work went out for it.
        failure.SetCause(FailureCause::Released);
        throw failure;
    }
    failure.SetCause(FailureCause::NotConnected, FrameReasonOf(failure));
    throw failure;
}

namespace {

// What became of a request the frame took and then answered with a
// CommunicationError, by the error it names: it went out as far as the DTM
// can know. Any other error is the frame's own failure of it.
// clang-format off
constexpr struct {
    const wchar_t* error;
    FailureCause cause;
} kFrameErrors[] = {
    {L"timeout",                       FailureCause::NoAnswer},          // the frame's wait ran out first
    {L"sequenceTimeExpired",           FailureCause::NoAnswer},
    {L"abort",                         FailureCause::ConnectionAborted},
    {L"noConnection",                  FailureCause::ConnectionAborted}, // it lost the connection it took it on
    {L"invalidCommunicationReference", FailureCause::ConnectionAborted},
};
// clang-format on

} // namespace

CHartXMLExtractor CHartAccessSynchron::ValidateResponseXML(const std::wstring& response) const {
    constexpr const wchar_t* kFunction = L"CHartAccessSynchron::ValidateResponseXML";
    try {
        CHartXMLExtractor answer;
        answer.LoadXML(response);
        if (!answer.IsCommunicationError())
            return answer;
        const std::wstring error = answer.CommunicationErrorName();
        const auto named =
            std::ranges::find_if(kFrameErrors, [&](const auto& row) { return error == row.error; });
        CBaseException failure(ZELMAR_LOCATION(kFunction), ErrorCode::kFdtCommunicationError, response);
        // An error without a name is told by the code's own text.
        failure.SetCause(named != std::end(kFrameErrors) ? named->cause : FailureCause::FrameFailed,
                         error.empty() ? failure.GetText() : error);
        throw failure;
    }
    ZELMAR_CATCH_AND_RETHROW(kFunction)
}

void CHartAccessSynchron::ThrowIfRequestDamaged(const HARTResponseStatus& status, std::uint8_t commandNumber,
                                                const wchar_t* function) {
    if (status.kind != HARTResponseStatus::kCommunicationStatus)
        return;
    CBaseException damaged(ZELMAR_LOCATION(function), ErrorCode::kFdtCommunicationError,
                           SafeFormat(L"HART Command %d failed: communication error (flags %u)",
                                      static_cast<int>(commandNumber), static_cast<unsigned>(status.value)));
    damaged.SetCause(FailureCause::RequestDamaged);
    throw damaged;
}

void CHartAccessSynchron::SetResponseTimeouts(DWORD transactionMs, DWORD connectMs, DWORD disconnectMs) {
    // Every wait stays finite: a lost answer must never hold the device lock for ever.
    const auto finite = [](DWORD milliseconds) {
        return milliseconds == 0 || milliseconds == kWaitForever ? kDefaultResponseTimeoutMs : milliseconds;
    };
    m_transactionTimeout = finite(transactionMs);
    m_connectTimeout = finite(connectMs);
    m_disconnectTimeout = finite(disconnectMs);
}

void CHartAccessSynchron::Abort() {
    try {
        CCommunicationProvider& provider = Provider(L"CHartAccessSynchron::Abort");
        provider.Abort(m_builder.BuildAbortRequest(provider.GetCommunicationReference()));
    }
    ZELMAR_CATCH_AND_LOG(L"CHartAccessSynchron::Abort", {})
}

bool CHartAccessSynchron::IsConnected() {
    return Provider(L"CHartAccessSynchron::IsConnected").IsConnected();
}

std::uint32_t CHartAccessSynchron::CurrentConnection() {
    try {
        return m_provider && m_provider->IsConnected() ? m_connection.load() : 0;
    } catch (...) {
        return 0;
    }
}

bool CHartAccessSynchron::ConfirmIdentity(std::uint32_t checkedConnection) {
    if (checkedConnection == 0 || checkedConnection != CurrentConnection())
        return false;
    ChangeConfirmation(std::nullopt, checkedConnection);
    // A connection that ended just now takes the confirmation with it: its
    // number never comes back.
    return IsIdentityConfirmed();
}

bool CHartAccessSynchron::IsIdentityConfirmed() {
    const std::uint32_t confirmed = m_confirmedConnection;
    return confirmed != 0 && confirmed == CurrentConnection();
}

bool CHartAccessSynchron::ObtainOwnership(DWORD timeoutMs) {
    return Provider(L"CHartAccessSynchron::ObtainOwnership").ObtainOwnership(timeoutMs);
}

void CHartAccessSynchron::ReleaseOwnership() {
    Provider(L"CHartAccessSynchron::ReleaseOwnership").ReleaseOwnership();
}
