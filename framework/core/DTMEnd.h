#pragma once
// CDTMEnd: where the DTM's end runs. On a thread that may wait for every
// thread of the DTM (CDtmThreads) it runs there and then. On one of those
// threads, on a thread running work that one of them waits for (a control's
// delivery, a frame's callback during device work, the frame's answer to a
// release's signal), or on one that may hold an answer the DTM's work awaits
// (the frame's thread about to deliver a communication answer; any thread
// while a close request is with the frame), it goes to a thread of its own:
// the thread it came on goes back to its work, which ends before the end
// frees it, and the end waits for the DTM's threads and tells the windows
// their ends there, as on the frame's thread. An end handed over starts once the one handed over
// before has ended.
// Thread: any. m_lock guards the handed-over ends' threads.
// Owner: the DTM's framework object, as a member. A handed-over end may
// destroy its owner (the last release's teardown) on its own thread.
#include "platform/system/Mutex.h"
#include "platform/system/Types.h"
#include "platform/threading/Synchronization.h"

#include <functional>
#include <vector>

class CDTMEnd {
public:
    CDTMEnd() = default;
    // Waits for the ends handed over, but on the thread of one of them.
    ~CDTMEnd();
    CDTMEnd(const CDTMEnd&) = delete;
    CDTMEnd& operator=(const CDTMEnd&) = delete;

    // Whether the end may run on the calling thread: on an end thread always;
    // elsewhere not while calls it must wait for are under way.
    bool MayRunHere(bool callsUnderWay);
    // Runs `end` on a thread of its own, once the ends handed over before have
    // ended; false when no thread could be started (`end` did not run).
    bool HandOver(std::function<void()> end);
    // Returns once the ends handed over have ended, but on the thread of one of them.
    void AwaitHandedOver();

private:
    struct Ender {
        HANDLE thread;
        DWORD id;
    };
    bool OnAnEnder() ZELMAR_REQUIRES(m_lock);

    Mutex m_lock;
    // Closed only with this object: a thread may wait for any of them meanwhile.
    std::vector<Ender> m_enders ZELMAR_GUARDED_BY(m_lock);
};
