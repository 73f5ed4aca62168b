/*
 * Brings answers and waiting threads together in either order of arrival. Complete hands a record
 * to the first unanswered waiter whose filter it matches and otherwise parks it, while Wait looks
 * among the parked records before it sleeps. Each waiter lives on its thread's stack and is listed
 * by pointer, so it has to leave the list before Wait returns.
 */
#include "framework/communication/ResponseWaitList.h"

#include <algorithm>

namespace {

bool SameFilter(const _PendingRequest& a, const _PendingRequest& b) {
    return a.GetInvokeId() == b.GetInvokeId() && a.GetKind() == b.GetKind();
}

// The event a thread waits for its answers on, made once for the thread: a
// thread waits in one list at a time.
HANDLE ArrivalEventOfThisThread() {
    struct ThreadEvent {
        const HANDLE handle = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        ~ThreadEvent() { CloseHandle(handle); }
    };
    thread_local const ThreadEvent event;
    return event.handle;
}

} // namespace

CResponseWaitList::CResponseWaitList() : m_stopEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

// Waiters still use the stop event and the list after waking, so the handle is closed only once
// the last one has left.
CResponseWaitList::~CResponseWaitList() {
    {
        MutexLock lock(m_lock);
        m_enabled = false;
        SetEvent(m_stopEvent);
        // The wait calls the predicate with the lock held.
        m_noWaiters.wait(lock.Native(), [this]() ZELMAR_REQUIRES(m_lock) { return m_waiters.empty(); });
    }
    CloseHandle(m_stopEvent);
}

void CResponseWaitList::SetEnabled(bool enabled) {
    MutexLock lock(m_lock);
    m_enabled = enabled;
    if (enabled)
        ResetEvent(m_stopEvent);
    else
        SetEvent(m_stopEvent);
}

WaitResult CResponseWaitList::Wait(_PendingRequest& filter, DWORD timeoutMs) {
    Waiter waiter;
    waiter.record = &filter;
    {
        MutexLock lock(m_lock);
        if (TakeParkedResponse(filter))
            return WaitResult::WaitResponse;
        // Under the same lock as the parked lookup, so no answer can slip in between unseen.
        if (!TryBeginWait(waiter))
            return WaitResult::WaitBusy;
    }
    const HANDLE events[] = {m_stopEvent, waiter.arrival};
    const DWORD woke = WaitForMultipleObjects(2, events, FALSE, timeoutMs);

    MutexLock lock(m_lock);
    EndWait(waiter);
    // Disabling overrides an answer that came at the same time.
    if (!m_enabled)
        return WaitResult::WaitStopped;
    // Checked before the timeout: an answer delivered after the wait expired but before the lock
    // was taken still counts.
    if (waiter.arrived)
        return WaitResult::WaitResponse;
    return woke == WAIT_TIMEOUT ? WaitResult::WaitTimedOut : WaitResult::WaitStopped;
}

// True means delivered or parked; a null record, or one that comes while disabled, is dropped.
bool CResponseWaitList::Complete(std::unique_ptr<_PendingRequest> record) {
    if (!record)
        return false;
    MutexLock lock(m_lock);
    if (!m_enabled)
        return false;
    for (Waiter* waiter : m_waiters) {
        // An answered waiter's filter already holds its answer, which a second match would
        // overwrite.
        if (!waiter->arrived && record->Matches(*waiter->record)) {
            *waiter->record = std::move(*record);
            waiter->arrived = true;
            SetEvent(waiter->arrival);
            return true;
        }
    }
    m_parked.push_back(std::move(record));
    return true;
}

std::optional<_PendingRequest> CResponseWaitList::DiscardParkedResponse(const std::wstring& invokeId) {
    MutexLock lock(m_lock);
    _PendingRequest filter;
    filter.SetFilter(invokeId);
    if (!TakeParkedResponse(filter))
        return std::nullopt;
    // The filter now holds the parked answer itself.
    return filter;
}

void CResponseWaitList::Clear() {
    MutexLock lock(m_lock);
    m_parked.clear();
}

bool CResponseWaitList::TakeParkedResponse(_PendingRequest& filter) {
    const auto found = std::find_if(m_parked.begin(), m_parked.end(),
                                    [&](const auto& parked) { return parked->Matches(filter); });
    if (found == m_parked.end())
        return false;
    filter = std::move(**found);
    m_parked.erase(found);
    return true;
}

// Refuses a filter with the same invoke id and kind as an unanswered waiter's, since one answer
// serves one waiter.
bool CResponseWaitList::TryBeginWait(Waiter& waiter) {
    if (std::any_of(m_waiters.begin(), m_waiters.end(), [&](const Waiter* other) {
            return !other->arrived && SameFilter(*other->record, *waiter.record);
        }))
        return false;
    waiter.arrival = ArrivalEventOfThisThread();
    // The event stays set after an earlier answer; left so, the next wait would wake at once and
    // report WaitStopped.
    ResetEvent(waiter.arrival);
    m_waiters.push_back(&waiter);
    return true;
}

void CResponseWaitList::EndWait(Waiter& waiter) {
    std::erase(m_waiters, &waiter);
    if (m_waiters.empty())
        m_noWaiters.notify_all();
}
