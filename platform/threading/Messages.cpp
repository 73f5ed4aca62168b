/*
 * Moves messages between threads on top of the kernel's shared state. Posted messages go into the
 * owner thread's queue, while messages sent from another thread arrive as work that the owner runs
 * as it reads its queue, with the sender waiting for the result. Timers and the quit request are
 * kept as state and turn into messages when a read reaches them. GetMessage and PeekMessage share
 * ReadQueue, and DispatchMessage takes the result on to the window procedure. Queues, timers and
 * window records are touched under the kernel lock, which is released before window procedures,
 * timer procedures and extension hooks run.
 */
#include "platform/threading/Messages.h"

#include "platform/system/Clock.h"
#include "platform/threading/Kernel.h"
#include "platform/threading/Thread.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>

using namespace kernel;

namespace {

// Milliseconds. SetTimer clamps to these bounds, so an elapse of 0 or 3 becomes 10.
constexpr UINT kMinimumTimerElapse = 10;
constexpr UINT kMaximumTimerElapse = 0x7FFFFFFF;
// A window filter with this value admits just the messages that belong to no window.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

// Kernel lock held by the callers of everything in this namespace.
std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd) ZELMAR_REQUIRES(TheKernelLock()) {
    auto& windows = TheKernel().windows;
    const auto it = windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    return it == windows.end() ? nullptr : it->second;
}

// The plain pointer is good while the caller holds the lock: a thread that ends leaves the table,
// which may have held the last reference to its state.
ThreadState* FindLiveThread(DWORD id) ZELMAR_REQUIRES(TheKernelLock()) {
    auto& threads = TheKernel().threads;
    const auto it = threads.find(id);
    return it == threads.end() || it->second->ended ? nullptr : it->second.get();
}

bool WindowFilterAdmits(HWND filter, HWND hwnd) {
    if (!filter)
        return true;
    // Child windows would pass a parent's filter here.
    return filter == kThreadMessagesOnly ? hwnd == nullptr : hwnd == filter;
}

// Both bounds are inclusive, and 0 with 0 means no range at all. 0 with 5 admits 0 to 5; 5 with 0
// admits nothing.
bool RangeAdmits(UINT filterMin, UINT filterMax, UINT message) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

struct Filter {
    HWND hwnd;
    UINT min;
    UINT max;
    bool Admits(const MSG& msg) const {
        // A posted WM_QUIT passes whatever the message range, but still has to match the window
        // filter.
        return WindowFilterAdmits(hwnd, msg.hwnd) &&
               (msg.message == WM_QUIT || RangeAdmits(min, max, msg.message));
    }
};

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // A posted message is stamped when it is posted; WM_TIMER and a pending quit are stamped when
    // they are read.
    msg.time = GetTickCount();
    return msg;
}

// The result points into the thread's timer list, so it must be used before the lock is released
// or the list changes.
Timer* EarliestDueTimer(ThreadState& self, const Filter& filter, std::uint64_t now)
    ZELMAR_REQUIRES(TheKernelLock()) {
    if (!RangeAdmits(filter.min, filter.max, WM_TIMER))
        return nullptr;
    Timer* earliest = nullptr;
    for (Timer& timer : self.timers) {
        if (timer.due > now || !WindowFilterAdmits(filter.hwnd, timer.hwnd))
            continue;
        // The strict comparison lets the timer that stands first in the list win when two are due
        // at the same time.
        if (!earliest || timer.due < earliest->due)
            earliest = &timer;
    }
    return earliest;
}

// Applies the same range and window tests as EarliestDueTimer. If it counted a timer that the read
// then refuses, GetMessage would get a deadline already past and loop without sleeping.
std::uint64_t NextDue(const ThreadState& self, const Filter& filter) ZELMAR_REQUIRES(TheKernelLock()) {
    std::uint64_t next = kNoDeadline;
    if (!RangeAdmits(filter.min, filter.max, WM_TIMER))
        return next;
    for (const Timer& timer : self.timers) {
        if (WindowFilterAdmits(filter.hwnd, timer.hwnd))
            next = std::min(next, timer.due);
    }
    return next;
}

// One message from the queue without waiting, in the queue's order. Serves
// the work that was waiting when it started, releasing the lock meanwhile.
bool ReadQueue(ThreadState& self, MSG* out, const Filter& filter, bool remove)
    ZELMAR_REQUIRES(TheKernelLock()) {
    // The count is fixed up front so that senders who keep delivering cannot hold the reader here
    // for good. The list may also run out sooner, because a body that reads the queue itself
    // serves part of it.
    for (auto waiting = self.incoming.size(); waiting > 0; --waiting) {
        if (!ServeIncoming(self, [](const CrossThreadWork&) { return true; }))
            break;
    }
    for (auto it = self.posted.begin(); it != self.posted.end();) {
        if (!filter.Admits(*it)) {
            ++it;
        } else if (it->hwnd && !FindWindowRecord(it->hwnd)) {
            it = self.posted.erase(it); // its window is gone
        } else {
            *out = *it;
            // A peek that does not remove leaves the message in place, so the next matching read
            // finds it again.
            if (remove)
                self.posted.erase(it);
            return true;
        }
    }
    // Quit waits until no admitted posted message is left, and ignores the filter. After
    // PostQuitMessage(3) and one more post, an unfiltered reader gets the post first, then WM_QUIT
    // with wParam 3.
    if (self.quitPending) {
        *out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(self.quitCode), 0);
        if (remove)
            self.quitPending = false;
        return true;
    }
    // Read after the incoming work has run, so timers that came due meanwhile count too.
    const std::uint64_t now = ClockTime();
    if (Timer* timer = EarliestDueTimer(self, filter, now)) {
        *out = MakeMessage(timer->hwnd, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->proc));
        // The next period starts at the read, not at the missed due time, so ticks do not pile up.
        // With an elapse of 100 and a due time of 1000, a read at 1250 gives one message and sets
        // 1350.
        if (remove)
            timer->due = now + timer->elapse;
        return true;
    }
    return false;
}

// -1 for a window filter naming a window of another thread (or none).
bool ValidWindowFilter(HWND filter, const ThreadState& self) ZELMAR_REQUIRES(TheKernelLock()) {
    if (!filter || filter == kThreadMessagesOnly)
        return true;
    const auto record = FindWindowRecord(filter);
    return record && record->threadId == self.id;
}

// The procedure of the calling thread's timer that the WM_TIMER parameters
// name, when that timer is still set with that procedure; else null.
TIMERPROC FindTimerProcedure(ThreadState& self, HWND hwnd, WPARAM id, LPARAM proc) {
    // The lock ends with this function, so the caller runs the procedure without it.
    const KernelLock lock;
    const auto timer = std::find_if(self.timers.begin(), self.timers.end(), [&](const Timer& t) {
        return t.hwnd == hwnd && t.id == id && reinterpret_cast<LPARAM>(t.proc) == proc;
    });
    return timer == self.timers.end() ? nullptr : timer->proc;
}

// Not owned. It is loaded and used without the kernel lock, so the installed object has to stay
// valid for the rest of the process.
std::atomic<const WindowingExtension*> g_windowing{nullptr};

// Each message a thread removes from its queue passes here before dispatch.
void OnMessageRemoved(MSG& msg) {
    if (const WindowingExtension* windowing = g_windowing.load(); windowing && windowing->messageRemoved)
        windowing->messageRemoved(msg);
}

} // namespace

namespace kernel {

void InstallWindowingExtension(const WindowingExtension* extension) {
    g_windowing.store(extension);
}

bool HasInput(const ThreadState& self, DWORD wakeMask) {
    const bool posted = (wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) != 0;
    // A pending quit counts as posted input, although it is not in the queue.
    if (posted && (!self.posted.empty() || self.quitPending))
        return true;
    // Calls into an apartment travel as posted messages on the original platform.
    for (const auto& work : self.incoming) {
        if (work->kind == CrossThreadWork::Kind::kApartmentCall ? posted : (wakeMask & QS_SENDMESSAGE) != 0) {
            return true;
        }
    }
    if (wakeMask & QS_TIMER) {
        const std::uint64_t now = ClockTime();
        return std::any_of(self.timers.begin(), self.timers.end(),
                           [&](const Timer& t) { return t.due <= now; });
    }
    return false;
}

std::uint64_t NextTimerDue(const ThreadState& self) {
    // An empty filter takes in every timer of the thread; without timers the result is
    // kNoDeadline.
    return NextDue(self, Filter{nullptr, 0, 0});
}

} // namespace kernel

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled before the lock is taken, since PostThreadMessage takes it itself and the lock is
    // not recursive.
    if (!hwnd)
        return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
    const KernelLock lock;
    const auto record = FindWindowRecord(hwnd);
    ThreadState* owner = record ? FindLiveThread(record->threadId) : nullptr;
    if (!owner)
        return FALSE;
    owner->posted.push_back(MakeMessage(hwnd, message, wParam, lParam));
    TheKernelLock().Notify(*owner);
    return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    CurrentThread(); // a thread posting to itself needs its queue
    const KernelLock lock;
    ThreadState* target = FindLiveThread(threadId);
    if (!target)
        return FALSE;
    target->posted.push_back(MakeMessage(nullptr, message, wParam, lParam));
    TheKernelLock().Notify(*target);
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ThreadState& self = CurrentThread();
    KernelLock lock;
    const auto record = FindWindowRecord(hwnd);
    if (!record)
        return 0;
    // A window of the calling thread gets a direct call that bypasses the queue, so the message
    // overtakes anything posted earlier.
    if (record->threadId == self.id) {
        lock.Unlock();
        return CallWindowProcedure(hwnd, message, wParam, lParam);
    }
    ThreadState* owner = FindLiveThread(record->threadId);
    if (!owner)
        return 0;
    LRESULT result = 0;
    auto work = std::make_shared<CrossThreadWork>();
    work->kind = CrossThreadWork::Kind::kSentMessage;
    // With a caller set, the target wakes this thread when the work is done, and cancels the work
    // if it ends first.
    work->caller = self.shared_from_this();
    // The body writes to this function's stack, so the function must not return between delivery
    // and done or cancelled. Cancelled work did not run, which leaves the result at 0.
    work->body = [&result, hwnd, message, wParam, lParam] {
        result = CallWindowProcedure(hwnd, message, wParam, lParam);
    };
    if (!Deliver(*owner, work))
        return 0;
    // Serving messages sent to us lets two threads send to each other.
    const auto sentOnly = [](const CrossThreadWork& w) {
        return w.kind == CrossThreadWork::Kind::kSentMessage;
    };
    // The flags are tested again after each piece of work, because serving releases the lock and
    // our own message may finish meanwhile. Calls into an apartment stay queued.
    while (!work->done && !work->cancelled) {
        if (!ServeIncoming(self, sentOnly))
            SleepUntil(self, kNoDeadline);
    }
    return result;
}

void PostQuitMessage(int exitCode) {
    ThreadState& self = CurrentThread();
    const KernelLock lock;
    // No notification is needed, as the thread that will read the flag is the one running here. A
    // second call replaces the exit code.
    self.quitPending = true;
    self.quitCode = exitCode;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    // The result has three values: -1 for a null pointer or a refused window filter, 0 for
    // WM_QUIT, 1 for other messages. A loop that tests for nonzero takes -1 for a message.
    if (!msg)
        return -1;
    ThreadState& self = CurrentThread();
    KernelLock lock;
    if (!ValidWindowFilter(hwnd, self))
        return -1;
    const Filter filter{hwnd, filterMin, filterMax};
    // A wake-up may be for something the filter refuses, so each one leads to a fresh read.
    while (!ReadQueue(self, msg, filter, true)) {
        // Work that arrived while earlier work ran has already sent its wake-up.
        if (self.incoming.empty())
            SleepUntil(self, NextDue(self, filter));
    }
    lock.Unlock(); // hooks run window code
    OnMessageRemoved(*msg);
    // Judged after the hook, which receives the message by reference and may change it.
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg)
        return FALSE;
    ThreadState& self = CurrentThread();
    KernelLock lock;
    if (!ValidWindowFilter(hwnd, self))
        return FALSE;
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    // Even a peek that removes nothing, or finds nothing, runs the sent messages and apartment
    // calls that were waiting.
    if (!ReadQueue(self, msg, Filter{hwnd, filterMin, filterMax}, remove))
        return FALSE;
    if (remove) {
        lock.Unlock(); // hooks run window code
        OnMessageRemoved(*msg);
    }
    return TRUE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg)
        return 0;
    ThreadState& self = CurrentThread();
    // A WM_TIMER without a procedure goes on to the window like other messages.
    if (msg->message == WM_TIMER && msg->lParam) {
        // lParam names a procedure; anyone can post such a message, so only a
        // procedure set for this timer of this thread is called.
        if (const TIMERPROC proc = FindTimerProcedure(self, msg->hwnd, msg->wParam, msg->lParam))
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    {
        // The scope ends the lock before the window procedure runs.
        const KernelLock lock;
        const auto record = FindWindowRecord(msg->hwnd);
        if (!record || record->threadId != self.id)
            return 0;
    }
    return CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
    return WaitForObjects(count, handles, waitAll != FALSE, milliseconds, wakeMask);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc) {
    ThreadState& self = CurrentThread();
    const KernelLock lock;
    if (hwnd) {
        const auto record = FindWindowRecord(hwnd);
        if (!record || record->threadId != self.id || record->destroying)
            return 0;
    }
    // Window and id together name a timer. Setting the same pair again replaces the record in
    // place and restarts its period.
    const auto existing = std::find_if(self.timers.begin(), self.timers.end(),
                                       [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    Timer timer;
    timer.hwnd = hwnd;
    timer.elapse = std::clamp(elapse, kMinimumTimerElapse, kMaximumTimerElapse);
    timer.proc = timerProc;
    timer.due = ClockTime() + timer.elapse;
    if (existing != self.timers.end()) {
        timer.id = id;
        *existing = timer;
    } else {
        // A thread timer gets an id of its own; a window timer keeps the caller's.
        timer.id = hwnd ? id : self.nextTimerId++;
        self.timers.push_back(timer);
    }
    // 0 means failure, so a window timer with id 0 reports 1. It is still stored as 0, and
    // KillTimer and WM_TIMER use 0 for it.
    return timer.id != 0 ? timer.id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    ThreadState& self = CurrentThread();
    const KernelLock lock;
    // No WM_TIMER is left behind in the queue by the timer itself. One already read but not
    // dispatched no longer finds its procedure.
    return std::erase_if(self.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) > 0
               ? TRUE
               : FALSE;
}

BOOL IsWindow(HWND hwnd) {
    const KernelLock lock;
    // Still TRUE while the window is being destroyed, until its record is erased.
    return FindWindowRecord(hwnd) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hwnd) {
    ThreadState& self = CurrentThread();
    const auto dropQueued = [&]() ZELMAR_REQUIRES(TheKernelLock()) {
        std::erase_if(self.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
        std::erase_if(self.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
    };
    {
        const KernelLock lock;
        const auto record = FindWindowRecord(hwnd);
        if (!record || record->threadId != self.id || record->destroying)
            return FALSE;
        // Makes a DestroyWindow from within the window's own WM_DESTROY handler fail instead of
        // recursing, and stops SetTimer from adding timers to it.
        record->destroying = true;
        dropQueued();
    }
    // The record is still there, so the handler can go on using the handle, for example with
    // GetParent.
    CallWindowProcedure(hwnd, WM_DESTROY, 0, 0);
    if (const WindowingExtension* windowing = g_windowing.load(); windowing && windowing->destroyChildren)
        windowing->destroyChildren(hwnd);
    CallWindowProcedure(hwnd, WM_NCDESTROY, 0, 0);
    const KernelLock lock;
    // Does nothing if the record has already gone.
    TheKernel().windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
    dropQueued(); // whatever was posted while it was being destroyed
    return TRUE;
}

HWND GetParent(HWND hwnd) {
    const KernelLock lock;
    const auto record = FindWindowRecord(hwnd);
    return record ? record->parent : nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    const KernelLock lock;
    const auto record = FindWindowRecord(hwnd);
    // An unknown window sets the process id to 0, along with a returned thread id of 0.
    if (processId)
        *processId = record ? static_cast<DWORD>(getpid()) : 0;
    return record ? record->threadId : 0;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // An installed default procedure takes over completely, WM_CLOSE included; the lines below
    // serve just when there is none.
    if (const WindowingExtension* windowing = g_windowing.load(); windowing && windowing->defaultProcedure)
        return windowing->defaultProcedure(hwnd, message, wParam, lParam);
    if (message == WM_CLOSE)
        DestroyWindow(hwnd);
    return 0;
}
