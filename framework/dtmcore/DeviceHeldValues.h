#pragma once
// CDeviceHeldValues: for each online parameter with an accepted edit whose
// write has not ended, the value the device holds as far as the DTM knows:
// the online set's bytes just before the first such edit, replaced by every
// reply that carries the value (read, write, method, upload). A write the device did
// not take, or whose outcome nobody could learn, puts it back into the online
// set, so that the set and everything shown or saved from it hold what the
// device holds; a write the device took makes it obsolete.
// A write ends for the bytes it sent: a newer edit of the value, made while
// it was on the way, stays in the online set for its own write, which then
// keeps what the device holds by the end of the first. A write given up
// unsent while another of the value is on the way waits for that one's end
// to learn what the device holds.
// Thread: Edited on the frame's thread, DeviceHolds on the worker, both with
// the parameters' critical section held; the others on the worker or the
// thread that removes queued writes. m_lock guards m_held; the parameters'
// critical section is taken before m_lock when both are.
// Owner: the DTM core, by value.
#include "DeviceModel/commands/IReplyListener.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class CBinaryBuffer;
class IParameters;

class CDeviceHeldValues : public IReplyListener {
public:
    using Bytes = std::vector<unsigned char>;

    // The online bytes of the parameter; empty when it has none.
    static Bytes Current(IParameters& parameters, std::int32_t parameterId);
    // The online set took an edit of the parameter; `before` is what it held
    // just before, read in the same hold of the parameters' lock. Kept unless
    // a value is kept already: the device still holds that one until a write ends.
    void Edited(std::int32_t parameterId, Bytes before);
    // A reply told what the device holds: it replaces what is kept.
    void DeviceHolds(std::int32_t parameterId, std::span<const unsigned char> bytes) override;
    // A write of the parameter starts: the online bytes it sends (empty for
    // none), marked as on the way until Took or PutBack with them.
    Bytes Sending(IParameters& parameters, std::int32_t parameterId);
    // A write failed. `sent` empty: it was never sent; the kept value goes
    // back into the online set, or once a write on the way ends. Else the
    // write on the way ended: the kept value goes back unless a newer edit,
    // whose write follows, holds the set. False when nothing was put back.
    bool PutBack(IParameters& parameters, std::int32_t parameterId, const Bytes& sent = {});
    // The device took `sent`, or a read-back after the write told what it
    // holds: nothing is kept unless a newer edit waits for its write.
    void Took(IParameters& parameters, std::int32_t parameterId, const Bytes& sent);
    // An upload read what the device holds into `uploaded`, the bytes that
    // are to replace the online set's: each kept value becomes the one read,
    // and the edit waiting for its write takes its place in `uploaded`, so
    // that the write still sends what was typed. A value without its place
    // there is kept no longer. Call with the parameters' critical section held.
    void Uploaded(IParameters& parameters, CBinaryBuffer& uploaded);

private:
    struct Held {
        Bytes bytes;
        bool sending = false;      // a write of the parameter is on the way
        bool heard = false;        // a reply told the value since the write began
        bool newerNotSent = false; // a later write was given up meanwhile
    };
    // Ends the write on the way; `took`: the device holds what it sent or
    // what a reply told since.
    bool End(IParameters& parameters, std::int32_t parameterId, const Bytes& sent, bool took);

    std::mutex m_lock;
    std::map<std::int32_t, Held> m_held; // guarded by m_lock
};
