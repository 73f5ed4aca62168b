/*
 * Answers whether an end can run on the calling thread, and runs a handed-over one on a thread
 * started for it. HandOver lists each thread it starts, and AwaitHandedOver joins the listed ones.
 * The list only grows until the destructor, so a handle copied out under the lock can still be
 * joined after the lock is released.
 */
#include "framework/core/DTMEnd.h"

#include "framework/foundation/DtmThreads.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/MessageLoop.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Thread.h"

#include <algorithm>
#include <utility>

CDTMEnd::~CDTMEnd() {
    AwaitHandedOver();
    MutexLock guard(m_lock);
    for (const Ender& ender : m_enders)
        CloseHandle(ender.thread);
}

bool CDTMEnd::OnAnEnder() {
    const DWORD self = GetCurrentThreadId();
    return std::ranges::any_of(m_enders, [&](const Ender& ender) { return ender.id == self; });
}

bool CDTMEnd::MayRunHere(bool callsUnderWay) {
    {
        MutexLock guard(m_lock);
        if (OnAnEnder())
            return true;
    }
    return !callsUnderWay && !CDtmThreads::OneWaitsHere();
}

bool CDTMEnd::HandOver(std::function<void()> end) {
    MutexLock guard(m_lock);
    std::vector<HANDLE> before;
    for (const Ender& ender : m_enders)
        before.push_back(ender.thread);
    // Under the lock until the thread is listed: the end asks whether it runs on one.
    DWORD id = 0;
    const HANDLE thread = StartThread(
        [before = std::move(before), end = std::move(end)]() -> DWORD {
            // An apartment, as the DTM's other threads: the end reaches the frame and the controls.
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            // Joined on the new thread, so HandOver itself returns without waiting; a third end
            // waits for both the first and the second.
            for (const HANDLE earlier : before)
                JoinThread(earlier);
            try {
                end();
            }
            ZELMAR_CATCH_AND_LOG(L"CDTMEnd::HandOver", L"")
            CoUninitialize();
            return 0;
        },
        &id);
    if (!thread || thread == INVALID_HANDLE_VALUE)
        return false;
    m_enders.push_back({thread, id});
    return true;
}

void CDTMEnd::AwaitHandedOver() {
    std::vector<HANDLE> others;
    {
        MutexLock guard(m_lock);
        if (OnAnEnder())
            return;
        // Only copied here and joined after the block: an end still running may take m_lock in
        // MayRunHere, and a join under the lock would then never return.
        for (const Ender& ender : m_enders)
            others.push_back(ender.thread);
    }
    for (const HANDLE thread : others)
        JoinThread(thread);
}
