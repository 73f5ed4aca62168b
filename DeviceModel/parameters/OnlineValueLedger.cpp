#include "DeviceModel/parameters/OnlineValueLedger.h"

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/parameters/ValueWrapper.h"
#include "framework/foundation/AutoLock.h"
#include "platform/satellite/UserInterfaceCodes.h"

#include <algorithm>
#include <utility>

std::atomic<EditStamp> COnlineValueLedger::s_clock{0};

namespace {

CValueWrapper* WrapperOf(IVirtualMemory& dataSet, std::int32_t parameterId) {
    if (!dataSet.HasParameter(parameterId))
        return nullptr;
    CParameterBase* parameter = dataSet.GetParameter(parameterId);
    CPrimitiveParameter* primitive = parameter ? parameter->AsPrimitive() : nullptr;
    return primitive ? primitive->GetValueWrapper() : nullptr;
}

} // namespace

void COnlineValueLedger::SetConfirmedConnection(std::function<std::uint32_t()> confirmed) {
    CAutoLock values(m_parameters.GetCriticalSection());
    m_confirmed = std::move(confirmed);
}

IVirtualMemory* COnlineValueLedger::Online() {
    try {
        IVirtualMemory* online = m_parameters.GetMemory(kOnlineDataSet);
        return online && online->IsOnline() ? online : nullptr;
    } catch (...) {
        return nullptr; // a collection without an online set
    }
}

std::optional<std::int32_t> COnlineValueLedger::UnitOf(std::int32_t parameterId) {
    IVirtualMemory* online = Online();
    CParameterBase* parameter =
        online && online->HasParameter(parameterId) ? online->GetParameter(parameterId) : nullptr;
    const CPrimitiveParameter* primitive = parameter ? parameter->AsPrimitive() : nullptr;
    const CPrimitiveParameter* unit = primitive ? primitive->GetUnitRelation() : nullptr;
    return unit ? std::optional(unit->GetId()) : std::nullopt;
}

std::vector<std::int32_t> COnlineValueLedger::InUnit(std::int32_t unitId) {
    IVirtualMemory* online = Online();
    if (!online)
        return {};
    std::vector<std::int32_t> values;
    for (const std::int32_t parameterId : online->GetValueIds())
        if (UnitOf(parameterId) == unitId)
            values.push_back(parameterId);
    // As the unit's own write makes them unknown.
    CParameterBase* unit = online->HasParameter(unitId) ? online->GetParameter(unitId) : nullptr;
    if (const CPrimitiveParameter* primitive = unit ? unit->AsPrimitive() : nullptr)
        for (const CParameterBase* related : primitive->GetRelatedParameters())
            if (related && std::ranges::find(values, related->GetId()) == values.end())
                values.push_back(related->GetId());
    return values;
}

COnlineValueLedger::Bytes COnlineValueLedger::UnitKnown(std::int32_t parameterId) {
    const std::optional<std::int32_t> unit = UnitOf(parameterId);
    const Known* known = unit ? KnownNow(Find(*unit)) : nullptr;
    return known ? known->bytes : Bytes{};
}

COnlineValueLedger::Bytes COnlineValueLedger::UnitShown(std::int32_t parameterId) {
    const std::optional<std::int32_t> unit = UnitOf(parameterId);
    return unit ? BytesInSet(*unit) : Bytes{};
}

COnlineValueLedger::UnitTyped COnlineValueLedger::UnitTypedNow(std::int32_t parameterId) {
    return {UnitShown(parameterId), UnitKnown(parameterId)};
}

COnlineValueLedger::Bytes COnlineValueLedger::BytesInSet(std::int32_t parameterId) {
    CAutoLock values(m_parameters.GetCriticalSection());
    IVirtualMemory* online = Online();
    try {
        CValueWrapper* wrapper = online ? WrapperOf(*online, parameterId) : nullptr;
        if (!wrapper)
            return {};
        const BYTE* stored = wrapper->GetRawData(CValueWrapper::kWholeValue);
        return Bytes(stored, stored + wrapper->GetSize(CValueWrapper::kWholeValue));
    } catch (...) {
        return {}; // a value of a type without bytes
    }
}

void COnlineValueLedger::WriteInSet(std::int32_t parameterId, const Bytes& bytes) {
    IVirtualMemory* online = Online();
    if (online && !bytes.empty() && WrapperOf(*online, parameterId))
        online->ShowValue(parameterId, bytes);
}

COnlineValueLedger::Value& COnlineValueLedger::Record(std::int32_t parameterId) {
    const auto [value, made] = m_values.try_emplace(parameterId);
    if (made)
        value->second.base = BytesInSet(parameterId);
    return value->second;
}

COnlineValueLedger::Value* COnlineValueLedger::Find(std::int32_t parameterId) {
    const auto value = m_values.find(parameterId);
    return value == m_values.end() ? nullptr : &value->second;
}

COnlineValueLedger::Top COnlineValueLedger::TopOf(const Value& value) {
    if (!value.edits.empty() && (!value.work || value.edits.back().stamp > value.work->over))
        return Top::Edit;
    if (value.work)
        return Top::WorkStore;
    // A reply told the value since the write began: the set shows that answer.
    if (value.write && value.write->stage != WriteStage::Answered)
        return Top::Write;
    return Top::Base;
}

const COnlineValueLedger::Bytes& COnlineValueLedger::TopBytes(const Value& value) {
    switch (TopOf(value)) {
    case Top::Edit:
        return value.edits.back().bytes;
    case Top::WorkStore:
        return value.work->bytes;
    case Top::Write:
        return value.write->bytes;
    case Top::Base:
        break;
    }
    return value.base;
}

void COnlineValueLedger::Reshow(std::int32_t parameterId, const Value& value) {
    // The write's pre-write actions own the set's bytes until the write takes them.
    if (value.write && value.write->stage == WriteStage::Acting)
        return;
    const Bytes& top = TopBytes(value);
    if (top != BytesInSet(parameterId))
        WriteInSet(parameterId, top);
    AgeAsTold(parameterId, value);
}

void COnlineValueLedger::AgeAsTold(std::int32_t parameterId, const Value& value) {
    const Known* known = KnownNow(&value);
    if (!known || TopOf(value) != Top::Base || known->bytes != value.base)
        return;
    IVirtualMemory* online = Online();
    if (CParameterBase* parameter =
            online && online->HasParameter(parameterId) ? online->GetParameter(parameterId) : nullptr)
        parameter->SetChangeTime(known->reply.at);
}

void COnlineValueLedger::Tidy(std::int32_t parameterId) {
    const auto value = m_values.find(parameterId);
    if (value == m_values.end())
        return;
    const Value& held = value->second;
    if (held.edits.empty() && !held.write && !held.work && !held.device)
        m_values.erase(value);
}

const COnlineValueLedger::Known* COnlineValueLedger::KnownNow(const Value* value) const {
    const std::uint32_t connection = Confirmed();
    if (!value || !value->device || connection == 0 || value->device->connection != connection)
        return nullptr;
    return &*value->device;
}

void COnlineValueLedger::MarkAvailable(std::int32_t parameterId, bool available, Heard heard) {
    IVirtualMemory* online = Online();
    CParameterBase* parameter =
        online && online->HasParameter(parameterId) ? online->GetParameter(parameterId) : nullptr;
    CPrimitiveParameter* primitive = parameter ? parameter->AsPrimitive() : nullptr;
    if (!primitive || primitive->IsAvailable() == available)
        return;
    primitive->SetAvailable(available);
    if (heard == Heard::WithTheValue)
        return;
    // Only a value known now was received; one no longer known is only shown anew.
    online->NotifyControls(
        ToCode(available ? UINotificationCode::ParameterRead : UINotificationCode::ParameterUpdate),
        std::to_wstring(static_cast<std::uint32_t>(parameterId)));
}

void COnlineValueLedger::Unheard(std::int32_t parameterId) {
    if (Value* value = Find(parameterId))
        value->device.reset();
    // Also a value never known: the set may show it available from before.
    MarkAvailable(parameterId, false);
    Tidy(parameterId);
}

void COnlineValueLedger::ShowKnownOnly() {
    CAutoLock values(m_parameters.GetCriticalSection());
    IVirtualMemory* online = Online();
    if (!online)
        return;
    for (const std::int32_t parameterId : online->GetValueIds())
        if (!KnownNow(Find(parameterId)))
            Unheard(parameterId);
}

void COnlineValueLedger::UnitTold(std::int32_t unitId, const Bytes& before,
                                  std::span<const unsigned char> bytes, ReplyMark from) {
    // Told in the unit it had all along, or a unit nothing was shown in yet.
    if (before.empty() || std::ranges::equal(before, bytes))
        return;
    // Another master (or work no reply told) changed the unit: the device
    // converted what it keeps in it, so the numbers known in the old unit
    // are no longer what it holds, save those this very reply (or upload) told.
    for (const std::int32_t parameterId : InUnit(unitId)) {
        const Value* value = Find(parameterId);
        if (parameterId != unitId && !(value && value->device && value->device->reply.mark >= from))
            Unheard(parameterId);
    }
}

bool COnlineValueLedger::Told(std::int32_t parameterId, Value& value, std::span<const unsigned char> bytes,
                              EditStamp askedAt, const Reply& reply, ReplyMark from, Heard heard) {
    const std::uint32_t connection = Confirmed();
    // The unit the device held as the DTM last knew or showed it.
    const Known* known = KnownNow(&value);
    const Bytes before = known ? known->bytes : value.base;
    if (connection != 0)
        value.device = Known{connection, Bytes(bytes.begin(), bytes.end()), reply};
    else
        value.device.reset();
    UnitTold(parameterId, before, bytes, from);
    if (value.write && value.write->stage == WriteStage::Carried)
        value.write->stage = WriteStage::Answered;
    value.base.assign(bytes.begin(), bytes.end());
    value.baseIs = Origin::Answer;
    // The write in hand shows its own bytes until a command carried them; an
    // edit whose write waits sends what was typed; one accepted since the
    // work was asked for waits for its own write, or stays nobody's.
    const bool shown = !(WriteNotCarried(value) || WaitsForItsWrite(value) || EditedSince(value, askedAt));
    // Told while no device is confirmed: stored, yet no answer of one. The
    // windows hear a value the set takes once, with the value.
    MarkAvailable(parameterId, value.device.has_value(), shown ? heard : Heard::Now);
    if (!shown)
        return false;
    // What is left over it gives way: an edit nobody asked to write, accepted
    // before the work was asked for, and the work's own store.
    value.edits.clear();
    value.work.reset();
    return true;
}

COnlineValueLedger::Edit* COnlineValueLedger::FindEdit(Value& value, EditStamp stamp) {
    const auto edit = std::ranges::find(value.edits, stamp, &Edit::stamp);
    return edit == value.edits.end() ? nullptr : &*edit;
}

void COnlineValueLedger::Unqueue(Value& value, EditStamp stamp, bool keep) {
    Edit* edit = FindEdit(value, stamp);
    // Only a write the queue holds leaves it.
    if (!edit || edit->writesQueued == 0 || --edit->writesQueued > 0)
        return;
    // Nobody's edit now: only the last one stays, the others are superseded.
    if (keep && edit == &value.edits.back())
        return;
    value.edits.erase(value.edits.begin() + (edit - value.edits.data()));
}

bool COnlineValueLedger::WaitsForItsWrite(const Value& value) {
    return std::ranges::any_of(value.edits, [](const Edit& edit) { return edit.writesQueued > 0; });
}

bool COnlineValueLedger::EditedSince(const Value& value, EditStamp askedAt) {
    return std::ranges::any_of(value.edits, [askedAt](const Edit& edit) { return edit.stamp > askedAt; });
}

bool COnlineValueLedger::WriteNotCarried(const Value& value) {
    return value.write &&
           (value.write->stage == WriteStage::Begun || value.write->stage == WriteStage::Acting ||
            value.write->stage == WriteStage::Taken);
}

// ---------------------------------------------------------------------------
// The work in hand

void COnlineValueLedger::BeginWork(EditStamp askedAt) {
    CAutoLock values(m_parameters.GetCriticalSection());
    if (!m_work) {
        m_work = Work{askedAt, std::this_thread::get_id(), 1};
        return;
    }
    ++m_work->depth;
    m_work->askedAt = std::min(m_work->askedAt, askedAt);
}

void COnlineValueLedger::EndWork() {
    CAutoLock values(m_parameters.GetCriticalSection());
    if (!m_work)
        return;
    if (--m_work->depth > 0)
        return;
    EndStores();
    m_work.reset();
}

void COnlineValueLedger::EndStores() {
    std::vector<std::int32_t> ended;
    for (auto& [parameterId, value] : m_values) {
        if (!value.work)
            continue;
        const WorkStore store = std::move(*value.work);
        value.work.reset();
        // A method's own result stays shown, as nobody's answer; a page's
        // entry no reply told gives way to what it hid. A window's edit under
        // either shows again, for its own write.
        if (value.edits.empty() && !store.entryBefore) {
            value.base = store.bytes;
            value.baseIs = Origin::Other;
            // No reply told it (its command never went out): not shown as the device's.
            if (const Known* known = KnownNow(&value); known && known->bytes != value.base)
                MarkAvailable(parameterId, false);
        }
        Reshow(parameterId, value);
        ended.push_back(parameterId);
    }
    for (const std::int32_t parameterId : ended)
        Tidy(parameterId);
}

EditStamp COnlineValueLedger::WorkAskedAt() {
    CAutoLock values(m_parameters.GetCriticalSection());
    return m_work ? m_work->askedAt : Now();
}

void COnlineValueLedger::StoredInSet(std::int32_t parameterId) {
    CAutoLock values(m_parameters.GetCriticalSection());
    // Typed on another thread: the edit road tells it (Edited).
    if (!m_work || m_work->thread != std::this_thread::get_id())
        return;
    Bytes stored = BytesInSet(parameterId);
    if (stored.empty())
        return;
    Value& value = Record(parameterId);
    const EditStamp over = value.edits.empty() ? 0 : value.edits.back().stamp;
    if (value.work) {
        value.work->bytes = std::move(stored);
        value.work->over = over;
        value.work->unit = UnitKnown(parameterId);
    } else {
        value.work = WorkStore{std::move(stored), over, std::nullopt, UnitKnown(parameterId)};
    }
}

void COnlineValueLedger::EnteredInMethod(std::int32_t parameterId, Bytes before) {
    CAutoLock values(m_parameters.GetCriticalSection());
    if (!m_work)
        return;
    Value& value = Record(parameterId);
    if (!value.work)
        value.work = WorkStore{BytesInSet(parameterId), value.edits.empty() ? 0 : value.edits.back().stamp,
                               std::nullopt, UnitKnown(parameterId)};
    // A later entry of the same run hid the earlier one, not the set's value.
    if (value.work->entryBefore)
        return;
    // The first entry hid the set's value; nothing else lies beneath it.
    if (value.edits.empty() && !value.write && value.base != before) {
        value.base = before;
        value.baseIs = Origin::Other;
    }
    value.work->entryBefore = std::move(before);
}

void COnlineValueLedger::Decoded(std::int32_t parameterId) {
    CAutoLock values(m_parameters.GetCriticalSection());
    Value* value = Find(parameterId);
    if (!value)
        return;
    value->work.reset();
    if (TopOf(*value) != Top::Base || value->baseIs != Origin::Answer) {
        Reshow(parameterId, *value);
        return;
    }
    value->base = BytesInSet(parameterId);
    if (value->device)
        value->device->bytes = value->base;
}

// ---------------------------------------------------------------------------
// The questions of the roads

void COnlineValueLedger::ReplyBegins() {
    CAutoLock values(m_parameters.GetCriticalSection());
    m_reply = Reply{m_reply.mark + 1, CParameterBase::Now()};
}

bool COnlineValueLedger::Answered(std::int32_t parameterId, std::span<const unsigned char> bytes,
                                  EditStamp askedAt) {
    CAutoLock values(m_parameters.GetCriticalSection());
    // The caller writes a value shown into the set, which tells the windows
    // and ages it from now.
    return Told(parameterId, Record(parameterId), bytes, askedAt, Reply{m_reply.mark, CParameterBase::Now()},
                m_reply.mark, Heard::WithTheValue);
}

void COnlineValueLedger::Uploaded(CBinaryBuffer& uploaded, const std::vector<std::int32_t>& read,
                                  EditStamp askedAt) {
    CAutoLock values(m_parameters.GetCriticalSection());
    IVirtualMemory* online = Online();
    const CBinaryBuffer* set = online ? online->GetBuffer(false) : nullptr;
    // Told in a unit the device has left since, or before any reply told its
    // unit: what the device holds is not known (an upload reads these again).
    const std::vector<std::int32_t> placeless = UploadToReadAgain();
    // What its replies told; each value as its last reply told it.
    std::optional<UploadTold> upload = std::exchange(m_upload, std::nullopt);
    if (!set || !upload)
        return;
    // The value's place, the same in both buffers; none without one.
    struct Place {
        std::uint32_t at = 0;
        std::uint32_t size = 0;
    };
    const auto placeOf = [&](std::int32_t parameterId) -> std::optional<Place> {
        CValueWrapper* wrapper = WrapperOf(*online, parameterId);
        const std::int32_t offset = wrapper ? wrapper->GetOffset() : -1;
        const std::uint32_t size = wrapper ? wrapper->GetSize(CValueWrapper::kWholeValue) : 0;
        const std::uint64_t end = std::uint64_t{static_cast<std::uint32_t>(offset)} + size;
        if (offset < 0 || size == 0 || end > uploaded.GetLength() || end > set->GetLength())
            return std::nullopt;
        return Place{static_cast<std::uint32_t>(offset), size};
    };
    const auto bytesAt = [](const CBinaryBuffer& buffer, const Place& place) {
        return Bytes(buffer.GetData() + place.at, buffer.GetData() + place.at + place.size);
    };
    // The online set takes what the upload read and nothing else: the stored
    // set's bytes of a value it did not read are no answer of the device.
    CBinaryBuffer taken = *set;
    for (const std::int32_t parameterId : read) {
        const std::optional<Place> place = placeOf(parameterId);
        const auto replies = upload->told.find(parameterId);
        if (!place || replies == upload->told.end())
            continue;
        if (std::ranges::find(placeless, parameterId) != placeless.end()) {
            Unheard(parameterId);
            continue;
        }
        // Its bytes as the stored set keeps them (a post-read action may
        // have turned the reply's into its own form).
        const Bytes told = bytesAt(uploaded, *place);
        const Reply& reply = replies->second.back().reply;
        if (!Told(parameterId, Record(parameterId), told, askedAt, reply, upload->begun + 1))
            continue;
        taken.Write(told.data(), place->size, place->at);
        // The set takes its bytes without storing each value: as old as its reply.
        if (CParameterBase* parameter = online->GetParameter(parameterId))
            parameter->SetChangeTime(reply.at);
        Tidy(parameterId);
    }
    uploaded = std::move(taken);
}

COnlineValueLedger::UploadInHand COnlineValueLedger::BeginUpload() {
    CAutoLock values(m_parameters.GetCriticalSection());
    m_upload = UploadTold{};
    m_upload->begun = m_reply.mark;
    if (IVirtualMemory* online = Online())
        for (const std::int32_t parameterId : online->GetValueIds())
            if (const std::optional<std::int32_t> unit = UnitOf(parameterId);
                unit && !m_upload->units.contains(*unit))
                m_upload->units.emplace(*unit, InUnit(*unit));
    return UploadInHand(*this);
}

void COnlineValueLedger::UploadReplied(const std::vector<std::pair<std::int32_t, Bytes>>& told) {
    CAutoLock values(m_parameters.GetCriticalSection());
    if (!m_upload || m_upload->stage != UploadTold::Stage::Reading || told.empty())
        return;
    // A reply of its own: a read asked before it is served by it, one asked after is not.
    m_reply = Reply{m_reply.mark + 1, CParameterBase::Now()};
    for (const auto& [parameterId, bytes] : told)
        m_upload->told[parameterId].push_back({m_reply, bytes});
}

bool COnlineValueLedger::UploadReading() {
    CAutoLock values(m_parameters.GetCriticalSection());
    return m_upload && m_upload->stage == UploadTold::Stage::Reading;
}

std::vector<std::int32_t> COnlineValueLedger::UploadToReadAgain() const {
    std::vector<std::int32_t> again;
    if (!m_upload)
        return again;
    for (const auto& [unitId, values] : m_upload->units) {
        const auto unitTold = m_upload->told.find(unitId);
        if (unitTold == m_upload->told.end())
            continue;
        const std::vector<UploadTold::ToldValue>& told = unitTold->second;
        const Bytes& now = told.back().bytes;
        for (const std::int32_t parameterId : values) {
            const auto by = m_upload->told.find(parameterId);
            if (by == m_upload->told.end())
                continue;
            // The unit it was told in: the one the last reply up to its own told.
            const ReplyMark last = by->second.back().reply.mark;
            const auto in = std::find_if(told.rbegin(), told.rend(), [&](const UploadTold::ToldValue& unit) {
                return unit.reply.mark <= last;
            });
            if ((in == told.rend() || in->bytes != now) &&
                std::ranges::find(again, parameterId) == again.end())
                again.push_back(parameterId);
        }
    }
    return again;
}

void COnlineValueLedger::UploadNotCompleted() {
    if (!m_upload || m_upload->stage != UploadTold::Stage::Reading)
        return;
    const UploadTold upload = std::move(*m_upload);
    m_upload.reset();
    // A reply of this connection told these otherwise than the device was
    // known to hold (another master changed them meanwhile): the set keeps
    // its bytes, as the upload failed, yet no longer as the device's.
    std::vector<std::int32_t> unheard;
    const auto hear = [&](std::int32_t parameterId) {
        if (std::ranges::find(unheard, parameterId) == unheard.end())
            unheard.push_back(parameterId);
    };
    for (const auto& [parameterId, told] : upload.told) {
        const Value* value = Find(parameterId);
        const Known* known = KnownNow(value);
        const Bytes before = known ? known->bytes : value ? value->base : BytesInSet(parameterId);
        if (std::ranges::all_of(told, [&](const UploadTold::ToldValue& one) { return one.bytes == before; }))
            continue;
        hear(parameterId);
        // A unit: the device converted what it keeps in it.
        if (const auto unit = upload.units.find(parameterId); unit != upload.units.end())
            std::ranges::for_each(unit->second, hear);
    }
    for (const std::int32_t parameterId : unheard)
        Unheard(parameterId);
}

COnlineValueLedger::Carried COnlineValueLedger::Carries(std::int32_t parameterId) {
    CAutoLock values(m_parameters.GetCriticalSection());
    const Value* value = Find(parameterId);
    if (value && value->write)
        return {Carried::From::Write,
                value->write->stage == WriteStage::Acting ? BytesInSet(parameterId) : value->write->bytes};
    if (value && value->work)
        return {Carried::From::Work, value->work->bytes};
    if (const Known* known = KnownNow(value))
        return {Carried::From::Device, known->bytes};
    // With nothing over it, the set's bytes are what it held before any edit.
    const bool over = value && TopOf(*value) != Top::Base;
    return {Carried::From::BeforeEdits, over ? value->base : BytesInSet(parameterId)};
}

COnlineValueLedger::ReadFirst COnlineValueLedger::MustReadFirst(std::int32_t parameterId, CommandDoes does) {
    CAutoLock values(m_parameters.GetCriticalSection());
    const Value* value = Find(parameterId);
    const bool known = KnownNow(value) != nullptr;
    // The write's own bytes go out; what the device held just before is what
    // the audit trail records, which another master may have changed.
    if (value && value->write)
        return value->write->recorded == Before::Recorded && (does == CommandDoes::Change || !known)
                   ? ReadFirst::ForTheRecord
                   : ReadFirst::No;
    if (value && value->work)
        return ReadFirst::No;
    // A command that may change the device changes only what its work typed
    // or stored: the rest it carries is what the device holds just before.
    return known && does == CommandDoes::Read ? ReadFirst::No : ReadFirst::Needed;
}

COnlineValueLedger::ReplyMark COnlineValueLedger::Replies() {
    CAutoLock values(m_parameters.GetCriticalSection());
    return m_reply.mark;
}

bool COnlineValueLedger::ToldSince(std::int32_t parameterId, ReplyMark mark) {
    CAutoLock values(m_parameters.GetCriticalSection());
    const Known* known = KnownNow(Find(parameterId));
    return known && known->reply.mark > mark;
}

void COnlineValueLedger::NotToldWhenAsked(std::int32_t parameterId) {
    CAutoLock values(m_parameters.GetCriticalSection());
    Unheard(parameterId);
}

std::optional<std::int32_t> COnlineValueLedger::UnitOfWriteInHand(const std::vector<std::int32_t>& carried) {
    CAutoLock values(m_parameters.GetCriticalSection());
    if (!m_writeInHand || std::ranges::find(carried, *m_writeInHand) == carried.end())
        return std::nullopt;
    return UnitOf(*m_writeInHand);
}

std::optional<COnlineValueLedger::TypedUnder> COnlineValueLedger::UnitUnderWriteInHand() {
    using Unit = TypedUnder::Unit;
    CAutoLock values(m_parameters.GetCriticalSection());
    const Value* value = m_writeInHand ? Find(*m_writeInHand) : nullptr;
    const std::optional<std::int32_t> unit = m_writeInHand ? UnitOf(*m_writeInHand) : std::nullopt;
    if (!value || !value->write || value->write->unit.shown.empty() || !unit)
        return std::nullopt;
    const UnitTyped& typed = value->write->unit;
    const Known* known = KnownNow(Find(*unit));
    const Bytes held = known ? known->bytes : Bytes{};
    // Only a unit the device was known to hold when the number was typed is
    // one it changed since; any other it may never have held.
    const Unit now = !known || known->bytes == typed.shown ? Unit::Held
                     : typed.held == typed.shown           ? Unit::Changed
                                                           : Unit::NotHeld;
    return TypedUnder{now, *m_writeInHand, typed.shown, held};
}

std::vector<std::int32_t> COnlineValueLedger::UnitsOfWorkStores(const std::vector<std::int32_t>& carried) {
    CAutoLock values(m_parameters.GetCriticalSection());
    std::vector<std::int32_t> units;
    for (const std::int32_t parameterId : carried) {
        const Value* value = Find(parameterId);
        const std::optional<std::int32_t> unit =
            value && value->work && !value->work->unit.empty() ? UnitOf(parameterId) : std::nullopt;
        if (unit && std::ranges::find(units, *unit) == units.end())
            units.push_back(*unit);
    }
    return units;
}

bool COnlineValueLedger::UnitChangedUnderWorkStores(const std::vector<std::int32_t>& carried) {
    CAutoLock values(m_parameters.GetCriticalSection());
    return std::ranges::any_of(carried, [&](std::int32_t parameterId) {
        const Value* value = Find(parameterId);
        if (!value || !value->work || value->work->unit.empty())
            return false;
        const std::optional<std::int32_t> unit = UnitOf(parameterId);
        const Known* known = unit ? KnownNow(Find(*unit)) : nullptr;
        return known && known->bytes != value->work->unit;
    });
}

void COnlineValueLedger::Sent(const std::vector<std::int32_t>& carried, const Changes& changes) {
    CAutoLock values(m_parameters.GetCriticalSection());
    if (m_writeInHand && std::ranges::find(carried, *m_writeInHand) != carried.end())
        if (Value* value = Find(*m_writeInHand); value && WriteNotCarried(*value)) {
            const Known* known = KnownNow(value);
            value->write->before = known ? std::optional<Bytes>(known->bytes) : std::nullopt;
            value->write->stage = WriteStage::Carried;
        }
    m_madeUnknownBySend.clear();
    if (changes.reach != Changes::Reach::These)
        return;
    for (const std::int32_t parameterId : changes.values) {
        const Value* value = Find(parameterId);
        if (const Known* known = KnownNow(value))
            m_madeUnknownBySend.push_back({parameterId, *known, value->baseIs});
        Unheard(parameterId);
    }
}

void COnlineValueLedger::RanNothing() {
    CAutoLock values(m_parameters.GetCriticalSection());
    for (MadeUnknown& was : std::exchange(m_madeUnknownBySend, {})) {
        const Value* held = Find(was.parameterId);
        // Told since, or known on a connection that is no longer the confirmed one: as it is.
        if ((held && held->device) || was.known.connection != Confirmed())
            continue;
        Value& value = Record(was.parameterId);
        // Its record, left with nothing in it, was dropped: the set still shows what it held.
        if (!held && value.base == was.known.bytes)
            value.baseIs = was.baseIs;
        value.device = std::move(was.known);
        MarkAvailable(was.parameterId, true);
    }
}

bool COnlineValueLedger::IsDevicesAnswer(std::int32_t parameterId, std::uint32_t connection) {
    CAutoLock values(m_parameters.GetCriticalSection());
    const Value* value = Find(parameterId);
    return value && connection != 0 && TopOf(*value) == Top::Base && value->baseIs == Origin::Answer &&
           value->device && value->device->connection == connection;
}

bool COnlineValueLedger::ShowsUnitHeld(std::int32_t parameterId) {
    CAutoLock values(m_parameters.GetCriticalSection());
    if (!UnitOf(parameterId))
        return true;
    const Bytes known = UnitKnown(parameterId);
    return !known.empty() && known == UnitShown(parameterId);
}

// ---------------------------------------------------------------------------
// Edits and their writes

EditStamp COnlineValueLedger::Edited(std::int32_t parameterId, Bytes before) {
    CAutoLock values(m_parameters.GetCriticalSection());
    const EditStamp stamp = ++s_clock;
    Bytes typed = BytesInSet(parameterId);
    if (typed.empty())
        return stamp;
    const auto [record, made] = m_values.try_emplace(parameterId);
    Value& value = record->second;
    // Nothing lay over the set's value: it is what lies beneath the edit.
    if (made || (TopOf(value) == Top::Base && value.base != before)) {
        value.base = std::move(before);
        value.baseIs = Origin::Other;
    }
    // An edit nobody asked to write is superseded.
    if (!value.edits.empty() && value.edits.back().writesQueued == 0)
        value.edits.pop_back();
    // Typed while the value's pre-write actions wait: they go on with what they left.
    if (value.write && value.write->stage == WriteStage::Acting)
        WriteInSet(parameterId, before);
    value.edits.push_back(Edit{stamp, std::move(typed), 0, UnitTypedNow(parameterId)});
    return stamp;
}

TypedEdit COnlineValueLedger::WriteQueued(std::int32_t parameterId) {
    CAutoLock values(m_parameters.GetCriticalSection());
    if (Value* value = Find(parameterId); value && !value->edits.empty()) {
        Edit& edit = value->edits.back();
        ++edit.writesQueued;
        return {edit.stamp, edit.bytes};
    }
    return {0, BytesInSet(parameterId)};
}

void COnlineValueLedger::NotSent(std::int32_t parameterId, const TypedEdit& typed) {
    CAutoLock values(m_parameters.GetCriticalSection());
    Value* value = Find(parameterId);
    if (!value)
        return;
    Unqueue(*value, typed.stamp, false);
    Reshow(parameterId, *value);
    Tidy(parameterId);
}

std::optional<COnlineValueLedger::WriteInHand>
COnlineValueLedger::BeginWrite(std::int32_t parameterId, const TypedEdit& typed, Before before) {
    CAutoLock values(m_parameters.GetCriticalSection());
    // One write at a time, and only one with something to send.
    if (m_writeInHand || typed.bytes.empty())
        return std::nullopt;
    Value& value = Record(parameterId);
    // The unit its number was typed under; the set's now, for a write of what the set shows.
    const Edit* edit = FindEdit(value, typed.stamp);
    UnitTyped unit = edit && typed.stamp != 0 ? edit->unit : UnitTypedNow(parameterId);
    // Its edit lives on as the write on its way, unless another write of it waits.
    Unqueue(value, typed.stamp, false);
    value.write =
        WriteOnItsWay{typed.stamp, typed.bytes, WriteStage::Begun, before, std::nullopt, std::move(unit)};
    m_writeInHand = parameterId;
    Reshow(parameterId, value);
    return WriteInHand(*this, parameterId, typed);
}

bool COnlineValueLedger::HasWriteInHand() {
    CAutoLock values(m_parameters.GetCriticalSection());
    return m_writeInHand.has_value();
}

void COnlineValueLedger::ShowWriteInHand() {
    CAutoLock values(m_parameters.GetCriticalSection());
    Value* value = m_writeInHand ? Find(*m_writeInHand) : nullptr;
    if (!value || !value->write || value->write->stage != WriteStage::Begun)
        return;
    value->write->stage = WriteStage::Acting;
    WriteInSet(*m_writeInHand, value->write->bytes);
}

void COnlineValueLedger::TakeWriteInHand() {
    CAutoLock values(m_parameters.GetCriticalSection());
    Value* value = m_writeInHand ? Find(*m_writeInHand) : nullptr;
    if (!value || !value->write || value->write->stage != WriteStage::Acting)
        return;
    value->write->bytes = BytesInSet(*m_writeInHand);
    value->write->stage = WriteStage::Taken;
    // What the actions stored of it is the write's value now.
    value->work.reset();
    Reshow(*m_writeInHand, *value);
}

bool COnlineValueLedger::MayReadBack(std::int32_t parameterId) {
    CAutoLock values(m_parameters.GetCriticalSection());
    const Value* value = Find(parameterId);
    if (!value || !value->write)
        return true;
    const EditStamp sent = value->write->edit;
    return std::ranges::none_of(value->edits, [sent](const Edit& edit) { return edit.stamp > sent; });
}

namespace {

// What an end of the write in hand leaves as known of the device, and what
// the audit trail records of it.
enum class DeviceAfter {
    AsItWas, // unknown since a command carried it, unless a reply told it; as it was when nothing did
    Carried, // the device holds what the write carried
};
enum class Recorded {
    Nothing,
    Carried,         // before -> what it carried
    Told,            // before -> what a reply told since
    ToldWhenCarried, // as Told, only when the reply told what it carried
};

} // namespace

std::optional<COnlineValueLedger::TakenWrite> COnlineValueLedger::EndWrite(std::int32_t parameterId,
                                                                           WriteEnd end) {
    struct Rule {
        WriteEnd end;
        WriteStage stage;
        DeviceAfter device;
        Recorded recorded;
    };
    // clang-format off
    static constexpr Rule kRules[] = {
        // end                 stage                  device after             audit trail
        {WriteEnd::Taken,    WriteStage::Begun,    DeviceAfter::AsItWas,  Recorded::Nothing},
        {WriteEnd::Taken,    WriteStage::Acting,   DeviceAfter::AsItWas,  Recorded::Nothing},
        {WriteEnd::Taken,    WriteStage::Taken,    DeviceAfter::AsItWas,  Recorded::Nothing},
        {WriteEnd::Taken,    WriteStage::Carried,  DeviceAfter::Carried,  Recorded::Carried},
        {WriteEnd::Taken,    WriteStage::Answered, DeviceAfter::AsItWas,  Recorded::Told},
        {WriteEnd::ReadBack, WriteStage::Begun,    DeviceAfter::AsItWas,  Recorded::Nothing},
        {WriteEnd::ReadBack, WriteStage::Acting,   DeviceAfter::AsItWas,  Recorded::Nothing},
        {WriteEnd::ReadBack, WriteStage::Taken,    DeviceAfter::AsItWas,  Recorded::Nothing},
        {WriteEnd::ReadBack, WriteStage::Carried,  DeviceAfter::AsItWas,  Recorded::Nothing},
        {WriteEnd::ReadBack, WriteStage::Answered, DeviceAfter::AsItWas,  Recorded::ToldWhenCarried},
        {WriteEnd::Failed,   WriteStage::Begun,    DeviceAfter::AsItWas,  Recorded::Nothing},
        {WriteEnd::Failed,   WriteStage::Acting,   DeviceAfter::AsItWas,  Recorded::Nothing},
        {WriteEnd::Failed,   WriteStage::Taken,    DeviceAfter::AsItWas,  Recorded::Nothing},
        {WriteEnd::Failed,   WriteStage::Carried,  DeviceAfter::AsItWas,  Recorded::Nothing},
        {WriteEnd::Failed,   WriteStage::Answered, DeviceAfter::AsItWas,  Recorded::Nothing},
    };
    // clang-format on
    Value* value = Find(parameterId);
    // Only the write in hand ends.
    if (m_writeInHand != parameterId || !value || !value->write)
        return std::nullopt;
    const WriteOnItsWay write = std::move(*value->write);
    value->write.reset();
    m_writeInHand.reset();
    const Rule& rule = *std::ranges::find_if(
        kRules, [&](const Rule& row) { return row.end == end && row.stage == write.stage; });
    switch (rule.device) {
    case DeviceAfter::Carried:
        value->base = write.bytes;
        value->baseIs = Origin::Answer;
        if (const std::uint32_t connection = Confirmed(); connection != 0)
            value->device = Known{connection, write.bytes, m_reply};
        else
            value->device.reset();
        MarkAvailable(parameterId, value->device.has_value());
        break;
    case DeviceAfter::AsItWas:
        break;
    }
    std::optional<TakenWrite> taken;
    switch (rule.recorded) {
    case Recorded::Carried:
        taken = TakenWrite{write.before, write.bytes};
        break;
    case Recorded::Told:
        taken = TakenWrite{write.before, value->base};
        break;
    case Recorded::ToldWhenCarried:
        // Its answer was cut or lost, and the device holds since what it carried.
        if (value->device && value->device->bytes == write.bytes)
            taken = TakenWrite{write.before, write.bytes};
        break;
    case Recorded::Nothing:
        break;
    }
    Reshow(parameterId, *value);
    Tidy(parameterId);
    return taken;
}

void COnlineValueLedger::EndUnsent(std::int32_t parameterId, const TypedEdit& typed, bool keepsEdit) {
    Value* value = Find(parameterId);
    if (!value || m_writeInHand != parameterId || !value->write)
        return;
    // Kept: its edit is nobody's again, unless a later one supersedes it.
    if (keepsEdit && typed.stamp != 0 && value->edits.empty())
        value->edits.push_back(Edit{typed.stamp, value->write->bytes, 0, value->write->unit});
    EndWrite(parameterId, WriteEnd::Failed);
}

// ---------------------------------------------------------------------------
// The upload in hand's handle

COnlineValueLedger::UploadInHand::UploadInHand(UploadInHand&& other) noexcept
    : m_ledger(std::exchange(other.m_ledger, nullptr)) {}

COnlineValueLedger::UploadInHand::~UploadInHand() {
    if (!m_ledger)
        return;
    try {
        CAutoLock values(m_ledger->m_parameters.GetCriticalSection());
        m_ledger->UploadNotCompleted();
    } catch (...) {
        // The record stays until the next upload begins anew.
    }
}

void COnlineValueLedger::UploadInHand::Completed() {
    COnlineValueLedger* ledger = std::exchange(m_ledger, nullptr);
    if (!ledger)
        return;
    CAutoLock values(ledger->m_parameters.GetCriticalSection());
    if (ledger->m_upload)
        ledger->m_upload->stage = UploadTold::Stage::Completed;
}

std::vector<std::int32_t> COnlineValueLedger::UploadInHand::ToReadAgain() const {
    if (!m_ledger)
        return {};
    CAutoLock values(m_ledger->m_parameters.GetCriticalSection());
    return m_ledger->UploadToReadAgain();
}

// ---------------------------------------------------------------------------
// The write in hand's handle

COnlineValueLedger::WriteInHand::WriteInHand(COnlineValueLedger& ledger, std::int32_t parameterId,
                                             TypedEdit typed)
    : m_ledger(&ledger), m_parameterId(parameterId), m_typed(std::move(typed)) {}

COnlineValueLedger::WriteInHand::WriteInHand(WriteInHand&& other) noexcept
    : m_ledger(std::exchange(other.m_ledger, nullptr)), m_parameterId(other.m_parameterId),
      m_typed(std::move(other.m_typed)) {}

COnlineValueLedger::WriteInHand::~WriteInHand() {
    try {
        Failed();
    } catch (...) {
        // The ledger keeps the write in hand; nothing else can end it now.
    }
}

bool COnlineValueLedger::WriteInHand::WasCarried() const {
    if (!m_ledger)
        return false;
    CAutoLock values(m_ledger->m_parameters.GetCriticalSection());
    const Value* value = m_ledger->Find(m_parameterId);
    return value && value->write &&
           (value->write->stage == WriteStage::Carried || value->write->stage == WriteStage::Answered);
}

std::optional<COnlineValueLedger::TakenWrite> COnlineValueLedger::WriteInHand::Took() {
    return End(WriteEnd::Taken);
}

std::optional<COnlineValueLedger::TakenWrite> COnlineValueLedger::WriteInHand::ReadBack() {
    return End(WriteEnd::ReadBack);
}

void COnlineValueLedger::WriteInHand::Failed() {
    End(WriteEnd::Failed);
}

std::optional<COnlineValueLedger::TakenWrite> COnlineValueLedger::WriteInHand::End(WriteEnd end) {
    COnlineValueLedger* ledger = std::exchange(m_ledger, nullptr);
    if (!ledger)
        return std::nullopt;
    CAutoLock values(ledger->m_parameters.GetCriticalSection());
    return ledger->EndWrite(m_parameterId, end);
}

void COnlineValueLedger::WriteInHand::NotSent(ItsEdit edit) {
    COnlineValueLedger* ledger = std::exchange(m_ledger, nullptr);
    if (!ledger)
        return;
    CAutoLock values(ledger->m_parameters.GetCriticalSection());
    ledger->EndUnsent(m_parameterId, m_typed, edit == ItsEdit::StaysUnwritten);
}
