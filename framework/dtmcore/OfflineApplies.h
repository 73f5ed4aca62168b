#pragma once
// COfflineApplies: what the stored data set's applies and discards take, on
// the frame's thread when the user interfaces ask for them. An apply takes
// the values pending then and stores exactly those when the worker gets to
// it: an entry typed later stays pending. A discard drops at once what is
// pending: the edit copy becomes the stored values with every apply still
// waiting laid over them, so that a later apply, discard, close or transfer
// neither stores nor loses what an earlier one took.
// Thread: Take, HasUnapplied, Typed and Discard on the frame's thread, Store on the worker,
// Forget on whichever thread ends an apply unstored. The data set's buffers
// are touched under the parameters' critical section; the list of waiting
// applies is guarded by its own lock, taken after that section when both are.
// Owner: the edit sessions, by value.
#include "platform/system/Types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBinaryBuffer;
class IParameters;
class IVirtualMemory;

// One value an apply stores: its parameter, its place in the data set's buffer and its bytes.
struct OfflineValue {
    std::int32_t id = 0;
    std::uint32_t offset = 0;
    std::vector<BYTE> bytes;
};
using OfflineValues = std::vector<OfflineValue>;

// A value an apply changed in the data set, as its display texts before and after.
struct StoredChange {
    std::wstring name;
    std::wstring from;
    std::wstring to;
};

class COfflineApplies {
public:
    using Taken = std::shared_ptr<const OfflineValues>;

    // The values that differ from the stored ones now, and those of the
    // applies still waiting as the edit copy holds them now, which the apply
    // will store; none without an edit copy (entries are then stored as typed).
    Taken Take(IParameters& parameters, IVirtualMemory& store);
    // Whether something is pending that no waiting apply took.
    bool HasUnapplied(IParameters& parameters, IVirtualMemory& store);
    // The window (view) that typed the pending value of the parameter: the
    // last one typed; it goes with the value into an apply or a discard.
    void Typed(std::int32_t id, const std::wstring& view);
    struct Dropped {
        bool any = false;                    // something was pending
        std::vector<std::wstring> entriesOf; // the windows that typed what was dropped
    };
    // Drops what is pending.
    Dropped Discard(IParameters& parameters, IVirtualMemory& store);
    struct Stored {
        bool changed = false; // a stored value changed
        std::vector<StoredChange> changes;
    };
    // Stores the apply's values as the data set's.
    Stored Store(IParameters& parameters, IVirtualMemory& store, const Taken& taken);
    // An apply that will store nothing: a discard no longer lays its values over.
    // Without parameters or store (none while the model goes) it only forgets.
    void Forget(IParameters* parameters, IVirtualMemory* store, const Taken& taken);

private:
    void Drop(const Taken& taken);
    // Tells the data set what the waiting applies will store, so that a
    // window shows those values as being stored, not as edits; under the
    // parameters' critical section.
    void Publish(IVirtualMemory& store);

    // The stored values with every apply still waiting laid over them.
    CBinaryBuffer Kept(const CBinaryBuffer& stored);

    std::mutex m_lock;
    std::vector<Taken> m_waiting; // guarded by m_lock; in the order they were taken
    // Who typed each pending value no apply took; guarded by m_lock.
    std::map<std::int32_t, std::wstring> m_typedIn;
};
