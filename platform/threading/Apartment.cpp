/*
 * Keeps each thread's apartment kind and initialisation count in its ThreadState, and carries
 * calls from other threads to an apartment's owner as CrossThreadWork. Invoke delivers the call
 * and waits until it is done or cancelled; Release delivers and returns at once. The last
 * CoUninitialize disconnects the apartment and withdraws the work still queued for it. The
 * connected flag is tested in the same hold of the kernel lock as the delivery, so nothing is
 * queued behind a finished Disconnect.
 */
#include "platform/threading/Apartment.h"

#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/threading/Kernel.h"

#include <algorithm>
#include <vector>

using namespace kernel;

namespace {

ThreadState* FindThread(DWORD id) ZELMAR_REQUIRES(TheKernelLock()) {
    auto& threads = TheKernel().threads;
    const auto it = threads.find(id);
    return it == threads.end() ? nullptr : it->second.get();
}

// Turns exceptions into results on the thread that runs the call; otherwise one would unwind
// through the owner's own loop instead of reaching the caller.
HRESULT RunGuarded(const std::function<HRESULT()>& call) {
    try {
        return call();
    } catch (const ComError& error) {
        return error.Error();
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace

HRESULT CoInitializeEx(void* reserved, DWORD coInit) {
    if (reserved)
        return E_INVALIDARG;
    ThreadState& self = CurrentThread();
    // One bit decides the kind and the other flags have no effect here: 0x6 gives a
    // single-threaded apartment, 0x8 a multithreaded one.
    const auto kind =
        (coInit & COINIT_APARTMENTTHREADED) ? ApartmentKind::kSingleThreaded : ApartmentKind::kMultiThreaded;
    if (self.comInitCount > 0) {
        if (self.apartmentKind != kind)
            return RPC_E_CHANGED_MODE;
        ++self.comInitCount;
        return S_FALSE;
    }
    self.apartmentKind = kind;
    self.comInitCount = 1;
    if (kind == ApartmentKind::kSingleThreaded)
        self.apartment = std::make_shared<Apartment>(self.id);
    return S_OK;
}

void CoUninitialize() {
    ThreadState& self = CurrentThread();
    // An unmatched call stops at the zero test, so the count never drops below zero; a count of 2
    // becomes 1 and the apartment stays.
    if (self.comInitCount == 0 || --self.comInitCount > 0)
        return;
    self.apartmentKind = ApartmentKind::kNone;
    // Moved out first, so CurrentApartment already returns null while Disconnect runs the leftover
    // work. Multithreaded threads have no apartment to disconnect.
    if (const auto apartment = std::move(self.apartment))
        apartment->Disconnect();
}

namespace kernel {
void EndApartmentOfCurrentThread() {
    ThreadState& self = CurrentThread();
    if (self.comInitCount == 0)
        return;
    // Drops nested initialisations: a count of 3 becomes 1, and the single call below takes it to
    // 0.
    self.comInitCount = 1;
    CoUninitialize();
}
} // namespace kernel

ApartmentRef CurrentApartment() {
    return CurrentThread().apartment;
}

bool IsServingCallFrom(DWORD callerId) {
    if (callerId == 0)
        return false;
    ThreadState& self = CurrentThread();
    const KernelLock lock;
    // The callers of this thread's callers wait as well, up the chain; a
    // thread met twice (two apartments calling each other back) is not looked at again.
    std::vector<DWORD> waiting = self.servingCallers;
    // Starting with this thread's id ends a cycle that leads back here. If this thread serves 2
    // and 2 serves 3, the list goes from {2} to {3}, and asking about 3 gives true.
    std::vector<DWORD> seen{self.id};
    while (!waiting.empty()) {
        const DWORD caller = waiting.back();
        waiting.pop_back();
        if (caller == callerId)
            return true;
        if (caller == 0 || std::find(seen.begin(), seen.end(), caller) != seen.end())
            continue;
        seen.push_back(caller);
        if (const ThreadState* state = FindThread(caller))
            waiting.insert(waiting.end(), state->servingCallers.begin(), state->servingCallers.end());
    }
    return false;
}

bool Apartment::IsCurrent() const {
    return CurrentThread().id == m_threadId;
}

bool Apartment::IsConnected() const {
    const KernelLock lock;
    return m_connected;
}

HRESULT Apartment::Invoke(const std::function<HRESULT()>& call) const {
    ThreadState& self = CurrentThread();
    if (self.id == m_threadId) {
        if (!IsConnected())
            return RPC_E_DISCONNECTED;
        return RunGuarded(call);
    }
    HRESULT result = RPC_E_DISCONNECTED;
    ComPtr<IErrorInfo> errorInfo; // set by the call on the owner thread
    auto work = std::make_shared<CrossThreadWork>();
    work->kind = CrossThreadWork::Kind::kApartmentCall;
    work->apartment = this;
    work->caller = self.shared_from_this();
    // The body refers to locals of this frame, so Invoke must not return after delivery until the
    // work is done or cancelled.
    work->body = [&result, &call, &errorInfo] {
        // The owner's own error information waits aside, so that the caller
        // gets exactly what the call set and the owner keeps what it had.
        ComPtr<IErrorInfo> ownersOwn;
        GetErrorInfo(0, ownersOwn.Put());
        result = RunGuarded(call);
        GetErrorInfo(0, errorInfo.Put());
        SetErrorInfo(0, ownersOwn.Get());
    };

    KernelLock lock;
    ThreadState* owner = m_connected ? FindThread(m_threadId) : nullptr;
    if (!owner || !Deliver(*owner, work))
        return RPC_E_DISCONNECTED;
    // A caller that is itself an apartment keeps serving calls made into it,
    // so that two apartments may call each other back within one call.
    const bool serve = self.apartment != nullptr;
    const auto any = [](const CrossThreadWork&) { return true; };
    // Both flags are tested again after each served call or wake-up, since a thread can be woken
    // for other reasons, such as a clock change.
    while (!work->done && !work->cancelled) {
        if (!serve || !ServeIncoming(self, any))
            SleepUntil(self, kNoDeadline);
    }
    if (work->cancelled)
        return RPC_E_DISCONNECTED;
    // SetErrorInfo may release the caller's previous error object, whose code must not run under
    // the kernel lock. If the call set no error information, the caller's own stays.
    lock.Unlock();
    if (errorInfo)
        SetErrorInfo(0, errorInfo.Get());
    return result;
}

void Apartment::Release(IUnknown* object) const {
    if (!object)
        return;
    const DWORD callerId = CurrentThread().id;
    {
        const KernelLock lock;
        ThreadState* owner = m_connected ? FindThread(m_threadId) : nullptr;
        if (owner && owner->id != callerId) {
            auto work = std::make_shared<CrossThreadWork>();
            work->kind = CrossThreadWork::Kind::kApartmentCall;
            work->apartment = this;
            work->body = [object] { object->Release(); };
            if (Deliver(*owner, work))
                return;
        }
    }
    // Also reached when delivery is refused. The lock's scope has ended, so a destructor run by
    // this release may use the kernel itself.
    object->Release();
}

void Apartment::Disconnect() {
    std::vector<std::function<void()>> orphans;
    {
        const KernelLock lock;
        // Cleared in the same hold as the withdrawal: a concurrent Invoke or Release has either
        // queued its work already, to be withdrawn here, or finds the apartment disconnected.
        m_connected = false;
        ThreadState* owner = FindThread(m_threadId);
        if (owner)
            orphans =
                Withdraw(*owner, [this](const CrossThreadWork& work) { return work.apartment == this; });
    }
    // Releases that were on their way run here, on the owner thread.
    for (auto& orphan : orphans)
        orphan();
}
