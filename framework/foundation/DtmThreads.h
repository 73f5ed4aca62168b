#pragma once
#include "platform/system/Types.h"

#include <vector>

// CDtmThreads: the threads the DTM's code runs of its own (its worker queues,
// the communication thread, the release threads, the progress ticker, the
// decoupled close requests), while they run, and the frame's answers they
// wait for. The DTM's end waits for them and frees what they use: it may run
// only on a thread that is none of them, runs no work that one of them waits
// for, and gives no answer that one of them waits for.
// Thread: any; the list's lock is taken alone (the runtime's call chains are
// looked at outside it).
// Owner: the process (static operations only). The list holds nothing on the
// heap and needs no destruction: it stays sound for a thread that leaves it
// while the process ends, and frees nothing left behind when the library that
// holds it is unloaded.

class CDtmThreads {
public:
    // Lists the calling thread for the scope's life; made first on the
    // thread, so that it is listed for everything the thread runs. The scope
    // is the list's entry: made and ended on the same thread.
    class Member {
    public:
        Member();
        ~Member();
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;

    private:
        friend class CDtmThreads;
        const DWORD m_id;
        Member* m_previous = nullptr;
        Member* m_next = nullptr;
    };

    // A request of the DTM's is with the frame and its answer is awaited:
    // the frame gives it on `answeringThread`, or (kAnyThread) on a thread
    // the DTM cannot name, or only once the frame's own threads are done (a
    // frame may close a window only after a clean-up thread it waits for).
    // Listed from before the request goes to the frame until its answer came
    // or will never be taken; made and ended on any thread.
    class AnswerAwaited {
    public:
        static constexpr DWORD kAnyThread = 0;
        explicit AnswerAwaited(DWORD answeringThread);
        ~AnswerAwaited();
        AnswerAwaited(const AnswerAwaited&) = delete;
        AnswerAwaited& operator=(const AnswerAwaited&) = delete;

    private:
        friend class CDtmThreads;
        const DWORD m_answeringThread;
        AnswerAwaited* m_previous = nullptr;
        AnswerAwaited* m_next = nullptr;
    };

    // Whether the calling thread is one of them, runs work (a call into its
    // apartment, a message sent to it) that one of them waits for, or may
    // hold an answer that one of them waits for.
    static bool OneWaitsHere();

private:
    // The listed threads' ids, read under the list's lock.
    static std::vector<DWORD> Listed();
    // Whether an answer awaited may come on the calling thread.
    static bool AnswerMayComeHere();
    // An entry into its list, and out of it, under the list's lock.
    template <class Entry> static void Link(Entry& entry, Entry*& first);
    template <class Entry> static void Unlink(Entry& entry, Entry*& first);
};
