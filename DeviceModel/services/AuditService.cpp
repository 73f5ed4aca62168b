/*
 * Passes audit documents to the frame inside a transaction, or holds them in a queue until a
 * commit sends them in order. The enabled flag gates the calls to the frame, and the started flag,
 * which changes only when the frame accepts a switch, must be true before an event goes out. The
 * working order is therefore enable, start, log or commit, stop. The inner send methods throw, and
 * their public callers turn the exception into a log record.
 */
#include "DeviceModel/services/AuditService.h"

#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/IDTMNotification.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/SourceLocation.h"

namespace {
constexpr const wchar_t* kDisabledMessage = L"Fail to log audit trail event: service not started yet.";
constexpr const wchar_t* kCommitDisabledMessage =
    L"Fail to commit cached audit trail event: service not started yet. They are discarded.";
constexpr const wchar_t* kCommitFailedMessage =
    L"Fail to commit cached audit trail event. The events not sent are kept.";
} // namespace

CAuditService::CAuditService(ICommonServices* commonServices, IDTMNotification* notification)
    : m_commonServices(commonServices), m_notification(notification) {}

bool CAuditService::StartTransaction() {
    return SwitchTransaction(true, L"Fail to start audit transaction.");
}

bool CAuditService::StopTransaction() {
    return SwitchTransaction(false, L"Fail to stop audit transaction.");
}

bool CAuditService::SwitchTransaction(bool start, const wchar_t* failureMessage) {
    if (!m_enabled)
        return false;
    try {
        if (m_notification == nullptr || !m_notification->SignalAuditTrailTransaction(start))
            return false;
    } catch (...) {
        LogCurrentFailure(failureMessage);
        return false;
    }
    // Reached only once the frame has accepted the switch. After a refusal or an exception the
    // flag keeps its former value, so a refused stop leaves the transaction open for further
    // events.
    m_started = start;
    return true;
}

void CAuditService::LogEvent(const std::wstring& document, bool cache) {
    // Caching comes before the enabled check, so events can be collected while the service is
    // disabled and wait for a later commit.
    if (cache) {
        std::lock_guard lock(m_cacheLock);
        m_cachedEvents.push_back(document);
        return;
    }
    if (!m_enabled) {
        // The document is passed as the detail of the record, so the log still shows which event
        // was not sent.
        LogError(kDisabledMessage, document);
        return;
    }
    SendEvent(document, L"Fail to log audit event.");
}

void CAuditService::LogStandardEvent(const std::wstring& document) {
    if (!m_enabled) {
        LogError(kDisabledMessage, document);
        return;
    }
    SendEvent(document, L"Fail to log standard audit event.");
}

void CAuditService::SendEvent(const std::wstring& document, const wchar_t* failureMessage) {
    try {
        EnsureAuditTransactionStarted();
        Send(document);
    } catch (...) {
        LogCurrentFailure(failureMessage);
    }
}

void CAuditService::CommitCachedEvents() {
    if (!m_enabled) {
        LogError(kCommitDisabledMessage, L"");
        // Unlike after a failed send, the events are dropped here, and a later Enable does not
        // bring them back.
        FlushCachedEvents(false);
        return;
    }
    try {
        FlushCachedEvents(true);
    } catch (...) {
        LogCurrentFailure(kCommitFailedMessage);
    }
}

void CAuditService::DiscardCachedEvents() {
    FlushCachedEvents(false);
}

std::size_t CAuditService::GetCachedEventCount() const {
    std::lock_guard lock(m_cacheLock);
    return m_cachedEvents.size();
}

void CAuditService::EnsureAuditTransactionStarted() const {
    // The test covers the null interface as well, which lets Send use m_notification without a
    // check of its own.
    if (!m_started || m_notification == nullptr)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCAuditService_EnsureAuditTransactionStarted),
                             ErrorCode::kNotSpecified, GetLanguageText(L"AUDIT_TRAIL_NOT_STARTED"));
}

void CAuditService::FlushCachedEvents(bool send) {
    if (!send) {
        std::lock_guard lock(m_cacheLock);
        m_cachedEvents.clear();
        return;
    }
    EnsureAuditTransactionStarted();
    for (;;) {
        std::wstring next;
        {
            std::lock_guard lock(m_cacheLock);
            if (m_cachedEvents.empty())
                return;
            // Copied, not moved: the event must stay whole at the front until the frame has taken
            // it. With A, B and C cached and B refused, Send throws, A is gone, and B and C wait
            // for the next commit.
            next = m_cachedEvents.front();
        }
        // Sent without the lock: the frame's thread may cache meanwhile.
        Send(next);
        std::lock_guard lock(m_cacheLock);
        // Events cached during the send were added at the back, so the front is still the one just
        // sent. The loop sends the new ones too, as it ends only on an empty queue.
        if (!m_cachedEvents.empty())
            m_cachedEvents.pop_front();
    }
}

void CAuditService::Send(const std::wstring& document) const {
    if (!m_notification->SignalAuditTrailEvent(document))
        throw CBaseException(ZELMAR_HERE(), L"The frame did not take the audit event.", L"");
}

void CAuditService::LogError(const std::wstring& message, const std::wstring& detail) const {
    if (m_commonServices != nullptr && m_commonServices->GetLogger() != nullptr)
        m_commonServices->GetLogger()->Log(LogLevel::Error, message, detail);
}

void CAuditService::LogCurrentFailure(const std::wstring& message) const {
    try {
        // Rethrows the exception the caller is handling to learn its type; with none in flight, a
        // bare throw would end the program.
        throw;
    } catch (const CBaseException& error) {
        LogError(message, error.Format(L"%s %m %d"));
    } catch (...) {
        LogError(message, L"");
    }
}
