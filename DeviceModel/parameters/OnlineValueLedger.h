#pragma once
// COnlineValueLedger: for each value of the online data set, what the device
// is known to hold on the connection confirmed now, and what lies over it in
// the set: the engineer's edits (each named by its stamp from typed to its
// write's end) and the stores of the device work in hand (a method's, an
// action's). The set shows the top of these; the rest waits beneath it.
// What the device holds is known only from a reply (or an upload) of the
// connection confirmed now: a command that may change a value makes it
// unknown when it is sent (Sent), unless the device's refusal says it ran
// none of it (RanNothing), and another connection confirmed knows nothing
// yet. It alone marks a value of the set available, exactly while it is
// known (a failed read, or a method's result left over it, may mark a known
// one not available too); it marks every other not available at the start
// (ShowKnownOnly) and from the moment the confirmed connection changes.
// Every road asks it one question that changes nothing: a command what it
// carries for a value (Carries) and whether it reads it first
// (MustReadFirst), a printout whether the set shows the device's answer
// (IsDevicesAnswer); a reply and an upload follow one rule for what they
// show (Answered, Uploaded), which holds between an upload's own replies
// too (UploadInHand). The edit and write roads tell it what happened,
// each transition named after it and checking its precondition; a write in
// hand lives in a handle (WriteInHand) that ends it.
// Thread: any. Its state is guarded by the parameters' critical section
// (recursive), which every member takes; the set's bytes it reads and writes
// are guarded by the same. Owner: the parameter collection.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

class CBinaryBuffer;
class IParameters;
class IVirtualMemory;

// A point on the edit clock, one for the process; 0 comes before every edit.
using EditStamp = std::uint64_t;

// An accepted edit of an online value as its write names it: its stamp
// (0: no edit, the set's bytes as they were) and the bytes it typed.
struct TypedEdit {
    EditStamp stamp = 0;
    std::vector<unsigned char> bytes;
};

class COnlineValueLedger {
    // How the write in hand ends (see EndWrite).
    enum class WriteEnd { Taken, ReadBack, Failed };

public:
    using Bytes = std::vector<unsigned char>;
    static constexpr std::uint32_t kOnlineDataSet = 2;

    // What a command carries for a value, and why.
    struct Carried {
        enum class From {
            Write,       // the write in hand's own value, as its pre-write action left it
            Work,        // what the work in hand stored
            Device,      // what the device is known to hold on the connection confirmed now
            BeforeEdits, // unknown: the value the set held before any edit or store over it;
                         // a command that reads it reads it first
        };
        From from;
        Bytes bytes;
        bool operator==(const Carried&) const = default;
    };

    // What a command may change on the device once it is sent.
    struct Changes {
        enum class Reach {
            Nothing, // it only reads
            These,   // the values listed
        };
        Reach reach = Reach::Nothing;
        std::vector<std::int32_t> values; // for These
    };

    // Whether a command that carries a value reads it first.
    enum class ReadFirst {
        No,           // it carries what the device is known to hold, or the work's own bytes
        ForTheRecord, // the write in hand's own value: only the audit trail's "from" needs it
        Needed,       // it would carry what the device is not known to hold, or may hold no longer
    };

    // What a command that carries values does with the device.
    enum class CommandDoes {
        Read,   // it only reads: what the device is known to hold serves
        Change, // it may change the device: another master may have changed what it carries since
    };

    // A point in the run of replies: what a reply told after it is told since.
    // Each reply of an upload is a reply of its own.
    using ReplyMark = std::uint64_t;

    // What the device took of a write: the value it held when the write was
    // carried (none when that was not known), and what it holds since (what
    // the write carried, or what a reply told since).
    struct TakenWrite {
        std::optional<Bytes> before;
        Bytes after;
    };

    // The unit a write's number was typed under, as the device's unit known
    // now finds it.
    struct TypedUnder {
        enum class Unit {
            Held,    // the device holds it, or what it holds is not known
            Changed, // it was the device's unit when typed, and the device has left it since
            // The device was not known to hold it when typed (a unit typed
            // and not written, a unit write on its way) and does not hold it.
            NotHeld,
        };
        Unit unit;
        std::int32_t parameterId; // the value written
        Bytes typed;              // the unit shown when it was typed
        Bytes held;               // the device's unit known now; empty when not known
    };

    // Whether the audit trail records what the device held before the write.
    enum class Before { Recorded, NotRecorded };

    // The one write in hand, from the moment it leaves the queue until it
    // ends: taken, read back, not sent, or failed. A handle that is let go
    // without one of them ends it as failed. Thread: the worker's.
    class WriteInHand {
    public:
        WriteInHand(WriteInHand&& other) noexcept;
        WriteInHand& operator=(WriteInHand&&) = delete;
        WriteInHand(const WriteInHand&) = delete;
        WriteInHand& operator=(const WriteInHand&) = delete;
        ~WriteInHand();

        std::int32_t ParameterId() const { return m_parameterId; }
        // Whether a command carried it (its bytes may have reached the device).
        bool WasCarried() const;
        // The device took what it carried; none when no command carried it.
        std::optional<TakenWrite> Took();
        // A read-back told what the device holds: taken when that is what it carried.
        std::optional<TakenWrite> ReadBack();
        // Not sent: its edit ends, or stays as one nobody asked to write when
        // the write failed for want of the values its command carries.
        enum class ItsEdit { Ends, StaysUnwritten };
        void NotSent(ItsEdit edit);
        void Failed();

    private:
        friend class COnlineValueLedger;
        WriteInHand(COnlineValueLedger& ledger, std::int32_t parameterId, TypedEdit typed);
        std::optional<TakenWrite> End(WriteEnd end);

        COnlineValueLedger* m_ledger; // null once ended
        std::int32_t m_parameterId;
        TypedEdit m_typed;
    };

    explicit COnlineValueLedger(IParameters& parameters) : m_parameters(parameters) {}
    COnlineValueLedger(const COnlineValueLedger&) = delete;
    COnlineValueLedger& operator=(const COnlineValueLedger&) = delete;

    // `confirmed`: the connection whose device is confirmed, 0 for none and
    // from the moment it ended; called under the parameters' lock, so it
    // takes no lock.
    void SetConfirmedConnection(std::function<std::uint32_t()> confirmed);
    // Every value of the online set not known on the connection confirmed
    // now is marked not available: at the start, where nothing is known
    // yet, and whenever the confirmed connection changed or ended (what the
    // device there told is no answer of the one confirmed now).
    void ShowKnownOnly();
    // The stamp of work asked for now.
    static EditStamp Now() { return s_clock.load(); }
    // The online set's bytes of the value; empty when it has none.
    Bytes BytesInSet(std::int32_t parameterId);

    // --- The device work in hand, on the thread that runs it

    // Work first asked for at `askedAt` begins; nested work keeps the earliest stamp.
    void BeginWork(EditStamp askedAt);
    // The outermost work ended: its stores end (a window's edit under one
    // shows again; a method page's entry no reply told gives way to what it hid).
    void EndWork();
    // The stamp of the work in hand; asked for now when none is.
    EditStamp WorkAskedAt();
    // A setter stored the online set's value (changed or not), not a reply
    // nor this ledger: on the thread of the work in hand, that work stored it.
    void StoredInSet(std::int32_t parameterId);
    // A method page stored the engineer's entry (the work's store) over
    // `before`, which the set gets back when the work ends before a reply
    // told the value.
    void EnteredInMethod(std::int32_t parameterId, Bytes before);
    // A post-read action turned the answer just stored into the set's own
    // form: what the set shows is the device's answer still.
    void Decoded(std::int32_t parameterId);

    // --- A command on its way: the questions change nothing

    // What a command sends for the value: what its own work typed or stored,
    // else what the device is known to hold, else the value before any edit,
    // never an edit that is not the work's.
    Carried Carries(std::int32_t parameterId);
    // Whether a command that carries the value reads it first: it would carry
    // what the device is not known to hold, or, as one that may change the
    // device, what the device held when last told (another master may have
    // changed it since), not what its work typed or stored (Needed); or it is
    // the write in hand's value, whose value before the write the audit trail
    // records (ForTheRecord): read before a command that changes the device,
    // else when not known.
    ReadFirst MustReadFirst(std::int32_t parameterId, CommandDoes does);
    // The reply told so far; a value read after it is told since (ToldSince).
    ReplyMark Replies();
    // Whether a reply after `mark` told the value, on the connection confirmed now.
    bool ToldSince(std::int32_t parameterId, ReplyMark mark);
    // The value a read asked for was not told: what was told of it before is
    // no longer taken as what the device holds.
    void NotToldWhenAsked(std::int32_t parameterId);
    // The unit the number of the write in hand is in, when a command carries
    // it (`carried`); none for a value without one. The write must know the
    // device's unit before it is sent.
    std::optional<std::int32_t> UnitOfWriteInHand(const std::vector<std::int32_t>& carried);
    // The unit the write in hand's number was typed under, against the
    // device's unit known now; none without a write in hand or a unit.
    std::optional<TypedUnder> UnitUnderWriteInHand();
    // The units of the numbers the work in hand stored (a method's) that a
    // command carries (`carried`): the command must know the device's units
    // before it is sent.
    std::vector<std::int32_t> UnitsOfWorkStores(const std::vector<std::int32_t>& carried);
    // Whether the device's unit, known now, of a number the work in hand
    // stored and `carried` holds differs from the one known when it was stored.
    bool UnitChangedUnderWorkStores(const std::vector<std::int32_t>& carried);
    // A command carrying `carried` is sent now: the write in hand among them
    // is carried, and every value it may change is unknown until a reply
    // tells it; the set marks each one not available.
    void Sent(const std::vector<std::int32_t>& carried, const Changes& changes);
    // The command sent last was refused with a code that says the device ran
    // none of it: each value its send made unknown that nothing told since is
    // known again as it was, where it was known on the connection confirmed now.
    void RanNothing();

    // --- Replies and uploads, under one rule

    // A reply begins to tell values, now: a unit it tells is the unit of the
    // values it tells, and a unit that differs from the one known makes
    // every other value in it unknown.
    void ReplyBegins();

    // A reply tells what the device holds: known from now on. Whether the
    // reply may store it in the set: not over the write in hand before a
    // command carried it, nor over an edit whose write is queued, nor over
    // one accepted since the work was asked for (`askedAt`); an edit nobody
    // asked to write, accepted before, gives way, as does the work's store.
    bool Answered(std::int32_t parameterId, std::span<const unsigned char> bytes, EditStamp askedAt);
    // An upload asked for at `askedAt` read the values `read` into `uploaded`
    // (the stored set it left), which becomes the bytes that replace the
    // online set's: each value one of its replies told is told as that reply
    // tells it (as late in the run of replies, as old), and the set takes it
    // where a reply would store it; a value no reply of it told keeps the
    // set's bytes, and one still to read again (UploadInHand::ToReadAgain)
    // keeps them as no longer known. Call with the parameters' critical
    // section held.
    void Uploaded(CBinaryBuffer& uploaded, const std::vector<std::int32_t>& read, EditStamp askedAt);
    // Whether the set shows the device's answer, told on `connection` (the
    // one open now) and unchanged since.
    bool IsDevicesAnswer(std::int32_t parameterId, std::uint32_t connection);
    // Whether the set shows the value's unit as the device is known to hold
    // it now; true for a value without one. A number shown under any other
    // unit (one typed and not written, one no reply told) is no number of the
    // device's, whatever the device told of it in the unit it holds.
    bool ShowsUnitHeld(std::int32_t parameterId);

    // The upload in hand, reply by reply, from its first exchange until its
    // handle ends it: the unit rule holds inside it as between replies.
    // Ended without Completed (failed, cancelled), what its replies told
    // stays out of the online set, yet is heard: a value one of them told
    // otherwise than the device was known to hold, and every value in a unit
    // one told otherwise, is no longer known (a completed one tells them all
    // through Uploaded). Thread: the worker's.
    class UploadInHand {
    public:
        UploadInHand(UploadInHand&& other) noexcept;
        UploadInHand& operator=(UploadInHand&&) = delete;
        UploadInHand(const UploadInHand&) = delete;
        UploadInHand& operator=(const UploadInHand&) = delete;
        ~UploadInHand();

        // The values a reply of the upload told in a unit that a later reply
        // showed the device has left, or before any reply told their unit:
        // none is the device's until a reply tells it again.
        std::vector<std::int32_t> ToReadAgain() const;
        // The upload completed: what it read is told through Uploaded.
        void Completed();

    private:
        friend class COnlineValueLedger;
        explicit UploadInHand(COnlineValueLedger& ledger) : m_ledger(&ledger) {}

        COnlineValueLedger* m_ledger; // null once moved from
    };
    // An upload begins to read into the stored set: from now on each of its
    // replies tells what it told (UploadReplied).
    UploadInHand BeginUpload();
    // A reply of the upload in hand stored these values, each with its bytes,
    // now; nothing without an upload reading.
    void UploadReplied(const std::vector<std::pair<std::int32_t, Bytes>>& told);
    // Whether an upload is reading: begun, and neither completed nor ended.
    bool UploadReading();

    // --- The engineer's edits and their writes

    // The set took an edit of the value: its stamp. `before`: what the set
    // held just before, read in the same hold of the parameters' lock.
    EditStamp Edited(std::int32_t parameterId, Bytes before);
    // The queue is about to take a write of the value: the edit the set
    // holds (under a work's store, the window's edit it hides) and its bytes.
    TypedEdit WriteQueued(std::int32_t parameterId);
    // A write of `typed` still queued will not be sent (refused, cancelled,
    // flushed, not checked): its edit ends unless another write of it waits
    // or is in hand. The write in hand ends through its handle.
    void NotSent(std::int32_t parameterId, const TypedEdit& typed);
    // The write of `typed` leaves the queue and is in hand until the handle
    // ends; none when the value has nothing to send or a write is in hand.
    std::optional<WriteInHand> BeginWrite(std::int32_t parameterId, const TypedEdit& typed, Before before);
    // Whether a write is in hand (begun and not ended).
    bool HasWriteInHand();
    // Around the write's pre-write actions: the set holds the write's bytes
    // for them, also over an edit typed while they run (they hold the
    // values' lock only while they touch a value, never while they wait for
    // the user or the device), and the write takes them as the actions left
    // them; the set then shows its top again.
    void ShowWriteInHand();
    void TakeWriteInHand();
    // Whether a read-back may ask the device over the value: no edit newer
    // than the one the write in hand sends waits for its own write.
    bool MayReadBack(std::int32_t parameterId);

private:
    enum class Origin { Answer, Other };
    // A reply: its place in the run of replies, and when it came
    // (CParameterBase::Now); a value is as old as the reply that told it.
    struct Reply {
        ReplyMark mark = 0;
        std::int64_t at = 0;
    };
    struct Known {
        std::uint32_t connection;
        Bytes bytes;
        Reply reply; // the reply that told it
    };
    // The unit a number was typed under; both empty for a value without one.
    struct UnitTyped {
        Bytes shown; // the unit the set showed
        Bytes held;  // the device's unit known then; empty when not known
    };
    struct Edit {
        EditStamp stamp;
        Bytes bytes;
        std::uint32_t writesQueued = 0; // none: nobody asked to write it
        UnitTyped unit;
    };
    enum class WriteStage {
        Begun,    // its edit's bytes, before its pre-write actions
        Acting,   // its pre-write actions run on the bytes the set shows for them
        Taken,    // as its pre-write actions left them
        Carried,  // a command carries them
        Answered, // a reply told the value since
    };
    struct WriteOnItsWay {
        EditStamp edit;
        Bytes bytes;
        WriteStage stage;
        Before recorded;
        std::optional<Bytes> before; // what the device was known to hold when a command carried it
        UnitTyped unit;              // the unit its number was typed under
    };
    struct WorkStore {
        Bytes bytes;
        EditStamp over;                   // the newest edit it lies over; newer edits lie over it
        std::optional<Bytes> entryBefore; // a method page's entry: what it hid
        Bytes unit;                       // the device's unit known when it was stored; empty when none was
    };
    enum class Top { Base, Edit, WorkStore, Write };
    struct Value {
        Bytes base; // what the set shows when nothing lies over it
        Origin baseIs = Origin::Other;
        std::optional<Known> device;
        std::vector<Edit> edits; // oldest first; only the last may be one nobody asked to write
        std::optional<WriteOnItsWay> write;
        std::optional<WorkStore> work;
    };
    struct Work {
        EditStamp askedAt;
        std::thread::id thread;
        std::uint32_t depth;
    };
    IVirtualMemory* Online();
    // The value's unit in the online set; none for a value without one.
    std::optional<std::int32_t> UnitOf(std::int32_t parameterId);
    // The values in the unit: those whose unit it is, and those its own write re-reads.
    std::vector<std::int32_t> InUnit(std::int32_t unitId);
    // The unit's bytes the set shows; empty for a value without one.
    Bytes UnitShown(std::int32_t parameterId);
    // The unit's bytes the device is known to hold now (a window's edit of
    // the unit may show over them); empty when unknown or for a value without one.
    Bytes UnitKnown(std::int32_t parameterId);
    // The unit a number of the value typed now is typed under.
    UnitTyped UnitTypedNow(std::int32_t parameterId);
    // A reply told the unit `bytes` over `before`: the values in it that no
    // reply from `from` on told (this reply, or the upload's) are unknown.
    void UnitTold(std::int32_t unitId, const Bytes& before, std::span<const unsigned char> bytes,
                  ReplyMark from);
    std::uint32_t Confirmed() const { return m_confirmed ? m_confirmed() : 0; }
    // The value's record, made from what the set shows when it has none.
    Value& Record(std::int32_t parameterId);
    Value* Find(std::int32_t parameterId);
    // What the device is known to hold on the connection confirmed now; null when unknown.
    const Known* KnownNow(const Value* value) const;
    static Top TopOf(const Value& value);
    static const Bytes& TopBytes(const Value& value);
    // The set gets the top's bytes where it holds others.
    void Reshow(std::int32_t parameterId, const Value& value);
    // Drops the record of a value that nothing lies over and nothing is known of.
    void Tidy(std::int32_t parameterId);
    // How the windows hear that the set's mark changed: now, or by the
    // notification of the value the caller writes into the set next.
    enum class Heard { Now, WithTheValue };
    // `reply` told the value (for the unit rule, with every reply from
    // `from` on): whether the set shows what it told.
    bool Told(std::int32_t parameterId, Value& value, std::span<const unsigned char> bytes, EditStamp askedAt,
              const Reply& reply, ReplyMark from, Heard heard = Heard::Now);
    // The device may have changed the value unheard, or what was told of it
    // came on another connection: it is unknown, and the set marks it not
    // available. Drops a record left with nothing in it.
    void Unheard(std::int32_t parameterId);
    // The online set's mark of whether the device's value is known (the
    // parameter's available flag); its windows hear of a change: a value
    // received when it becomes known, shown anew when it no longer is.
    void MarkAvailable(std::int32_t parameterId, bool available, Heard heard = Heard::Now);
    // The edit named by `stamp`; null when none.
    static Edit* FindEdit(Value& value, EditStamp stamp);
    // A queued write of the edit leaves the queue; the edit ends when no
    // other write of it is queued, or stays nobody's when `keep`.
    static void Unqueue(Value& value, EditStamp stamp, bool keep);
    // Whether an edit of the value waits for its queued write.
    static bool WaitsForItsWrite(const Value& value);
    // Whether an edit was accepted since work asked for at `askedAt`.
    static bool EditedSince(const Value& value, EditStamp askedAt);
    // Whether the write in hand of the value is not carried yet.
    static bool WriteNotCarried(const Value& value);
    std::optional<TakenWrite> EndWrite(std::int32_t parameterId, WriteEnd end);
    // The write in hand of `typed` is not sent; its edit stays nobody's when `keepsEdit`.
    void EndUnsent(std::int32_t parameterId, const TypedEdit& typed, bool keepsEdit);
    void EndStores();
    // The set shows the bytes: no device told them now, the windows hear them shown.
    void WriteInSet(std::int32_t parameterId, const Bytes& bytes);
    // The set shows what the device is known to hold: it is as old as the
    // reply that told it, however often it was put back since.
    void AgeAsTold(std::int32_t parameterId, const Value& value);

    // What the upload in hand told, reply by reply, from its first reply
    // until Uploaded takes it over (or it ends without completing).
    struct UploadTold {
        enum class Stage {
            Reading,   // its replies come
            Completed, // its replies are told through Uploaded
        };
        struct ToldValue {
            Reply reply;
            Bytes bytes;
        };
        Stage stage = Stage::Reading;
        ReplyMark begun = 0;                                     // the reply before its first
        std::map<std::int32_t, std::vector<std::int32_t>> units; // each unit and its values (InUnit)
        // Each value as the replies that told it told it, oldest first.
        std::map<std::int32_t, std::vector<ToldValue>> told;
    };
    // See UploadInHand::ToReadAgain.
    std::vector<std::int32_t> UploadToReadAgain() const;
    // The upload in hand ended without completing: see UploadInHand. Called
    // with the parameters' critical section held.
    void UploadNotCompleted();

    static std::atomic<EditStamp> s_clock;

    IParameters& m_parameters;
    std::function<std::uint32_t()> m_confirmed;
    // All guarded by the parameters' critical section.
    std::map<std::int32_t, Value> m_values;
    std::optional<Work> m_work;
    std::optional<std::int32_t> m_writeInHand;
    Reply m_reply;                      // the reply telling values now, or the last that did
    std::optional<UploadTold> m_upload; // none while no upload is in hand
    // What the command sent last made unknown, as it was known (RanNothing).
    struct MadeUnknown {
        std::int32_t parameterId;
        Known known;
        Origin baseIs;
    };
    std::vector<MadeUnknown> m_madeUnknownBySend;
};
