#include "framework/communication/ResponseWaitList.h"

#include <chrono>

void CResponseWaitList::SetEnabled(bool enabled) {
    std::lock_guard lock(m_lock);
    m_enabled = enabled;
    m_stopped = !enabled;
    if (m_stopped)
        m_signalled.notify_all();
}

WaitResult CResponseWaitList::Wait(_PendingRequest& filter, DWORD timeoutMs) {
    std::unique_lock lock(m_lock);
    if (TakeParkedResponse(filter))
        return WaitResult::WaitResponse;
    if (!TryBeginWait(filter))
        return WaitResult::WaitBusy;

    const auto signalled = [this] { return m_stopped || m_arrived; };
    bool woke = true;
    if (timeoutMs == kWaitForever)
        m_signalled.wait(lock, signalled);
    else
        woke = m_signalled.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled);
    // The stop flag is set only while disabled, which overrides any answer below.
    const bool arrived = woke && m_arrived;
    EndWait();

    if (!m_enabled)
        return WaitResult::WaitStopped;
    if (arrived)
        return WaitResult::WaitResponse;
    return woke ? WaitResult::WaitStopped : WaitResult::WaitTimedOut;
}

bool CResponseWaitList::Complete(std::unique_ptr<_PendingRequest> record) {
    if (!record)
        return false;
    std::lock_guard lock(m_lock);
    if (!m_enabled)
        return false;
    if (m_waiter && record->Matches(*m_waiter)) {
        *m_waiter = *record;
        m_waiter = nullptr;
        m_arrived = true;
        m_signalled.notify_all();
        return true;
    }
    m_parked.push_back(std::move(record));
    return true;
}

void CResponseWaitList::DiscardParkedResponse(const std::wstring& invokeId) {
    std::lock_guard lock(m_lock);
    _PendingRequest filter;
    filter.SetFilter(invokeId);
    TakeParkedResponse(filter);
}

void CResponseWaitList::Clear() {
    std::lock_guard lock(m_lock);
    m_parked.clear();
}

bool CResponseWaitList::TakeParkedResponse(_PendingRequest& filter) {
    for (auto it = m_parked.begin(); it != m_parked.end(); ++it) {
        if ((*it)->Matches(filter)) {
            filter = **it;
            m_parked.erase(it);
            return true;
        }
    }
    return false;
}

bool CResponseWaitList::TryBeginWait(_PendingRequest& filter) {
    if (m_waiter)
        return false;
    m_waiter = &filter;
    m_arrived = false;
    return true;
}

void CResponseWaitList::EndWait() {
    m_waiter = nullptr;
    m_arrived = false;
}
