#pragma once
// CResponseWaitList: where the threads that sent communication requests wait
// for their answers, which the provider's communication thread completes.
// Every waiter waits for the record of its own filter (its invoke id), so
// concurrent callers never take each other's answers; a second waiter with
// the same filter is refused as busy. An answer that comes before its waiter
// is parked and handed over when the wait begins. While disabled every
// completion is discarded and every wait ends at once with WaitStopped.
// Destruction disables the list and returns only when every waiter has left.
// Thread: any number of waiting threads and the completing thread; m_lock
// guards every member. A wait is a plain kernel wait on the runtime's clock:
// the waiter dispatches no messages, and a manual clock decides its time-out.
// Owner: the communication provider.
#include "framework/communication/PendingRequest.h"
#include "platform/system/Mutex.h"
#include "platform/threading/Synchronization.h"

#include <condition_variable>
#include <list>
#include <memory>
#include <optional>
#include <vector>

enum class WaitResult : std::int32_t {
    WaitTimedOut = 0,
    WaitStopped = 1,
    WaitBusy = 2,
    WaitResponse = 3,
};

inline constexpr DWORD kWaitForever = 0xFFFFFFFF;

class CResponseWaitList {
public:
    CResponseWaitList();
    ~CResponseWaitList();
    CResponseWaitList(const CResponseWaitList&) = delete;
    CResponseWaitList& operator=(const CResponseWaitList&) = delete;

    void SetEnabled(bool enabled);
    // Waits until a record matching the filter completes; with WaitResponse the
    // filter holds that record.
    WaitResult Wait(_PendingRequest& filter, DWORD timeoutMs);
    // False when the record was discarded (null, or the list is disabled).
    bool Complete(std::unique_ptr<_PendingRequest> record);
    // Drops the record parked for the invoke id and returns it; none when none is parked.
    std::optional<_PendingRequest> DiscardParkedResponse(const std::wstring& invokeId);
    void Clear();

private:
    // One waiting caller; lives on its stack for the length of its wait.
    struct Waiter {
        _PendingRequest* record = nullptr; // not owned: the caller's filter
        HANDLE arrival = nullptr;          // the thread's event, signalled once the record is filled
        bool arrived = false;
    };

    bool TakeParkedResponse(_PendingRequest& filter) ZELMAR_REQUIRES(m_lock);
    bool TryBeginWait(Waiter& waiter) ZELMAR_REQUIRES(m_lock);
    void EndWait(Waiter& waiter) ZELMAR_REQUIRES(m_lock);

    Mutex m_lock;
    // Signalled while the list is disabled.
    const HANDLE m_stopEvent;
    std::list<std::unique_ptr<_PendingRequest>> m_parked ZELMAR_GUARDED_BY(m_lock);
    bool m_enabled ZELMAR_GUARDED_BY(m_lock) = true;
    // The current waiters, in the order their waits began.
    std::vector<Waiter*> m_waiters ZELMAR_GUARDED_BY(m_lock);
    // Notified when the last waiter leaves.
    std::condition_variable m_noWaiters;
};
