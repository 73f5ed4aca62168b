#pragma once
// CResponseWaitList: where the thread that sent a communication request waits
// for its answer, which the provider's communication thread completes. One
// waiter at a time; an answer that comes before its waiter is parked and
// handed over when the wait begins. While disabled every completion is
// discarded and every wait ends at once with WaitStopped.
// Thread: one waiting thread and the completing thread; m_lock guards every
// member. The wait is a plain blocking wait: the waiter dispatches no messages.
// Owner: the communication provider.
#include "framework/communication/PendingRequest.h"
#include "platform/system/Types.h"

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

enum class WaitResult : std::int32_t {
    WaitTimedOut = 0,
    WaitStopped = 1,
    WaitBusy = 2,
    WaitResponse = 3,
};

inline constexpr DWORD kWaitForever = 0xFFFFFFFF;

class CResponseWaitList {
public:
    CResponseWaitList() = default;
    CResponseWaitList(const CResponseWaitList&) = delete;
    CResponseWaitList& operator=(const CResponseWaitList&) = delete;

    void SetEnabled(bool enabled);
    // Waits until a record matching the filter completes; with WaitResponse the
    // filter holds a copy of that record.
    WaitResult Wait(_PendingRequest& filter, DWORD timeoutMs);
    // False when the record was discarded (null, or the list is disabled).
    bool Complete(std::unique_ptr<_PendingRequest> record);
    void DiscardParkedResponse(const std::wstring& invokeId);
    void Clear();

private:
    bool TakeParkedResponse(_PendingRequest& filter);
    bool TryBeginWait(_PendingRequest& filter);
    void EndWait();

    std::mutex m_lock;
    std::condition_variable m_signalled;
    std::list<std::unique_ptr<_PendingRequest>> m_parked;
    bool m_enabled = true;
    // The stop event: set while the list is disabled.
    bool m_stopped = false;
    // Not owned: the waiting caller's record, null when nobody waits.
    _PendingRequest* m_waiter = nullptr;
    // The arrival event: the waiter's record has been filled.
    bool m_arrived = false;
};
