#include "framework/dtmcore/OfflineEditCopy.h"

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/parameters/ValueWrapper.h"
#include "framework/dtmcore/ValueTexts.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/LanguageSupport.h"

#include <algorithm>
#include <set>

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

bool Fits(std::uint32_t offset, std::size_t size, const CBinaryBuffer& buffer) {
    return size > 0 && std::uint64_t{offset} + size <= buffer.GetLength();
}

bool Holds(const CBinaryBuffer& buffer, const OfflineEntry& entry) {
    return Fits(entry.offset, entry.bytes.size(), buffer) &&
           std::equal(entry.bytes.begin(), entry.bytes.end(), buffer.GetData() + entry.offset);
}

// Writes the entry's bytes into the buffer; false when it held them already.
bool LayOver(CBinaryBuffer& buffer, const OfflineEntry& entry) {
    if (!Fits(entry.offset, entry.bytes.size(), buffer) || Holds(buffer, entry))
        return false;
    buffer.Write(entry.bytes.data(), static_cast<std::uint32_t>(entry.bytes.size()), entry.offset);
    return true;
}

// The entry of the parameter as the buffer holds it; none for a parameter without a place there.
std::optional<OfflineEntry> EntryOf(IVirtualMemory& store, std::int32_t id, const CBinaryBuffer& buffer) {
    CValueWrapper* wrapper = nullptr;
    try {
        wrapper = store.GetPrimitiveParameter(id)->GetValueWrapper();
    } catch (...) {
        return std::nullopt;
    }
    if (!wrapper || wrapper->GetOffset() < 0)
        return std::nullopt;
    const auto offset = static_cast<std::uint32_t>(wrapper->GetOffset());
    const std::uint32_t size = wrapper->GetSize();
    if (!Fits(offset, size, buffer))
        return std::nullopt;
    const BYTE* bytes = buffer.GetData() + offset;
    return OfflineEntry{id, offset, std::vector<BYTE>(bytes, bytes + size), std::nullopt};
}

std::vector<BYTE> BytesAt(const CBinaryBuffer& buffer, const OfflineEntry& entry) {
    if (!Fits(entry.offset, entry.bytes.size(), buffer))
        return {};
    const BYTE* bytes = buffer.GetData() + entry.offset;
    return std::vector<BYTE>(bytes, bytes + entry.bytes.size());
}

} // namespace

COfflineEditCopy::TransferHold& COfflineEditCopy::TransferHold::operator=(TransferHold&& other) noexcept {
    if (this != &other) {
        End();
        m_end = std::exchange(other.m_end, nullptr);
    }
    return *this;
}

void COfflineEditCopy::TransferHold::End() {
    if (std::function<void()> end = std::exchange(m_end, nullptr))
        end();
}

COfflineEditCopy::Copy COfflineEditCopy::State() {
    std::lock_guard guard(m_lock);
    return m_transferHolds > 0 ? Copy::HeldForTransfer : Copy::Open;
}

std::wstring COfflineEditCopy::Type(IParameters& parameters, IVirtualMemory& store, std::int32_t id,
                                    const std::function<std::wstring()>& set) {
    CAutoLock lock(parameters.GetCriticalSection());
    if (State() == Copy::HeldForTransfer)
        return GetLanguageText(kHeldForTransferKey);
    const Buffers buffers = EditSession(store);
    if (!buffers.edit)
        return set(); // without an edit session a value is stored as typed
    const CBinaryBuffer before = *buffers.edit;
    const std::wstring refusal = set();
    if (!refusal.empty())
        return refusal;
    // The typed value, and what it changed besides (its evaluations).
    std::vector<OfflineEntry> typed;
    if (std::optional<OfflineEntry> entry = EntryOf(store, id, *buffers.edit))
        typed.push_back(std::move(*entry));
    for (const std::int32_t other : store.GetModifiedIds())
        if (std::optional<OfflineEntry> entry = EntryOf(store, other, *buffers.edit);
            entry && other != id && !Holds(before, *entry))
            typed.push_back(std::move(*entry));
    std::lock_guard guard(m_lock);
    for (OfflineEntry& entry : typed)
        m_pending.insert_or_assign(entry.offset, std::move(entry));
    return refusal;
}

void COfflineEditCopy::Name(const std::wstring& window) {
    std::lock_guard guard(m_lock);
    for (auto& [offset, entry] : m_pending)
        if (!entry.window)
            entry.window = window;
}

CBinaryBuffer COfflineEditCopy::Base(const CBinaryBuffer& stored) const {
    CBinaryBuffer base = stored;
    for (const Taken& apply : m_waiting)
        for (const OfflineEntry& entry : *apply)
            LayOver(base, entry);
    return base;
}

bool COfflineEditCopy::HasUnapplied(IParameters& parameters, IVirtualMemory& store) {
    CAutoLock lock(parameters.GetCriticalSection());
    const Buffers buffers = EditSession(store);
    if (!buffers.edit)
        return false;
    std::lock_guard guard(m_lock);
    const CBinaryBuffer base = Base(*buffers.stored);
    return std::ranges::any_of(m_pending, [&](const auto& place) { return !Holds(base, place.second); });
}

COfflineEditCopy::Taken COfflineEditCopy::Take(IParameters& parameters, IVirtualMemory& store) {
    auto entries = std::make_shared<OfflineEntries>();
    CAutoLock lock(parameters.GetCriticalSection());
    std::lock_guard guard(m_lock);
    // Pressed before its window heard of the discard or transfer that dropped its entries.
    if (m_pending.empty() && m_lastEntries == LastEntries::Dropped)
        return entries;
    for (auto& [offset, entry] : m_pending)
        entries->push_back(std::move(entry));
    if (!m_pending.empty())
        m_lastEntries = LastEntries::TakenByAnApply;
    m_pending.clear();
    m_waiting.push_back(entries);
    // The edit copy holds the same bytes: only what is being stored changed.
    if (EditSession(store).edit)
        Show(store);
    return entries;
}

bool COfflineEditCopy::Waits(const Taken& taken) const {
    return taken && std::ranges::find(m_waiting, taken) != m_waiting.end();
}

void COfflineEditCopy::Forget(const Taken& taken) {
    std::erase(m_waiting, taken);
}

std::optional<COfflineEditCopy::Stored> COfflineEditCopy::Store(IParameters& parameters,
                                                                IVirtualMemory& store, const Taken& taken) {
    CAutoLock lock(parameters.GetCriticalSection());
    std::lock_guard guard(m_lock);
    if (!Waits(taken))
        return std::nullopt;
    Forget(taken);
    const Buffers buffers = EditSession(store);
    IParameterBufferAdministration* administration = store.GetBufferAdministration();
    if (!buffers.edit || !administration) {
        if (buffers.edit)
            Show(store);
        return Stored{};
    }
    CBinaryBuffer applied = *buffers.stored;
    std::vector<std::pair<const OfflineEntry*, std::vector<BYTE>>> changed; // with the bytes they replace
    std::set<std::uint32_t> places;
    for (const OfflineEntry& entry : *taken) {
        std::vector<BYTE> from = BytesAt(applied, entry);
        if (LayOver(applied, entry) && places.insert(entry.offset).second)
            changed.emplace_back(&entry, std::move(from));
    }
    // Each text as the whole data set shows it, before and after.
    Stored stored;
    *buffers.edit = *buffers.stored;
    for (const auto& [entry, from] : changed)
        stored.changes.push_back(
            {CValueTexts::NameOf(store, entry->id), CValueTexts::Of(store, entry->id, from), {}});
    *buffers.edit = applied;
    for (std::size_t place = 0; place < changed.size(); ++place)
        stored.changes[place].to =
            CValueTexts::Of(store, changed[place].first->id, changed[place].first->bytes);
    // The data set's own commit marks it modified.
    stored.changed = administration->CommitEdit();
    Show(store);
    return stored;
}

void COfflineEditCopy::Return(IParameters* parameters, IVirtualMemory* store, const Taken& taken) {
    CAutoLock lock(parameters ? parameters->GetCriticalSection() : nullptr);
    std::lock_guard guard(m_lock);
    if (!Waits(taken))
        return;
    Forget(taken);
    if (!store || !parameters)
        return;
    GiveBack(taken);
    if (EditSession(*store).edit)
        Show(*store);
}

void COfflineEditCopy::GiveBack(const Taken& taken) {
    if (m_transferHolds > 0) {
        if (!taken->empty())
            m_lastEntries = LastEntries::Dropped;
        return;
    }
    for (const OfflineEntry& entry : *taken)
        m_pending.try_emplace(entry.offset, entry);
}

COfflineEditCopy::Dropped COfflineEditCopy::Discard(IParameters& parameters, IVirtualMemory& store) {
    CAutoLock lock(parameters.GetCriticalSection());
    std::lock_guard guard(m_lock);
    return DropPending(store);
}

COfflineEditCopy::Dropped COfflineEditCopy::DropPending(IVirtualMemory& store) {
    const Buffers buffers = EditSession(store);
    Dropped dropped;
    const auto name = [](std::vector<std::wstring>& windows, const OfflineEntry& entry) {
        if (entry.window && std::ranges::find(windows, *entry.window) == windows.end())
            windows.push_back(*entry.window);
    };
    const std::optional<CBinaryBuffer> base =
        buffers.edit ? std::optional<CBinaryBuffer>(Base(*buffers.stored)) : std::nullopt;
    for (const auto& [offset, entry] : m_pending) {
        name(dropped.windows, entry);
        if (!base || Holds(*base, entry))
            continue;
        dropped.any = true;
        name(dropped.entriesOf, entry);
    }
    m_pending.clear();
    if (dropped.any)
        m_lastEntries = LastEntries::Dropped;
    if (buffers.edit)
        Show(store);
    return dropped;
}

COfflineEditCopy::TransferHold COfflineEditCopy::HoldForTransfer(IParameters& parameters,
                                                                 std::function<void()> ended) {
    CAutoLock lock(parameters.GetCriticalSection());
    std::lock_guard guard(m_lock);
    ++m_transferHolds;
    return TransferHold(std::move(ended));
}

void COfflineEditCopy::TransferEnded(IParameters* parameters, IVirtualMemory* store) {
    CAutoLock lock(parameters ? parameters->GetCriticalSection() : nullptr);
    std::lock_guard guard(m_lock);
    if (m_transferHolds == 0)
        return;
    --m_transferHolds;
    if (store && parameters && EditSession(*store).edit)
        Show(*store);
}

void COfflineEditCopy::Show(IVirtualMemory& store) {
    const Buffers buffers = EditSession(store);
    std::map<std::uint32_t, std::vector<BYTE>> beingStored;
    // The last apply to store a place decides what it holds.
    for (const Taken& apply : m_waiting)
        for (const OfflineEntry& entry : *apply)
            beingStored.insert_or_assign(entry.offset, entry.bytes);
    if (buffers.edit) {
        CBinaryBuffer shown = Base(*buffers.stored);
        for (const auto& [offset, entry] : m_pending)
            LayOver(shown, entry);
        *buffers.edit = std::move(shown);
    }
    store.SetValuesBeingStored(std::move(beingStored));
}
