#pragma once
// CDeviceHeldValues: for each online parameter whose typed value waits for
// its device write, the value the device was last known to hold (the online
// set's bytes before the first such edit). A write the device did not take,
// or whose outcome nobody could learn, puts it back into the online set, so
// that the set and everything shown or saved from it hold what the device
// holds; a write the device took, or a read-back, makes it obsolete.
// A write ends for the bytes it sent: a newer edit of the value, made while
// it was on the way, stays in the online set for its own write, which then
// keeps what the device holds by the end of the first. A write given up
// unsent while another of the value is on the way waits for that one's end
// to learn what the device holds.
// Thread: Remember on the frame's thread, the others on the worker or the
// thread that removes queued writes; m_lock guards m_held. The values
// themselves are read and written under the parameters' critical section,
// which is taken before m_lock when both are.
// Owner: the DTM core, by value.
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class IParameters;

class CDeviceHeldValues {
public:
    using Bytes = std::vector<unsigned char>;

    // Keeps the online value of the parameter unless one is kept already:
    // the device still holds that one until a write ends.
    void Remember(IParameters& parameters, std::int32_t parameterId);
    // A write of the parameter starts: the online bytes it sends (empty for
    // none), marked as on the way until Took or PutBack with them.
    Bytes Sending(IParameters& parameters, std::int32_t parameterId);
    // A write failed. `sent` empty: it was never sent; the kept value goes
    // back into the online set, or once a write on the way ends. Else the
    // write on the way ended: the kept value goes back unless a newer edit,
    // whose write follows, holds the set. False when nothing was put back.
    bool PutBack(IParameters& parameters, std::int32_t parameterId, const Bytes& sent = {});
    // The device took `sent`: nothing is kept unless a newer edit waits for
    // its write, which then keeps `sent` as what the device holds.
    void Took(IParameters& parameters, std::int32_t parameterId, const Bytes& sent);
    void Forget(std::int32_t parameterId);
    // The online set holds what the device holds now (an upload): nothing kept is.
    void ForgetAll();

private:
    struct Held {
        Bytes bytes;
        bool sending = false;      // a write of the parameter is on the way
        bool newerNotSent = false; // a later write was given up meanwhile
    };
    static Bytes Current(IParameters& parameters, std::int32_t parameterId);
    // Ends the write on the way: the online set gets `holds` unless a newer
    // edit than `sent` waits for its write, which then keeps `holds`.
    bool End(IParameters& parameters, std::int32_t parameterId, const Bytes& sent, const Bytes* holds);

    std::mutex m_lock;
    std::map<std::int32_t, Held> m_held; // guarded by m_lock
};
