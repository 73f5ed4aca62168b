#include "framework/foundation/DtmThreads.h"

#include "platform/system/Mutex.h"
#include "platform/system/Types.h"
#include "platform/threading/Apartment.h"
#include "platform/threading/Thread.h"

#include <algorithm>
#include <vector>

namespace {

struct Roster {
    Mutex lock;
    std::vector<DWORD> ids ZELMAR_GUARDED_BY(lock);
};

// Never destroyed: a thread may leave it while the process ends.
Roster& TheRoster() {
    static Roster* roster = new Roster;
    return *roster;
}

std::vector<DWORD> Listed() {
    Roster& roster = TheRoster();
    MutexLock guard(roster.lock);
    return roster.ids;
}

} // namespace

CDtmThreads::Member::Member() {
    Roster& roster = TheRoster();
    MutexLock guard(roster.lock);
    roster.ids.push_back(GetCurrentThreadId());
}

CDtmThreads::Member::~Member() {
    Roster& roster = TheRoster();
    MutexLock guard(roster.lock);
    const auto found = std::find(roster.ids.begin(), roster.ids.end(), GetCurrentThreadId());
    if (found != roster.ids.end())
        roster.ids.erase(found);
}

bool CDtmThreads::OneWaitsHere() {
    const DWORD self = GetCurrentThreadId();
    return std::ranges::any_of(Listed(), [&](DWORD id) { return id == self || IsServingCallFrom(id); });
}
