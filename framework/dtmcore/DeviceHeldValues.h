#pragma once
// CDeviceHeldValues: what the DTM knows of the values the device holds, and the pending edits of the online
// set: the one place of an edit's life.
// The device's value: what a reply (read, write, method, upload) told on the connection open now, since
// nothing ran that may have changed it unheard (a method, a download, a raw command, a write whose outcome
// was lost). A write of one value of a command sends the others only as such values: for a pending edit of
// another value, the device's value it keeps.
// An edit's life: accepted (Edited gives it its stamp, its identity from then on) -> its write queued
// (WriteQueued) or refused (WriteRefused) -> on its way (Sending) -> ended: taken (Took), refused, lost or
// never sent (PutBack), or replaced: by a newer edit, or, with no write asked for, by the replies and uploads
// of work asked for after it. A write not sent for want of the other values its command carries leaves its
// edit as one nobody asked to write (KeepUnsent). Queued writes, the write on its way and "a newer edit" are
// known by their edits' stamps, never by their bytes: two edits may type the same bytes.
// A pending edit: an accepted edit of an online value whose write is queued or on its way. It keeps the
// device's value of before the edit, replaced by every reply that carries the value; no reply stores over it
// until its write begins. Each write sends the bytes its edit typed, whenever it runs and however often it
// is tried. A write the device did not take, or whose outcome nobody could learn, puts the device's value
// back into the online set, so that the set and everything shown or saved from it hold what the device
// holds; a write the device took ends the pending edit. A write ends for its own edit: a newer edit, made
// while it was on the way, stays in the online set for its own write, which then keeps what the device holds
// by the end of the first. A write that will not be sent takes its edit out of the online set: the set gets
// back the edit whose write is still queued, else the device's value (once a write on the way ends, which
// tells what the device holds); a newer edit stays. An edit that ends without its value staying ends its
// stamp in the same step: no reply is kept out for it.
// A method page's entry is an edit of the work that runs the method, with no stamp of its own: the method's
// commands send it, its replies end it, and it ends with that work, its value then what the device told
// since, else what it held. A window's edit it hid from the online set shows again then, for its own write;
// a write of it asked meanwhile writes the window's edit, and that write cancelled or refused ends the
// window's edit, never the entry. A command no write gave its values carries, for
// any other pending edit, the device's value it keeps.
// Thread: Edited, WriteQueued and WriteRefused on the frame's thread, DeviceHolds and the method's entries
// on the worker, all with the parameters' critical section held; the others on the worker or the thread
// that removes queued writes. m_lock guards the maps; the parameters' critical section is taken before
// m_lock, and the edit stamps' lock after it, when they are. Owner: the DTM core, by value.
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

    // The online set took an edit of the parameter: its stamp, which names
    // it from now on. `before` is what the set held just before, read in the
    // same hold of the parameters' lock, which the caller holds. Kept unless
    // a pending edit is kept already: the device still holds its value until a write ends.
    // Over a method page's entry, this edit holds the set from now on.
    EditStamp Edited(IParameters& parameters, std::int32_t parameterId, Bytes before);
    // The queue is about to take a write of the parameter: the edit the
    // online set holds (under a method page's entry, the window's edit it
    // hid) and its bytes, which the write sends, whenever it runs.
    TypedEdit WriteQueued(IParameters& parameters, std::int32_t parameterId);
    // The queue did not take the write of `typed` that WriteQueued announced.
    void WriteRefused(IParameters& parameters, std::int32_t parameterId, const TypedEdit& typed);
    // The write of `typed` starts with its bytes (none: the online ones),
    // which it returns, marked as on the way until Took or PutBack.
    Bytes Sending(IParameters& parameters, std::int32_t parameterId, const TypedEdit& typed);
    // What a write of another value carries for this one: the device's value
    // a pending edit keeps, else the online bytes. Empty when it has none.
    Bytes DeviceValue(IParameters& parameters, std::int32_t parameterId);
    // Whether the online set holds a newer edit than the one whose write is
    // on its way: it waits for its own write, and no read-back asks over it.
    bool NewerEditThanSent(IParameters& parameters, std::int32_t parameterId);
    // A write failed. `sent` empty: the write of `typed` was never sent.
    // Else the write on the way ended: the device's value goes back unless a
    // newer edit, whose write follows, holds the set. False when nothing was put back.
    bool PutBack(IParameters& parameters, std::int32_t parameterId, const Bytes& sent = {},
                 const TypedEdit& typed = {});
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
    // The write of `typed` was not sent, and its edit stays the engineer's:
    // the online set keeps it as an edit nobody asked to write.
    void KeepUnsent(std::int32_t parameterId, const TypedEdit& typed);

    // --- A method page's entries

    // Called with the parameters' critical section held.
    void EnteredInMethod(IParameters& parameters, std::int32_t parameterId, Bytes before) override;
    Bytes CarriedInPlace(std::int32_t parameterId) override;
    // The work that ran the method ended: so do its entries.
    void EndMethodEntries(IParameters& parameters);

private:
    struct PendingEdit {
        Bytes deviceValue;
        std::deque<TypedEdit> queued; // per write of it queued that has not begun, its edit, oldest first
        bool sending = false;         // a write of the parameter is on the way
        EditStamp sendingEdit = 0;    // the edit whose write is, or was last, on the way
        bool heard = false;           // a reply told the value since the write began
        EditStamp givenUp = 0;        // the latest edit whose write was given up while one was on the way
        bool entered = false;         // the online set shows a method page's entry
        TypedEdit windowEdit;         // a window's edit that entry hid from the set; no bytes: none
        bool entryOnly = false;       // no window's edit: the entry alone made it
    };
    using Pending = std::map<std::int32_t, PendingEdit>::iterator;
    // Ends the write on the way; `took`: the device holds what it sent or
    // what a reply told since.
    bool End(IParameters& parameters, std::int32_t parameterId, const Bytes& sent, bool took);
    // The write of `edit` will not be sent: if the online set holds that
    // edit, it gets back the edit whose write is still queued, else the
    // device's value, or once the write on the way ends. Both locks held.
    bool NotSent(IParameters& parameters, Pending pending, EditStamp edit);
    // The write of the edit a method page's entry hides will not be sent:
    // that edit ends, and the entry stays in the online set. Both locks held.
    bool EndHidden(IParameters& parameters, PendingEdit& record, std::int32_t parameterId);
    // The pending edit ends; unless its value stays, the online set gets back
    // the device's value and the edit's stamp ends with it. Both locks held.
    bool Finish(IParameters& parameters, Pending pending, bool valueStays);
    // An edit with no write queued or on its way: nobody asked to write it.
    static bool IsUnwritten(const PendingEdit& edit);
    // Removes a queued write of `edit`; false when none was queued.
    static bool Unqueue(PendingEdit& edit, EditStamp stamp);

    const std::function<std::uint32_t()> m_confirmedConnection;
    std::mutex m_lock;
    std::map<std::int32_t, PendingEdit> m_pending;   // guarded by m_lock
    std::map<std::int32_t, std::uint32_t> m_knownOn; // guarded by m_lock: the connection a reply told it on
};
