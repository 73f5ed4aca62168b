#pragma once
// COfflineEditCopy: the one owner of the stored data set's edit copy and of
// the engineer's entries in it. An entry is what a window typed: the bytes
// at one place of the data set, and the window (named by the entry's edit
// action 5 right after the value was taken). An entry is pending until an
// apply takes it (Take), then waits with that apply until the worker stores
// it (Store) or the apply ends unstored (Return: pending again, or dropped
// while a transfer holds the copy). A discard drops the pending entries
// (Discard) and names the windows whose values went.
// The edit copy holds nothing of its own: after every step it is the stored
// values with the waiting applies laid over them in the order they were
// taken, and the pending entries over those (Show). It is never read back as
// a source of entries: an apply stores exactly the entries it took, and a
// later apply never takes an earlier one's value.
// A transfer holds the copy from when the frame asks for it until it ends
// (HoldForTransfer, TransferEnded): it takes no entry meanwhile, so that what
// an upload stores or a download sends is the stored set alone, and its end
// shows the stored set it left. The entries pending when it was asked for it
// drops as a discard does.
// An apply with nothing pending was asked for the entries pending last, by a
// window that had not yet heard what became of them: when an apply took
// them, it waits behind that apply; when they were dropped (a discard, a
// transfer, cancelled or not), it waits for nothing and stores nothing.
// Thread: Type, Name, Take, HasUnapplied, Discard, HoldForTransfer and
// State on the frame's thread, Store and TransferEnded on the worker, Return
// on whichever thread ends an apply unstored. The data set's buffers are
// touched under the parameters' critical section, which every step takes
// first; the entries, applies and holds are guarded by m_lock, taken after it.
// Owner: the edit sessions, by value.
#include "platform/system/Types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CBinaryBuffer;
class IParameters;
class IVirtualMemory;

// One value the engineer typed: its parameter, its place in the data set's
// buffer, its bytes, and the window that typed it (none until it names itself).
struct OfflineEntry {
    std::int32_t id = 0;
    std::uint32_t offset = 0;
    std::vector<BYTE> bytes;
    std::optional<std::wstring> window;
};
using OfflineEntries = std::vector<OfflineEntry>;

// A value an apply changed in the data set, as its display texts before and after.
struct StoredChange {
    std::wstring name;
    std::wstring from;
    std::wstring to;
};

class COfflineEditCopy {
public:
    // An apply, known by the entries it took.
    using Taken = std::shared_ptr<const OfflineEntries>;
    enum class Copy { Open, HeldForTransfer };

    // The text of a value refused while a transfer holds the copy.
    static constexpr const wchar_t* kHeldForTransferKey = L"OFFLINE_EDITS_HELD_FOR_TRANSFER";

    // Whether entries are taken now.
    Copy State();

    // --- Entries
    // The engineer types a value of the parameter: `set` writes it into the
    // edit copy and answers why it was refused (empty: taken). Taken, the
    // parameter's place and every other place the value changed become
    // pending entries. Precondition: the copy is open; while a transfer holds
    // it, `set` is not called and the refusal says why.
    std::wstring Type(IParameters& parameters, IVirtualMemory& store, std::int32_t id,
                      const std::function<std::wstring()>& set);
    // The window names itself as the one that typed the entries not yet named.
    void Name(const std::wstring& window);
    // Whether a pending entry shows another value than the stored one with
    // the waiting applies laid over it.
    bool HasUnapplied(IParameters& parameters, IVirtualMemory& store);

    // --- Applies
    // An apply takes every pending entry: they wait with it from now on.
    // With nothing pending after the entries pending last were dropped, it
    // was asked for what went: it takes nothing and waits for nothing.
    Taken Take(IParameters& parameters, IVirtualMemory& store);
    struct Stored {
        bool changed = false; // a stored value changed
        std::vector<StoredChange> changes;
    };
    // Stores the entries the apply took as the data set's; none for an apply
    // that does not wait (it ended, or was asked for what a transfer dropped),
    // which stores nothing.
    std::optional<Stored> Store(IParameters& parameters, IVirtualMemory& store, const Taken& taken);
    // An apply that will store nothing: its entries are pending again, but
    // where a later entry took the place; dropped while a transfer holds the
    // copy, which takes no entry (as a discard drops them). Without
    // parameters or store (none while the model goes) it only ends.
    // Precondition: the apply waits.
    void Return(IParameters* parameters, IVirtualMemory* store, const Taken& taken);

    // --- Discards
    struct Dropped {
        bool any = false;                    // a value shown as modified went
        std::vector<std::wstring> entriesOf; // the windows that typed those values
        // Every window whose entry went, its value shown as modified or not:
        // none of what such a window counted as pending is left.
        std::vector<std::wstring> windows;
    };
    // Drops every pending entry, for a discard or a transfer asked for; the
    // waiting applies stay.
    Dropped Discard(IParameters& parameters, IVirtualMemory& store);

    // --- Transfers
    // A transfer asked for holds the copy until the hold ends, which it does
    // once, by End or its destruction.
    class TransferHold {
    public:
        TransferHold() = default;
        explicit TransferHold(std::function<void()> end) : m_end(std::move(end)) {}
        TransferHold(TransferHold&& other) noexcept : m_end(std::exchange(other.m_end, nullptr)) {}
        TransferHold& operator=(TransferHold&& other) noexcept;
        TransferHold(const TransferHold&) = delete;
        TransferHold& operator=(const TransferHold&) = delete;
        ~TransferHold() { End(); }
        void End();

    private:
        std::function<void()> m_end;
    };
    // `ended` runs when the hold ends; it calls TransferEnded.
    TransferHold HoldForTransfer(IParameters& parameters, std::function<void()> ended);
    // The transfer ended: the edit copy shows the stored set it left, with
    // what waits or is pending over it. Without parameters or store it only
    // ends. Precondition: a transfer holds the copy.
    void TransferEnded(IParameters* parameters, IVirtualMemory* store);

private:
    // Lays the stored values, the waiting applies and the pending entries
    // into the edit copy, and tells the data set what the applies will store;
    // under the parameters' critical section and m_lock.
    void Show(IVirtualMemory& store);
    // The stored values with the waiting applies laid over them; under m_lock.
    CBinaryBuffer Base(const CBinaryBuffer& stored) const;
    // Whether the apply waits; under m_lock.
    bool Waits(const Taken& taken) const;
    // Drops every pending entry; under the parameters' critical section and m_lock.
    Dropped DropPending(IVirtualMemory& store);
    void Forget(const Taken& taken);
    // The entries of a returned apply are dropped, as a discard drops them, or pending again.
    void GiveBack(const Taken& taken);

    std::mutex m_lock;
    // Guarded by m_lock: the pending entries by place, the waiting applies in
    // the order they were taken, and the transfers holding the copy.
    std::map<std::uint32_t, OfflineEntry> m_pending;
    std::vector<Taken> m_waiting;
    std::uint32_t m_transferHolds = 0;
    // What became of the entries pending last, which an apply with nothing
    // pending was asked for; guarded by m_lock.
    enum class LastEntries { NoneYet, TakenByAnApply, Dropped };
    LastEntries m_lastEntries = LastEntries::NoneYet;
};
