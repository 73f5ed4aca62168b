#pragma once
// CEditStamps: the edits of the online data set, each known by its stamp on
// one clock, and the one rule every store into the online set follows: a
// value is stored only if no edit of it was accepted since the work that
// carries it was first asked for. Work takes its stamp once, when it is asked
// for, and keeps it through everything that serves it (busy retries,
// more-status reads, related reads, a read-back), so that an edit typed
// meanwhile is never overwritten and its own write sends it.
// An edit's stamp is its identity for its whole life: its write is queued,
// sent and ended naming it (TypedEdit), and "a newer edit" is one with a
// later stamp, never one with other bytes. The rest of an edit's life (its
// writes queued and on their way) is kept in one place above, the DTM core's
// held values (CDeviceHeldValues): only it changes the stamps, and it ends
// an edit and its stamp in one step.
// The clock is one for the process: stamps of the data sets of another
// device model compare with these.
// Thread: any; m_lock guards m_lastEdit and is taken last (after the
// parameters' critical section). Owner: the parameter collection.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class CBinaryBuffer;
class IVirtualMemory;

// A point on the edit clock; 0 comes before every edit.
using EditStamp = std::uint64_t;

// An accepted edit of an online value as its write carries it: its stamp,
// which names it, and the bytes it typed.
struct TypedEdit {
    EditStamp stamp = 0;
    std::vector<unsigned char> bytes;
};

class CEditStamps {
public:
    // The stamp of work asked for now.
    static EditStamp Now() { return s_clock.load(); }
    // An engineer's edit of the value was accepted into the online set: its stamp.
    EditStamp Edited(std::int32_t parameterId);
    // The edit the online set holds of the value; 0 for none.
    EditStamp Last(std::int32_t parameterId) const;
    // The online set holds an earlier edit again, whose write is still to
    // come: a later one ended without its value staying.
    void HoldsAgain(std::int32_t parameterId, EditStamp edit);
    // The value's edits ended without their value staying (given up, put
    // back): nothing of them keeps a reply out any more.
    void Ended(std::int32_t parameterId);
    // The rule: whether a value carried by work asked for at `askedAt` may be
    // stored into the online set.
    bool MayStore(std::int32_t parameterId, EditStamp askedAt) const;
    // The rule for a whole data set taken over into the online one (an
    // upload's): each value edited since `askedAt` takes the online set's
    // bytes into `incoming`. Call with the parameters' critical section held.
    void KeepEditedSince(EditStamp askedAt, IVirtualMemory& online, CBinaryBuffer& incoming) const;

private:
    static std::atomic<EditStamp> s_clock;

    mutable std::mutex m_lock;
    std::map<std::int32_t, EditStamp> m_lastEdit; // guarded by m_lock
};
