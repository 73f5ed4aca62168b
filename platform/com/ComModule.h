#pragma once
// The lock count of one module (a shared library or the executable): every
// live object of the module, every IClassFactory::LockServer(TRUE) and every
// thread the module started (StartThread) holds one; DllCanUnloadNow answers
// S_OK only at zero.
//
// A thread's lock goes only once the runtime has joined the thread: the
// thread still runs code of its module after its last statement (the
// destruction of its body and of its thread-local data), and no code of a
// module can safely drop its module's last lock as its own last act. One
// count for objects and threads alike, so that a single read sees both.
// Thread: any.
#include "platform/com/HResult.h"

#include <atomic>

class ComModule {
public:
    constexpr ComModule() = default;
    void Lock() noexcept { m_locks.fetch_add(1, std::memory_order_relaxed); }
    // An unlock without a lock is a caller's mistake; the count stays at zero.
    void Unlock() noexcept {
        LONG current = m_locks.load(std::memory_order_relaxed);
        while (current > 0 &&
               !m_locks.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
        }
    }
    LONG LockCount() const noexcept { return m_locks.load(std::memory_order_acquire); }
    HRESULT CanUnloadNow() const noexcept { return LockCount() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<LONG> m_locks{0};
};

// The module of the code that calls it. Hidden visibility gives every shared
// library and the executable a count of its own.
__attribute__((visibility("hidden"))) inline ComModule& ThisModule() noexcept {
    static ComModule module;
    return module;
}
