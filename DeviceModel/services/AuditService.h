#pragma once
// CAuditService: sends audit-trail transactions and event documents to the
// frame through the DTM's notification interface, and caches the events of
// what offline applies stored until a transaction takes them (sent in
// order). It
// never stops the work it records: every failure is one error record in the
// device-model log.
// Thread: the flags are atomic; m_cacheLock guards the cache and is never
// held while the frame is called. A commit or discard runs on one thread at
// a time (the DTM core's worker) while events may be cached from another.
// Owner: the device model; the common services and the notification
// interface are borrowed.
#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "DeviceModel/services/IAuditService.h"

class CBaseException;
class ICommonServices;
class IDTMNotification;

class CAuditService : public IAuditService {
public:
    CAuditService(ICommonServices* commonServices, IDTMNotification* notification);
    // Cached events are dropped without being sent.
    ~CAuditService() override = default;
    CAuditService(const CAuditService&) = delete;
    CAuditService& operator=(const CAuditService&) = delete;

    void Enable() override { m_enabled = true; }
    void Disable() override { m_enabled = false; }
    bool IsEnabled() override { return m_enabled; }
    bool StartTransaction() override;
    bool StopTransaction() override;
    void LogEvent(const std::wstring& document, bool cache) override;
    void LogStandardEvent(const std::wstring& document) override;
    // A send that fails keeps the events not sent, for the next commit.
    void CommitCachedEvents() override;
    void DiscardCachedEvents() override;

    std::size_t GetCachedEventCount() const;

private:
    // Throws CBaseException 512 with the "AUDIT_TRAIL_NOT_STARTED" text when
    // no transaction of this service is open.
    void EnsureAuditTransactionStarted() const;
    // Sends each cached event in order, dropping it once sent; with send
    // false only empties the cache.
    void FlushCachedEvents(bool send);
    bool SwitchTransaction(bool start, const wchar_t* failureMessage);
    void SendEvent(const std::wstring& document, const wchar_t* failureMessage);
    // Throws CBaseException when the frame does not take the event.
    void Send(const std::wstring& document) const;
    void LogError(const std::wstring& message, const std::wstring& detail) const;
    // The error record of the exception being handled; call inside a catch block.
    void LogCurrentFailure(const std::wstring& message) const;

    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_started{false};
    ICommonServices* m_commonServices; // not owned; may be null
    IDTMNotification* m_notification;  // not owned; may be null
    mutable std::mutex m_cacheLock;
    std::deque<std::wstring> m_cachedEvents; // guarded by m_cacheLock
};
