#pragma once
// A call run on a thread of its own, as the DTM core's worker runs device
// work, keeping what it threw; and a real-time wait for a condition that only
// ends a hung test.
#include "framework/CaughtException.h"
#include "platform/threading/Thread.h"

#include <chrono>
#include <functional>
#include <thread>

namespace test {

// Whether the condition holds within the given real time (ten seconds unless
// told), whatever clock the runtime uses.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::steady_clock::duration within = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class Worker {
public:
    explicit Worker(std::function<void()> body) : m_body(std::move(body)) {
        m_thread = StartThread(
            [this]() -> DWORD {
                m_failure = CaughtFrom(m_body);
                return 0;
            },
            &m_id);
    }
    ~Worker() { Join(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool IsAsleep() const { return IsThreadAsleep(m_id); }
    // What the call threw; one without error when it threw none.
    const CBaseException& Join() {
        if (m_thread) {
            WaitForSingleObject(m_thread, INFINITE);
            CloseHandle(m_thread);
            m_thread = nullptr;
        }
        return m_failure;
    }

private:
    std::function<void()> m_body;
    CBaseException m_failure;
    HANDLE m_thread = nullptr;
    DWORD m_id = 0;
};

} // namespace test
