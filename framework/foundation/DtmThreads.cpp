/*
 * Keeps two doubly linked lists under one lock: the DTM's running threads and the answers awaited
 * from the frame. The entries are the scope objects themselves, which link in on construction and
 * out on destruction, so listing allocates nothing. OneWaitsHere searches both lists to tell
 * whether the calling thread is one that others depend on.
 */
#include "framework/foundation/DtmThreads.h"

#include "platform/system/Mutex.h"
#include "platform/system/Types.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Thread.h"

#include <algorithm>
#include <vector>

namespace {

// Constant-initialised and trivially destroyed (see the header).
struct Roster {
    Mutex lock;
    CDtmThreads::Member* first ZELMAR_GUARDED_BY(lock) = nullptr;
    CDtmThreads::AnswerAwaited* firstAwaited ZELMAR_GUARDED_BY(lock) = nullptr;
};

// With constinit the list is ready before any code of the library runs, so an early entry finds it
// usable.
constinit Roster theRoster;

} // namespace

template <class Entry> void CDtmThreads::Link(Entry& entry, Entry*& first) {
    // New entries go to the front; m_previous stays null, and Unlink recognises the first entry by
    // that.
    entry.m_next = first;
    if (entry.m_next)
        entry.m_next->m_previous = &entry;
    first = &entry;
}

template <class Entry> void CDtmThreads::Unlink(Entry& entry, Entry*& first) {
    if (entry.m_previous)
        entry.m_previous->m_next = entry.m_next;
    else
        first = entry.m_next;
    if (entry.m_next)
        entry.m_next->m_previous = entry.m_previous;
}

CDtmThreads::Member::Member() : m_id(GetCurrentThreadId()) {
    MutexLock guard(theRoster.lock);
    Link(*this, theRoster.first);
}

CDtmThreads::Member::~Member() {
    MutexLock guard(theRoster.lock);
    Unlink(*this, theRoster.first);
}

CDtmThreads::AnswerAwaited::AnswerAwaited(DWORD answeringThread) : m_answeringThread(answeringThread) {
    MutexLock guard(theRoster.lock);
    Link(*this, theRoster.firstAwaited);
}

CDtmThreads::AnswerAwaited::~AnswerAwaited() {
    MutexLock guard(theRoster.lock);
    Unlink(*this, theRoster.firstAwaited);
}

bool CDtmThreads::AnswerMayComeHere() {
    const DWORD self = GetCurrentThreadId();
    MutexLock guard(theRoster.lock);
    // An entry made with kAnyThread matches every caller.
    for (const AnswerAwaited* awaited = theRoster.firstAwaited; awaited; awaited = awaited->m_next)
        if (awaited->m_answeringThread == self || awaited->m_answeringThread == AnswerAwaited::kAnyThread)
            return true;
    return false;
}

// Returns a copy, so that OneWaitsHere can call IsServingCallFrom after the lock is released.
std::vector<DWORD> CDtmThreads::Listed() {
    std::vector<DWORD> ids;
    MutexLock guard(theRoster.lock);
    for (const Member* member = theRoster.first; member; member = member->m_next)
        ids.push_back(member->m_id);
    return ids;
}

bool CDtmThreads::OneWaitsHere() {
    const DWORD self = GetCurrentThreadId();
    // The awaited answers are checked first; if one matches, the threads are not copied at all.
    return AnswerMayComeHere() ||
           std::ranges::any_of(Listed(), [&](DWORD id) { return id == self || IsServingCallFrom(id); });
}
