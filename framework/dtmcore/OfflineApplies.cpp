#include "framework/dtmcore/OfflineApplies.h"

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/parameters/ValueWrapper.h"
#include "framework/foundation/AutoLock.h"

#include <algorithm>

namespace {

// The edit copy and the stored values; null while no edit session is open.
struct Buffers {
    CBinaryBuffer* edit = nullptr;
    CBinaryBuffer* stored = nullptr;
};

Buffers EditSession(IVirtualMemory& store) {
    CBinaryBuffer* edit = store.GetBuffer(true);
    CBinaryBuffer* stored = store.GetBuffer(false);
    if (!edit || !stored || edit == stored)
        return {};
    return {edit, stored};
}

bool Fits(const OfflineValue& value, const CBinaryBuffer& buffer) {
    return std::uint64_t{value.offset} + value.bytes.size() <= buffer.GetLength();
}

// Writes the values into the buffer; the parameters whose bytes changed.
std::vector<std::int32_t> LayOver(CBinaryBuffer& buffer, const OfflineValues& values) {
    std::vector<std::int32_t> changed;
    for (const OfflineValue& value : values) {
        if (!Fits(value, buffer) || value.bytes.empty())
            continue;
        const BYTE* place = buffer.GetData() + value.offset;
        if (std::equal(value.bytes.begin(), value.bytes.end(), place))
            continue;
        buffer.Write(value.bytes.data(), static_cast<std::uint32_t>(value.bytes.size()), value.offset);
        changed.push_back(value.id);
    }
    return changed;
}

// The display texts of the parameters, as the edit copy holds them.
std::vector<std::wstring> TextsOf(IVirtualMemory& store, const std::vector<std::int32_t>& ids) {
    std::vector<std::wstring> texts;
    for (const std::int32_t id : ids) {
        try {
            texts.push_back(store.GetPrimitiveParameter(id)->GetEngineeringValue());
        } catch (...) {
            texts.emplace_back(); // a value without a text is recorded all the same
        }
    }
    return texts;
}

// What the stored values changed from and to: the edit copy holds each in turn.
std::vector<StoredChange> Describe(IVirtualMemory& store, CBinaryBuffer& edit, const CBinaryBuffer& before,
                                   const CBinaryBuffer& after, const std::vector<std::int32_t>& ids) {
    edit = before;
    const std::vector<std::wstring> from = TextsOf(store, ids);
    edit = after;
    const std::vector<std::wstring> to = TextsOf(store, ids);
    std::vector<StoredChange> changes;
    for (std::size_t place = 0; place < ids.size(); ++place) {
        const CParameterBase* parameter =
            store.HasParameter(ids[place]) ? store.GetParameter(ids[place]) : nullptr;
        changes.push_back({parameter ? parameter->GetName() : std::wstring(), from[place], to[place]});
    }
    return changes;
}

// The edit copy's bytes at the place of `earlier`, unless `values` holds that place already.
void TakeAlso(OfflineValues& values, const OfflineValue& earlier, const CBinaryBuffer& edit) {
    if (!Fits(earlier, edit) || std::ranges::any_of(values, [&](const OfflineValue& taken) {
            return taken.offset == earlier.offset;
        }))
        return;
    const BYTE* bytes = edit.GetData() + earlier.offset;
    values.push_back({earlier.id, earlier.offset, std::vector<BYTE>(bytes, bytes + earlier.bytes.size())});
}

// Whether the parameter's value differs between the two buffers.
bool Differs(IVirtualMemory& store, std::int32_t id, const CBinaryBuffer& one, const CBinaryBuffer& other) {
    CValueWrapper* wrapper = nullptr;
    try {
        wrapper = store.GetPrimitiveParameter(id)->GetValueWrapper();
    } catch (...) {
        return false;
    }
    if (!wrapper || wrapper->GetOffset() < 0)
        return false;
    const OfflineValue place{id, static_cast<std::uint32_t>(wrapper->GetOffset()),
                             std::vector<BYTE>(wrapper->GetSize())};
    if (!Fits(place, one) || !Fits(place, other))
        return false;
    return !std::equal(one.GetData() + place.offset, one.GetData() + place.offset + place.bytes.size(),
                       other.GetData() + place.offset);
}

} // namespace

COfflineApplies::Taken COfflineApplies::Take(IParameters& parameters, IVirtualMemory& store) {
    auto values = std::make_shared<OfflineValues>();
    CAutoLock lock(parameters.GetCriticalSection());
    const Buffers buffers = EditSession(store);
    if (!buffers.edit)
        return values;
    for (const std::int32_t id : store.GetModifiedIds()) {
        CValueWrapper* wrapper = store.GetPrimitiveParameter(id)->GetValueWrapper();
        if (!wrapper || wrapper->GetOffset() < 0)
            continue;
        OfflineValue value{id, static_cast<std::uint32_t>(wrapper->GetOffset()), {}};
        value.bytes.resize(wrapper->GetSize());
        if (!Fits(value, *buffers.edit))
            continue;
        const BYTE* bytes = buffers.edit->GetData() + value.offset;
        std::copy(bytes, bytes + value.bytes.size(), value.bytes.begin());
        values->push_back(std::move(value));
    }
    {
        std::lock_guard guard(m_lock);
        // A value an earlier apply still waits to store and typed back since to
        // the stored one is pending all the same: this apply stores it after that one.
        for (const Taken& waiting : m_waiting)
            for (const OfflineValue& earlier : *waiting)
                TakeAlso(*values, earlier, *buffers.edit);
        m_waiting.push_back(values);
        // The entries go with the apply: no discard drops them any more.
        for (const OfflineValue& value : *values)
            m_typedIn.erase(value.id);
    }
    Publish(store);
    return values;
}

CBinaryBuffer COfflineApplies::Kept(const CBinaryBuffer& stored) {
    CBinaryBuffer kept = stored;
    std::lock_guard guard(m_lock);
    for (const Taken& taken : m_waiting)
        LayOver(kept, *taken);
    return kept;
}

bool COfflineApplies::HasUnapplied(IParameters& parameters, IVirtualMemory& store) {
    CAutoLock lock(parameters.GetCriticalSection());
    const Buffers buffers = EditSession(store);
    return buffers.edit && !buffers.edit->IsEqual(Kept(*buffers.stored));
}

void COfflineApplies::Typed(std::int32_t id, const std::wstring& view) {
    std::lock_guard guard(m_lock);
    m_typedIn.insert_or_assign(id, view);
}

COfflineApplies::Dropped COfflineApplies::Discard(IParameters& parameters, IVirtualMemory& store) {
    CAutoLock lock(parameters.GetCriticalSection());
    const Buffers buffers = EditSession(store);
    if (!buffers.edit)
        return {};
    const CBinaryBuffer kept = Kept(*buffers.stored);
    Dropped dropped;
    dropped.any = !buffers.edit->IsEqual(kept);
    {
        // Nothing stays pending: every entry ends here, and those whose value
        // goes name their window.
        std::lock_guard guard(m_lock);
        for (const auto& [id, view] : m_typedIn)
            if (Differs(store, id, *buffers.edit, kept) &&
                std::ranges::find(dropped.entriesOf, view) == dropped.entriesOf.end())
                dropped.entriesOf.push_back(view);
        m_typedIn.clear();
    }
    *buffers.edit = kept;
    return dropped;
}

COfflineApplies::Stored COfflineApplies::Store(IParameters& parameters, IVirtualMemory& store,
                                               const Taken& taken) {
    CAutoLock lock(parameters.GetCriticalSection());
    Drop(taken);
    Publish(store);
    const Buffers buffers = EditSession(store);
    IParameterBufferAdministration* administration = store.GetBufferAdministration();
    if (!buffers.edit || !administration || !taken)
        return {};
    // The data set's own commit marks it modified; the entries typed since
    // the apply was asked for stay in the edit copy.
    const CBinaryBuffer typed = *buffers.edit;
    CBinaryBuffer applied = *buffers.stored;
    const std::vector<std::int32_t> changedIds = LayOver(applied, *taken);
    Stored stored;
    stored.changes = Describe(store, *buffers.edit, *buffers.stored, applied, changedIds);
    *buffers.edit = applied;
    stored.changed = administration->CommitEdit();
    *buffers.edit = typed;
    return stored;
}

void COfflineApplies::Forget(IParameters* parameters, IVirtualMemory* store, const Taken& taken) {
    CAutoLock lock(parameters ? parameters->GetCriticalSection() : nullptr);
    Drop(taken);
    if (store)
        Publish(*store);
}

void COfflineApplies::Drop(const Taken& taken) {
    std::lock_guard guard(m_lock);
    std::erase(m_waiting, taken);
}

void COfflineApplies::Publish(IVirtualMemory& store) {
    std::map<std::uint32_t, std::vector<BYTE>> beingStored;
    {
        std::lock_guard guard(m_lock);
        // The last apply to store a place decides what it holds.
        for (const Taken& waiting : m_waiting)
            for (const OfflineValue& value : *waiting)
                beingStored.insert_or_assign(value.offset, value.bytes);
    }
    store.SetValuesBeingStored(std::move(beingStored));
}
