#pragma once
// CDeviceHeldValues: for each online parameter whose typed value waits for
// its device write, the value the device was last known to hold (the online
// set's bytes before the first such edit). A write the device did not take,
// or whose outcome nobody could learn, puts it back into the online set, so
// that the set and everything shown or saved from it hold what the device
// holds; a write the device took, or a read-back, makes it obsolete.
// Thread: Remember on the frame's thread, PutBack and Forget on the worker;
// m_lock guards m_held. The values themselves are read and written under the
// parameters' critical section.
// Owner: the DTM core, by value.
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class IParameters;

class CDeviceHeldValues {
public:
    // Keeps the online value of the parameter unless one is kept already:
    // the device still holds that one until a write ends.
    void Remember(IParameters& parameters, std::int32_t parameterId);
    // Writes the kept value back into the online set and forgets it; false
    // when none was kept.
    bool PutBack(IParameters& parameters, std::int32_t parameterId);
    void Forget(std::int32_t parameterId);

private:
    std::mutex m_lock;
    std::map<std::int32_t, std::vector<unsigned char>> m_held; // guarded by m_lock
};
