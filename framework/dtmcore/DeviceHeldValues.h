#pragma once
// CDeviceHeldValues: what the DTM knows of the values the device holds, and
// the pending edits of the online set.
// The device's value: what a reply (read, write, method, upload) told on the
// connection open now, since nothing ran that may have changed it unheard (a
// method, a download, a raw command, a write whose outcome was lost). A write
// of one value of a command sends the others only as such values: for a
// pending edit of another value, the device's value it keeps.
// A pending edit: an accepted edit of an online value whose write is queued
// or on its way. It keeps the device's value of before the edit, replaced by
// every reply that carries the value; no reply stores over it until its
// write begins. Each write sends the bytes the online set held when the
// queue took it, whenever it runs and however often it is tried. A write the device did not take, or whose
// outcome nobody could learn, puts the device's value back into the online set, so that the set and
// everything shown or saved from it hold what the device holds; a write the device took ends the pending
// edit. A write ends for the bytes it sent: a newer edit of the value, made while it was on the way, stays in
// the online set for its own write, which then keeps what the device holds by the end of the first. A write
// given up unsent while another of the value is on the way waits for that one's end to learn what the device
// holds. An edit whose write the queue refused keeps nothing: the online set gets back the edit whose write
// is still queued, else the device's value. An edit that ends without its value staying withdraws its edit
// stamp: no reply is kept out for it. An edit nobody asked to write is replaced by the replies and uploads of
// work asked for after it. Thread: Edited, WriteQueued and WriteRefused on the frame's thread, DeviceHolds on
// the worker, all with the parameters' critical section held; the others on the worker or the thread that
// removes queued writes. m_lock guards the maps; the parameters' critical section is taken before m_lock when
// both are. Owner: the DTM core, by value.
// A method page's entry is an edit of the work that runs the method: the
// method's commands send it, and it ends with that work, its value then
// what the device told since, else what it held. A window's edit it hid from
// the online set shows again then, for its own write; a write of it asked
// meanwhile sends the window's edit. A command no write gave its values
// carries, for any other pending edit, the device's value it keeps.
#include "DeviceModel/commands/IEngineerEdits.h"
#include "DeviceModel/commands/IReplyListener.h"
#include "DeviceModel/parameters/EditStamps.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class CBinaryBuffer;
class IParameters;

class CDeviceHeldValues : public IReplyListener, public IEngineerEdits {
public:
    using Bytes = std::vector<unsigned char>;

    // `confirmedConnection`: the number of the connection whose device was
    // confirmed last (0 for none); called with the parameters' lock held, so
    // it takes no lock.
    explicit CDeviceHeldValues(std::function<std::uint32_t()> confirmedConnection)
        : m_confirmedConnection(std::move(confirmedConnection)) {}

    // The online bytes of the parameter; empty when it has none.
    static Bytes Current(IParameters& parameters, std::int32_t parameterId);

    // --- The device's values

    // A reply told what the device holds: the value is known on this
    // connection, and a pending edit keeps it. False when the reply must not
    // store it: the online set holds a pending edit whose write has not begun.
    // A reply the edit stamps keep out, with no pending edit to keep it, leaves
    // the value unknown: the set holds what was put back for an edit since.
    bool DeviceHolds(std::int32_t parameterId, std::span<const unsigned char> bytes, bool storable) override;
    // Whether a reply told the value on the connection confirmed now, since
    // nothing may have changed it unheard.
    bool IsKnown(std::int32_t parameterId);
    // Something ran that may have changed these values, or every value (none
    // named), without a reply telling them.
    void Forget(const std::vector<std::int32_t>& parameterIds);
    void ForgetAll();

    // --- Pending edits

    // The online set took an edit of the parameter; `before` is what it held
    // just before, read in the same hold of the parameters' lock. Kept unless
    // a pending edit is kept already: the device still holds its value until a write ends.
    void Edited(std::int32_t parameterId, Bytes before);
    // The queue is about to take a write of the parameter: the online bytes
    // now, which the write sends, whenever it runs.
    Bytes WriteQueued(IParameters& parameters, std::int32_t parameterId);
    // The queue did not take the write WriteQueued announced with `typed`:
    // the online set gets back the edit whose write is still queued, else
    // the device's value (once a write on the way ends).
    void WriteRefused(IParameters& parameters, std::int32_t parameterId, const Bytes& typed);
    // A write of the parameter starts with the bytes it was queued with
    // (empty: the online ones), which it returns, marked as on the way until
    // Took or PutBack with them.
    Bytes Sending(IParameters& parameters, std::int32_t parameterId, const Bytes& typed);
    // What a write of another value carries for this one: the device's value
    // a pending edit keeps, else the online bytes. Empty when it has none.
    Bytes DeviceValue(IParameters& parameters, std::int32_t parameterId);
    // A write failed. `sent` empty: the write queued with `typed` was never
    // sent; the online set gets back the edit whose write stays queued, else
    // the device's value, or once a write on the way ends. Else the write on
    // the way ended: the device's value goes back unless a newer edit, whose
    // write follows, holds the set. False when nothing was put back.
    bool PutBack(IParameters& parameters, std::int32_t parameterId, const Bytes& sent = {},
                 const Bytes& typed = {});
    // The device took `sent`, or a read-back after the write told what it
    // holds: the pending edit ends unless a newer one waits for its write.
    void Took(IParameters& parameters, std::int32_t parameterId, const Bytes& sent);
    // An upload asked for at `askedAt` read what the device holds into
    // `uploaded`, the bytes that are to replace the online set's: each value
    // read is known, but one whose edit since keeps the online set's bytes
    // with no pending edit (its write was given up), and each pending
    // edit keeps the value read as the device's and takes its place in
    // `uploaded`, so that the write still sends what was typed. A pending
    // edit without its place there ends. Call with the parameters' critical section held.
    void Uploaded(IParameters& parameters, CBinaryBuffer& uploaded, EditStamp askedAt);
    // The write queued with `typed` was not sent, and its edit stays the
    // engineer's: the online set keeps it as an edit nobody asked to write.
    void KeepUnsent(std::int32_t parameterId, const Bytes& typed);

    // --- A method page's entries

    // Called with the parameters' critical section held.
    void EnteredInMethod(std::int32_t parameterId, Bytes before) override;
    Bytes CarriedInPlace(std::int32_t parameterId) override;
    // The work that ran the method ended: so do its entries.
    void EndMethodEntries(IParameters& parameters);

private:
    struct PendingEdit {
        Bytes deviceValue;
        std::deque<Bytes> queued;  // per write of it queued that has not begun, the bytes it sends
        bool sending = false;      // a write of the parameter is on the way
        bool heard = false;        // a reply told the value since the write began
        bool newerNotSent = false; // a later write was given up meanwhile
        bool entered = false;      // the online set shows a method page's entry
        Bytes windowEdit;          // a window's edit that entry hid from the set
        bool entryOnly = false;    // no window's edit: the entry alone made it
    };
    // Ends the write on the way; `took`: the device holds what it sent or
    // what a reply told since.
    bool End(IParameters& parameters, std::int32_t parameterId, const Bytes& sent, bool took);
    // A write of the pending edit will not be sent: the online set gets back
    // the device's value, or once the write on the way ends. Both locks held.
    bool GiveUp(IParameters& parameters, std::map<std::int32_t, PendingEdit>::iterator pending);
    // An edit with no write queued or on its way: nobody asked to write it.
    static bool IsUnwritten(const PendingEdit& edit);
    // Removes the queued write of `typed`, else the oldest; false when none was queued.
    static bool Unqueue(PendingEdit& edit, const Bytes& typed);

    const std::function<std::uint32_t()> m_confirmedConnection;
    std::mutex m_lock;
    std::map<std::int32_t, PendingEdit> m_pending;   // guarded by m_lock
    std::map<std::int32_t, std::uint32_t> m_knownOn; // guarded by m_lock: the connection a reply told it on
};
