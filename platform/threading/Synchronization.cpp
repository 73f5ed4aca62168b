/*
 * Implements the handle calls for events and mutexes, and the wait loop that the wait functions
 * here share. The calls take the kernel lock, turn a handle into a counted object reference and
 * work on the object under that lock. Waits arrive at WaitForObjectsUntil, which registers the
 * thread with its objects, tries to take what is signalled, and otherwise sleeps and tries again.
 */
#include "platform/threading/Synchronization.h"

#include "platform/system/Clock.h"
#include "platform/threading/Kernel.h"

#include <algorithm>
#include <optional>

using namespace kernel;

namespace {

// Null for an unknown handle and also for one of another kind, such as a mutex handle given to
// SetEvent, so one check covers both.
template <class Object> std::shared_ptr<Object> FindTyped(HANDLE handle) ZELMAR_REQUIRES(TheKernelLock()) {
    return std::dynamic_pointer_cast<Object>(FindObject(handle));
}

// Takes the objects if the wait is satisfied (kernel lock held).
std::optional<DWORD> TryTake(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll,
                             ThreadState& self) ZELMAR_REQUIRES(TheKernelLock()) {
    if (!waitAll) {
        for (DWORD i = 0; i < objects.size(); ++i) {
            if (!objects[i]->IsSignalled(self))
                continue;
            // A true result from Acquire means abandoned: index 2 then gives 0x82 instead of 2.
            return (objects[i]->Acquire(self) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
        }
        return std::nullopt;
    }
    const bool all =
        std::all_of(objects.begin(), objects.end(),
                    [&](const auto& o) ZELMAR_REQUIRES(TheKernelLock()) { return o->IsSignalled(self); });
    // all_of is true for an empty list; without the second test, a wait on input alone would
    // return at once.
    if (!all || objects.empty())
        return std::nullopt;
    std::optional<DWORD> abandoned;
    for (DWORD i = 0; i < objects.size(); ++i) {
        // Acquire stands first in the condition so that it still runs once an abandoned index is
        // known. With objects 1 and 3 abandoned, both are taken and the result is 0x81.
        if (objects[i]->Acquire(self) && !abandoned)
            abandoned = i;
    }
    return abandoned ? WAIT_ABANDONED_0 + *abandoned : WAIT_OBJECT_0;
}

// Takes a copy because sorting the caller's list would change the indexes that the wait reports.
// It compares objects, not handle values.
bool HasDuplicates(std::vector<std::shared_ptr<KernelObject>> objects) {
    std::sort(objects.begin(), objects.end());
    return std::adjacent_find(objects.begin(), objects.end()) != objects.end();
}

// Registers the thread as a waiter of each object for the length of a wait.
class WaiterRegistration {
public:
    WaiterRegistration(const std::vector<std::shared_ptr<KernelObject>>& objects, ThreadState& self)
        : m_objects(objects), m_self(self) {
        for (const auto& object : m_objects)
            object->m_waiters.push_back(&m_self);
    }
    ~WaiterRegistration() {
        for (const auto& object : m_objects) {
            auto& waiters = object->m_waiters;
            // Removes one entry per turn: an object listed twice in "any" mode was added twice and
            // is visited twice here.
            waiters.erase(std::find(waiters.begin(), waiters.end(), &m_self));
        }
    }
    WaiterRegistration(const WaiterRegistration&) = delete;
    WaiterRegistration& operator=(const WaiterRegistration&) = delete;

private:
    const std::vector<std::shared_ptr<KernelObject>>& m_objects;
    ThreadState& m_self;
};

} // namespace

namespace kernel {

DWORD WaitForObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds,
                     std::optional<DWORD> wakeMask) {
    // The deadline is fixed once, so early wake-ups do not lengthen the wait.
    return WaitForObjectsUntil(count, handles, waitAll, DeadlineAfter(milliseconds), wakeMask);
}

DWORD WaitForObjectsUntil(DWORD count, const HANDLE* handles, bool waitAll, std::uint64_t deadline,
                          std::optional<DWORD> wakeMask) {
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles) || (count == 0 && !wakeMask))
        return WAIT_FAILED;
    ThreadState& self = CurrentThread();
    KernelLock lock;
    // These references keep the objects alive through the wait, even if another thread closes the
    // handles.
    std::vector<std::shared_ptr<KernelObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto object = FindObject(handles[i]);
        if (!object)
            return WAIT_FAILED;
        objects.push_back(std::move(object));
    }
    if (waitAll && HasDuplicates(objects))
        return WAIT_FAILED;

    // Declared after the lock and the list, so it is destroyed first, while the lock is held and
    // the list still exists.
    const WaiterRegistration registration(objects, self);
    for (;;) {
        if (const auto result = TryTake(objects, waitAll, self))
            return *result;
        if (wakeMask && HasInput(self, *wakeMask))
            return WAIT_OBJECT_0 + count;
        // Tested last, so a wait whose deadline has already passed still gets one try at the
        // objects and the input.
        if (deadline != kNoDeadline && ClockTime() >= deadline)
            return WAIT_TIMEOUT;
        std::uint64_t wakeAt = deadline;
        // Wakes early for a due timer so that HasInput is asked again; the time-out test still
        // uses the full deadline.
        if (wakeMask && (*wakeMask & QS_TIMER))
            wakeAt = std::min(wakeAt, NextTimerDue(self));
        SleepUntil(self, wakeAt);
    }
}

} // namespace kernel

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const wchar_t* name) {
    if (name)
        return nullptr;
    const KernelLock lock;
    return AddHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    const KernelLock lock;
    const auto object = FindTyped<EventObject>(event);
    if (!object)
        return FALSE;
    object->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    const KernelLock lock;
    const auto object = FindTyped<EventObject>(event);
    if (!object)
        return FALSE;
    object->Reset();
    return TRUE;
}

HANDLE CreateMutex(void*, BOOL initialOwner, const wchar_t* name) {
    if (name)
        return nullptr;
    ThreadState& self = CurrentThread();
    const KernelLock lock;
    auto mutex = std::make_shared<MutexObject>();
    if (initialOwner)
        mutex->Acquire(self);
    return AddHandle(std::move(mutex));
}

BOOL ReleaseMutex(HANDLE mutex) {
    ThreadState& self = CurrentThread();
    const KernelLock lock;
    const auto object = FindTyped<MutexObject>(mutex);
    return object && object->Release(self) ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> last; // destroyed after the lock is dropped
    const KernelLock lock;
    auto& handles = TheKernel().handles;
    const auto it = handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == handles.end())
        return FALSE;
    // Moved out before the erase, which would otherwise drop the reference under the lock.
    last = std::move(it->second);
    handles.erase(it);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForObjects(1, &handle, false, milliseconds, std::nullopt);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0)
        return WAIT_FAILED;
    return WaitForObjects(count, handles, waitAll != FALSE, milliseconds, std::nullopt);
}
