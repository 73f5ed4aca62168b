#pragma once
// CDtmThreads: the threads the DTM's code runs of its own (its worker queues,
// the communication thread, the release threads, the progress ticker, the
// decoupled close requests), while they run. The DTM's end waits for them
// and frees what they use: it may run only on a thread that is none of them
// and runs no work that one of them waits for.
// Thread: any; the list's lock is taken alone (the runtime's call chains are
// looked at outside it).
// Owner: the process (static operations only).

class CDtmThreads {
public:
    // Lists the calling thread for the scope's life; made first on the
    // thread, so that it is listed for everything the thread runs.
    class Member {
    public:
        Member();
        ~Member();
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;
    };

    // Whether the calling thread is one of them, or runs work (a call into its
    // apartment, a message sent to it) that one of them waits for.
    static bool OneWaitsHere();
};
