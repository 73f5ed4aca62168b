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
};

constinit Roster theRoster;

} // namespace

CDtmThreads::Member::Member() : m_id(GetCurrentThreadId()) {
    MutexLock guard(theRoster.lock);
    m_next = theRoster.first;
    if (m_next)
        m_next->m_previous = this;
    theRoster.first = this;
}

CDtmThreads::Member::~Member() {
    MutexLock guard(theRoster.lock);
    if (m_previous)
        m_previous->m_next = m_next;
    else
        theRoster.first = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
}

std::vector<DWORD> CDtmThreads::Listed() {
    std::vector<DWORD> ids;
    MutexLock guard(theRoster.lock);
    for (const Member* member = theRoster.first; member; member = member->m_next)
        ids.push_back(member->m_id);
    return ids;
}

bool CDtmThreads::OneWaitsHere() {
    const DWORD self = GetCurrentThreadId();
    return std::ranges::any_of(Listed(), [&](DWORD id) { return id == self || IsServingCallFrom(id); });
}
