#pragma once
// Threading::CWorkerQueue: one worker thread and a list of heap-allocated
// items that producers on any thread insert at the front or the back; the
// worker hands them, one at a time and in list order, to a member function
// of its owner. It can pause, remove queued items by predicate, and stop
// after it has handled every item queued before the stop.
// Thread: any for every operation but Stop, which the worker thread itself
// may not call. Pauses nest: the worker goes on after the last Resume (or a
// Stop), never because an item arrived; a pause that outlives a Stop holds
// the worker of the next Start. Locks: m_threadLock (thread handle and id)
// before m_queueLock (the item list) and before m_pauseLock (the pauses).
// The running and paused flags are atomics read without a lock. The worker
// runs the handler without any lock held.
// Owner: the owner object, as a member. The queue owns the items it took and
// deletes each once handled or removed.
#include "framework/foundation/DtmThreads.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/MessageLoop.h"
#include "framework/foundation/SourceLocation.h"
#include "platform/system/Mutex.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Thread.h"

#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Threading {

// A test for CWorkerQueue::RemoveIf.
template <class Item> class CPredicateBase {
public:
    virtual ~CPredicateBase() = default;
    virtual bool operator()(Item* item) = 0;
};

template <class Owner, class Item> class CWorkerQueue {
public:
    using Handler = void (Owner::*)(Item*);

    // `comFlag` 1 makes the worker a single-threaded apartment; any nonzero
    // value has it leave the runtime when it ends.
    explicit CWorkerQueue(int comFlag) : m_comFlag(comFlag) {}
    CWorkerQueue(const CWorkerQueue&) = delete;
    CWorkerQueue& operator=(const CWorkerQueue&) = delete;

    // A queue whose thread still runs is drained of its items and
    // stopped here, so that no worker outlives the queue; the owner should
    // have done that before.
    virtual ~CWorkerQueue() {
        if (IsRunning()) {
            GetLogger().Log(LogLevel::Error, L"", ZELMAR_HERE(), L"Queue destroyed while its thread runs",
                            L"");
            DeleteAll();
            Stop(CurrentApartment() != nullptr);
        }
        DeleteAll();
        for (HANDLE event : {m_stopEvent, m_itemsEvent, m_pauseEvent, m_resumeEvent})
            CloseHandle(event);
    }

    // Starts the worker unless it runs already; a second call changes
    // nothing. std::runtime_error when no thread can be started.
    // `onTaken`, when given, learns of each item as it leaves the list, under
    // the queue's lock: whoever removes or counts items then finds it either
    // queued or known to the owner as taken. It must not throw nor call the queue.
    void Start(Owner* owner, Handler handler, Handler onTaken = nullptr) {
        MutexLock guard(m_threadLock);
        if (m_thread)
            return;
        m_owner = owner;
        m_handler = handler;
        m_onTaken = onTaken;
        m_paused = false;
        // A stop lets the worker through the pauses, which hold until their
        // resumes: a pause that outlived the stop holds the new worker too.
        RearmPause();
        DWORD threadId = 0;
        const HANDLE thread = StartThread(this, &CWorkerQueue::ThreadProc, &threadId);
        if (!thread || thread == INVALID_HANDLE_VALUE) {
            m_handler = nullptr;
            m_onTaken = nullptr;
            throw std::runtime_error("CWorkerQueue: Thread creation failed!");
        }
        m_thread = thread;
        m_threadId = threadId;
        m_running = true;
    }

    bool IsRunning() {
        MutexLock guard(m_threadLock);
        return m_thread != nullptr;
    }

    // The worker's thread id; 0 when no worker runs.
    DWORD WorkerThreadId() {
        MutexLock guard(m_threadLock);
        return m_threadId;
    }

    // Takes the item when the queue runs (true); otherwise false, and the
    // item stays with the caller.
    bool PushFront(std::unique_ptr<Item>&& item) { return Push(std::move(item), true); }
    bool PushBack(std::unique_ptr<Item>&& item) { return Push(std::move(item), false); }
    // How many queued items the predicate matches.
    std::size_t CountIf(CPredicateBase<Item>& predicate) {
        MutexLock guard(m_queueLock);
        std::size_t count = 0;
        for (const auto& item : m_items)
            if (predicate(item.get()))
                ++count;
        return count;
    }

    // Deletes the queued items the predicate matches and answers how many;
    // the item being handled is no longer queued.
    std::size_t RemoveIf(CPredicateBase<Item>& predicate) {
        MutexLock guard(m_queueLock);
        std::size_t removed = 0;
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (predicate(it->get())) {
                it = m_items.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        return removed;
    }

    // Takes the queued items the predicate matches off the list, in their
    // order, for the caller to end outside the queue's lock; the item being
    // handled is no longer queued.
    std::vector<std::unique_ptr<Item>> TakeIf(CPredicateBase<Item>& predicate) {
        MutexLock guard(m_queueLock);
        std::vector<std::unique_ptr<Item>> taken;
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (predicate(it->get())) {
                taken.push_back(std::move(*it));
                it = m_items.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    std::size_t GetCount() {
        MutexLock guard(m_queueLock);
        return m_items.size();
    }

    // Whether the predicate matches the item the worker holds now, taken off
    // the list and not yet handled to its end.
    bool InHandMatches(CPredicateBase<Item>& predicate) {
        MutexLock guard(m_queueLock);
        return m_inHand != nullptr && predicate(m_inHand);
    }

    // No item queued and none being handled: what the handled ones did is done.
    bool IsIdle() {
        MutexLock guard(m_queueLock);
        return m_items.empty() && !m_handling;
    }

    // A pause holds until each Pause has had its Resume, whatever is pushed
    // meanwhile: a caller pauses to be sure the worker holds no item, and an
    // inner pause's Resume or a new item must not end the outer's pause.
    void Pause() {
        MutexLock guard(m_pauseLock);
        ++m_pauseRequests;
        ResetEvent(m_resumeEvent);
        SetEvent(m_pauseEvent);
    }
    void Resume() {
        MutexLock guard(m_pauseLock);
        if (m_pauseRequests > 0 && --m_pauseRequests > 0)
            return;
        ResetEvent(m_pauseEvent);
        SetEvent(m_resumeEvent);
    }
    bool IsPaused() const { return m_paused; }

    // Refuses new items, lets the worker handle every queued one and waits
    // for its end, dispatching this thread's messages meanwhile when `pump`
    // is set. Refused (logged) on the worker thread, which would wait for
    // itself; a second caller while a stop is under way returns at once.
    void Stop(bool pump) {
        MutexLock guard(m_threadLock);
        if (!m_thread)
            return;
        if (m_threadId == GetCurrentThreadId()) {
            GetLogger().Log(LogLevel::Error, L"", ZELMAR_LOCATION(LocationText::kCWorkerQueue_Stop),
                            L"Stop on the worker thread refused", L"");
            return;
        }
        if (m_stopping)
            return;
        m_stopping = true;
        m_running = false;
        const HANDLE thread = m_thread;
        guard.Unlock();
        ResetEvent(m_pauseEvent);
        SetEvent(m_resumeEvent);
        SetEvent(m_itemsEvent);
        SetEvent(m_stopEvent);
        if (pump)
            WaitWithMessagePump(1, &thread, false, INFINITE);
        else
            WaitForSingleObject(thread, INFINITE);
        MutexLock relock(m_threadLock);
        ResetEvent(m_stopEvent);
        CloseHandle(m_thread);
        m_thread = nullptr;
        m_threadId = 0;
        m_handler = nullptr;
        m_onTaken = nullptr;
        m_stopping = false;
    }

protected:
    // The front item, unlinked; null when the list is empty.
    virtual std::unique_ptr<Item> GetNextItem() {
        MutexLock guard(m_queueLock);
        if (m_items.empty()) {
            ResetEvent(m_itemsEvent);
            return nullptr;
        }
        std::unique_ptr<Item> item = std::move(m_items.front());
        m_items.pop_front();
        if (m_items.empty())
            ResetEvent(m_itemsEvent);
        m_inHand = item.get();
        if (m_onTaken) {
            try {
                (m_owner->*m_onTaken)(item.get());
            }
            ZELMAR_CATCH_AND_LOG(L"CWorkerQueue::GetNextItem", L"")
        }
        return item;
    }

private:
    void RearmPause() {
        MutexLock guard(m_pauseLock);
        if (m_pauseRequests == 0)
            return;
        ResetEvent(m_resumeEvent);
        SetEvent(m_pauseEvent);
    }

    bool Push(std::unique_ptr<Item>&& item, bool front) {
        MutexLock threadGuard(m_threadLock);
        if (!item || !m_thread || !m_running)
            return false;
        MutexLock queueGuard(m_queueLock);
        m_items.insert(front ? m_items.begin() : m_items.end(), std::move(item));
        if (m_items.size() == 1) {
            queueGuard.Unlock();
            SetEvent(m_itemsEvent);
        }
        return true;
    }

    void SetHandling(bool handling) {
        MutexLock guard(m_queueLock);
        m_handling = handling;
        if (!handling)
            m_inHand = nullptr;
    }

    void DeleteAll() {
        MutexLock guard(m_queueLock);
        m_items.clear();
    }

    DWORD ThreadProc() {
        const CDtmThreads::Member listed;
        if (m_comFlag == 1)
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Lowest signalled index wins: a pause before items, items before the stop.
        const HANDLE events[] = {m_pauseEvent, m_itemsEvent, m_stopEvent};
        for (;;) {
            const DWORD result = WaitForMultipleObjects(3, events, FALSE, INFINITE);
            if (result == WAIT_OBJECT_0) {
                m_paused = true;
                WaitForSingleObject(m_resumeEvent, INFINITE);
                m_paused = false;
            } else if (result == WAIT_OBJECT_0 + 1) {
                // Busy before the item leaves the list, so that the queue never looks idle in between;
                // in hand until handled, and gone only once no predicate sees it any more.
                SetHandling(true);
                std::unique_ptr<Item> item = GetNextItem();
                Handle(item.get());
                SetHandling(false);
                item.reset();
            } else {
                break;
            }
        }
        if (m_comFlag != 0)
            CoUninitialize();
        return 0;
    }

    void Handle(Item* item) {
        if (!item)
            return;
        // A handler should catch what it raises; one that does not must not
        // end the worker with items still queued.
        try {
            (m_owner->*m_handler)(item);
        }
        ZELMAR_CATCH_AND_LOG(L"CWorkerQueue::ThreadProc", L"")
    }

    const int m_comFlag;
    // Written by Start before the worker starts and cleared after it ended.
    Owner* m_owner = nullptr;
    Handler m_handler = nullptr;
    Handler m_onTaken = nullptr;

    Mutex m_threadLock;
    HANDLE m_thread ZELMAR_GUARDED_BY(m_threadLock) = nullptr;
    DWORD m_threadId ZELMAR_GUARDED_BY(m_threadLock) = 0;
    bool m_stopping ZELMAR_GUARDED_BY(m_threadLock) = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_paused{false};

    Mutex m_queueLock;
    std::list<std::unique_ptr<Item>> m_items ZELMAR_GUARDED_BY(m_queueLock);
    bool m_handling ZELMAR_GUARDED_BY(m_queueLock) = false;  // the worker holds an item
    Item* m_inHand ZELMAR_GUARDED_BY(m_queueLock) = nullptr; // that item, once off the list

    // Pauses asked for and not yet resumed; the events change with it.
    Mutex m_pauseLock;
    int m_pauseRequests ZELMAR_GUARDED_BY(m_pauseLock) = 0;

    const HANDLE m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const HANDLE m_itemsEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const HANDLE m_pauseEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    const HANDLE m_resumeEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
};

} // namespace Threading
