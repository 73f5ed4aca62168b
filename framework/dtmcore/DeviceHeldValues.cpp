/*
 * Remembers what the device holds beneath each online value that has an edit pending over it, so
 * that a write that fails, is refused or is given up can be undone, and notes on which confirmed
 * connection a value became known. Edits come in through Edited or EnteredInMethod; WriteQueued
 * records a write, Sending hands out its bytes, and Took or PutBack ends it. Edit stamps are
 * compared to tell which edit the online set shows. Where both locks are needed, the parameters'
 * critical section is taken before m_lock; the reverse order could deadlock.
 */
#include "framework/dtmcore/DeviceHeldValues.h"

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "framework/foundation/AutoLock.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr std::uint32_t kOnlineParameterSet = 2;

// Null stands for a missing set, an unknown id and a parameter that is not primitive alike, so
// callers need one check.
CPrimitiveParameter* OnlineParameter(IParameters& parameters, std::int32_t parameterId) {
    IVirtualMemory* online = parameters.GetMemory(kOnlineParameterSet);
    if (!online || !online->HasParameter(parameterId))
        return nullptr;
    CParameterBase* parameter = online->GetParameter(parameterId);
    return parameter ? parameter->AsPrimitive() : nullptr;
}

// Stores `bytes` as the online value; false when the set has no such value.
bool WriteOnline(IParameters& parameters, std::int32_t parameterId, const std::vector<unsigned char>& bytes) {
    IVirtualMemory* online = parameters.GetMemory(kOnlineParameterSet);
    if (!online || !OnlineParameter(parameters, parameterId))
        return false;
    online->WriteValue(parameterId, bytes);
    return true;
}

} // namespace

CDeviceHeldValues::Bytes CDeviceHeldValues::Current(IParameters& parameters, std::int32_t parameterId) {
    // Callers such as WriteQueued and Sending already hold this section, so it must allow the same
    // thread to enter again. It is held until the bytes are copied, because GetRawData points into
    // the live value.
    CAutoLock values(parameters.GetCriticalSection());
    CPrimitiveParameter* parameter = OnlineParameter(parameters, parameterId);
    CValueWrapper* wrapper = parameter ? parameter->GetValueWrapper() : nullptr;
    if (!wrapper)
        return {};
    const BYTE* stored = wrapper->GetRawData(CValueWrapper::kWholeValue);
    return Bytes(stored, stored + wrapper->GetSize(CValueWrapper::kWholeValue));
}

// Takes in a value heard from the device; the result tells whether it may go into the online set.
// With no pending edit it may. With one, the bytes are kept in the edit's record instead, unless
// the edit has no write queued or running, in which case the record is dropped and the device's
// value replaces it.
bool CDeviceHeldValues::DeviceHolds(std::int32_t parameterId, std::span<const unsigned char> bytes,
                                    bool storable) {
    const std::lock_guard lock(m_lock);
    const auto pending = m_pending.find(parameterId);
    if (pending == m_pending.end()) {
        // Without a record, the online set is the only place for the value: one that cannot be
        // stored there leaves the set out of step with the device, so the parameter stops counting
        // as known.
        if (storable)
            m_knownOn.insert_or_assign(parameterId, m_confirmedConnection());
        else
            m_knownOn.erase(parameterId);
        return true;
    }
    m_knownOn.insert_or_assign(parameterId, m_confirmedConnection());
    // An edit nobody asked to write: work asked for since replaces it.
    if (storable && IsUnwritten(pending->second)) {
        m_pending.erase(pending);
        return true;
    }
    pending->second.deviceValue.assign(bytes.begin(), bytes.end());
    // Tells End that the device itself reported a value during the write, which then counts for
    // more than the bytes sent.
    pending->second.heard = true;
    // Stored over a pending edit, the value would be what its write sends.
    return pending->second.sending;
}

bool CDeviceHeldValues::IsUnwritten(const PendingEdit& edit) {
    return edit.queued.empty() && !edit.sending;
}

bool CDeviceHeldValues::IsKnown(std::int32_t parameterId) {
    const std::uint32_t connection = m_confirmedConnection();
    const std::lock_guard lock(m_lock);
    const auto known = m_knownOn.find(parameterId);
    // Connection 0 means none is confirmed, so a mark made with 0 never matches. A new connection
    // number outdates the older marks without clearing them.
    return connection != 0 && known != m_knownOn.end() && known->second == connection;
}

// Only the marks of being known go; pending edits and the device values under them stay.
void CDeviceHeldValues::Forget(const std::vector<std::int32_t>& parameterIds) {
    const std::lock_guard lock(m_lock);
    for (const std::int32_t id : parameterIds)
        m_knownOn.erase(id);
}

void CDeviceHeldValues::ForgetAll() {
    const std::lock_guard lock(m_lock);
    m_knownOn.clear();
}

// The caller passes in `before` what the set held ahead of the edit. Empty bytes still get a stamp
// but no record, so such an edit cannot be put back.
EditStamp CDeviceHeldValues::Edited(IParameters& parameters, std::int32_t parameterId, Bytes before) {
    const std::lock_guard lock(m_lock);
    const EditStamp stamp = parameters.GetEditStamps().Edited(parameterId);
    if (before.empty())
        return stamp;
    // Only the first edit supplies the device's value. With 10 on the device and edits to 20 and
    // then 30, the second call brings 20 as `before`, but the record keeps 10.
    const auto [pending, made] = m_pending.try_emplace(parameterId);
    if (made)
        pending->second.deviceValue = std::move(before);
    // Over a method page's entry: the window's edit holds the set now, and
    // the method's commands send what the device holds.
    pending->second.entered = false;
    pending->second.windowEdit = {};
    pending->second.entryOnly = false;
    return stamp;
}

// Fixes the stamp and bytes at the time of asking, so that a later edit does not change what this
// write sends. Without a pending record the edit is still returned, but not tracked.
TypedEdit CDeviceHeldValues::WriteQueued(IParameters& parameters, std::int32_t parameterId) {
    CAutoLock values(parameters.GetCriticalSection());
    TypedEdit queued{parameters.GetEditStamps().Last(parameterId), Current(parameters, parameterId)};
    const std::lock_guard lock(m_lock);
    if (const auto pending = m_pending.find(parameterId); pending != m_pending.end()) {
        // The set shows a method page's entry: the window's edit it hid is the write's.
        if (!pending->second.windowEdit.bytes.empty())
            queued = pending->second.windowEdit;
        pending->second.entryOnly = false;
        pending->second.queued.push_back(queued);
    }
    return queued;
}

// Removes one entry only: an edit queued twice has two entries with the same stamp, and the second
// write still counts.
bool CDeviceHeldValues::Unqueue(PendingEdit& edit, EditStamp stamp) {
    const auto write = std::ranges::find(edit.queued, stamp, &TypedEdit::stamp);
    if (write == edit.queued.end())
        return false;
    edit.queued.erase(write);
    return true;
}

void CDeviceHeldValues::WriteRefused(IParameters& parameters, std::int32_t parameterId,
                                     const TypedEdit& typed) {
    CAutoLock values(parameters.GetCriticalSection());
    const std::lock_guard lock(m_lock);
    const auto pending = m_pending.find(parameterId);
    if (pending == m_pending.end())
        return;
    Unqueue(pending->second, typed.stamp);
    NotSent(parameters, pending, typed.stamp);
}

// Moves a write from queued to sending and returns a copy of its bytes. Empty typed bytes mean the
// value the set shows now, so the stamp is then the set's latest one. With nothing to send, the
// record is not marked as sending, and PutBack later takes the NotSent path.
CDeviceHeldValues::Bytes CDeviceHeldValues::Sending(IParameters& parameters, std::int32_t parameterId,
                                                    const TypedEdit& typed) {
    CAutoLock values(parameters.GetCriticalSection());
    const bool online = typed.bytes.empty();
    Bytes sent = online ? Current(parameters, parameterId) : typed.bytes;
    const std::lock_guard lock(m_lock);
    if (const auto pending = m_pending.find(parameterId); pending != m_pending.end()) {
        Unqueue(pending->second, typed.stamp);
        if (!sent.empty()) {
            pending->second.sending = true;
            pending->second.sendingEdit = online ? parameters.GetEditStamps().Last(parameterId) : typed.stamp;
            pending->second.heard = false;
        }
    }
    return sent;
}

CDeviceHeldValues::Bytes CDeviceHeldValues::DeviceValue(IParameters& parameters, std::int32_t parameterId) {
    CAutoLock values(parameters.GetCriticalSection());
    Bytes online = Current(parameters, parameterId);
    const std::lock_guard lock(m_lock);
    const auto pending = m_pending.find(parameterId);
    return pending != m_pending.end() ? pending->second.deviceValue : online;
}

// Also true when a pending edit exists but no write is running, as nothing sent can cover it.
bool CDeviceHeldValues::NewerEditThanSent(IParameters& parameters, std::int32_t parameterId) {
    CAutoLock values(parameters.GetCriticalSection());
    const std::lock_guard lock(m_lock);
    const auto pending = m_pending.find(parameterId);
    // An edit accepted after the write began, with no pending edit then, is newer too.
    return pending != m_pending.end() &&
           (!pending->second.sending ||
            parameters.GetEditStamps().Last(parameterId) > pending->second.sendingEdit);
}

// Bytes that were sent end a running write, which failed; empty ones mean that none began. The
// result is true only when the online set was rewritten.
bool CDeviceHeldValues::PutBack(IParameters& parameters, std::int32_t parameterId, const Bytes& sent,
                                const TypedEdit& typed) {
    if (!sent.empty())
        return End(parameters, parameterId, sent, false);
    CAutoLock values(parameters.GetCriticalSection());
    const std::lock_guard lock(m_lock);
    const auto pending = m_pending.find(parameterId);
    if (pending == m_pending.end())
        return false;
    Unqueue(pending->second, typed.stamp);
    return NotSent(parameters, pending, typed.stamp);
}

// Decides what the set shows once `edit` will not be sent; the order of the checks matters. With
// edits 5 and 7 queued, refusing 5 changes nothing, since 7 is shown; refusing 7 brings back the
// bytes of 5.
bool CDeviceHeldValues::NotSent(IParameters& parameters, Pending pending, EditStamp edit) {
    PendingEdit& record = pending->second;
    const EditStamp shown = parameters.GetEditStamps().Last(pending->first);
    // A newer edit holds the set: it waits for its own write, or nobody asked for one.
    if (shown > edit)
        return false;
    // The set shows a method page's entry, which stays for the method's
    // commands: the edit ended is the one it hid.
    if (record.entered)
        return EndHidden(parameters, record, pending->first);
    // Another write stays queued: the set shows the last of them, which sends what its edit typed.
    if (!record.queued.empty()) {
        const TypedEdit& last = record.queued.back();
        if (last.stamp == shown || !WriteOnline(parameters, pending->first, last.bytes))
            return false;
        // The older edit must be the latest stamp again: otherwise, when the write of 5 ends, End
        // would compare it with 7 and take the set for newer than what was sent.
        parameters.GetEditStamps().HoldsAgain(pending->first, last.stamp);
        return true;
    }
    // Until the write on the way ends, what the device holds is not known.
    if (record.sending) {
        // End reads this when the running write finishes. With 5 being sent and 7 given up, it
        // finds 7 shown but not above givenUp, and so puts back the device's value instead of
        // waiting for a write of 7.
        record.givenUp = std::max(record.givenUp, edit);
        return false;
    }
    return Finish(parameters, pending, false);
}

// The set keeps showing the method's entry, so the result is false; only what EndMethodEntries
// will restore changes.
bool CDeviceHeldValues::EndHidden(IParameters& parameters, PendingEdit& record, std::int32_t parameterId) {
    // An earlier write stays queued: its edit is the one hidden now.
    if (!record.queued.empty()) {
        record.windowEdit = record.queued.back();
        parameters.GetEditStamps().HoldsAgain(parameterId, record.windowEdit.stamp);
        return false;
    }
    // No window's edit is left: the run ends with what the device holds.
    record.windowEdit = {};
    record.entryOnly = true;
    parameters.GetEditStamps().Ended(parameterId);
    return false;
}

// Closes the record, either leaving the set as it is or writing the device's value back. The erase
// invalidates the caller's iterator and references, so callers must not use them afterwards.
bool CDeviceHeldValues::Finish(IParameters& parameters, Pending pending, bool valueStays) {
    const std::int32_t parameterId = pending->first;
    const bool putBack = !valueStays && WriteOnline(parameters, parameterId, pending->second.deviceValue);
    if (!valueStays)
        parameters.GetEditStamps().Ended(parameterId);
    m_pending.erase(pending);
    return putBack;
}

void CDeviceHeldValues::Took(IParameters& parameters, std::int32_t parameterId, const Bytes& sent) {
    End(parameters, parameterId, sent, true);
}

// Common end of a write that ran. If the device took 20 and no newer edit exists, the set keeps
// 20; if the write failed, the set gets the device's earlier value back.
bool CDeviceHeldValues::End(IParameters& parameters, std::int32_t parameterId, const Bytes& sent, bool took) {
    CAutoLock values(parameters.GetCriticalSection());
    const std::lock_guard lock(m_lock);
    const auto pending = m_pending.find(parameterId);
    if (pending == m_pending.end())
        return false;
    PendingEdit& edit = pending->second;
    edit.sending = false;
    // A successful write without a reported value leaves the sent bytes as what the device holds,
    // which a later failed write then returns to.
    if (took && !edit.heard)
        edit.deviceValue = sent;
    // A later write of it is queued: it sends what its edit typed.
    if (!edit.queued.empty())
        return false;
    // An edit accepted after the one sent: its write follows unless it was
    // given up, or nobody asked for one.
    const EditStamp shown = parameters.GetEditStamps().Last(parameterId);
    const bool newerEdit = !sent.empty() && shown > edit.sendingEdit;
    if (newerEdit && shown > edit.givenUp)
        return false;
    return Finish(parameters, pending, took && !newerEdit);
}

// Merges a whole uploaded buffer with the pending edits: the device's bytes go into the records,
// and the edits go into the buffer in their place.
void CDeviceHeldValues::Uploaded(IParameters& parameters, CBinaryBuffer& uploaded, EditStamp askedAt) {
    CAutoLock values(parameters.GetCriticalSection());
    IVirtualMemory* online = parameters.GetMemory(kOnlineParameterSet);
    const CBinaryBuffer* onlineBytes = online ? online->GetBuffer(false) : nullptr;
    // The value's place, the same in both buffers; none without one.
    struct Place {
        CValueWrapper* wrapper = nullptr;
        std::uint32_t at = 0;
        std::uint32_t size = 0;
    };
    const auto placeOf = [&](std::int32_t parameterId) {
        CPrimitiveParameter* parameter = OnlineParameter(parameters, parameterId);
        CValueWrapper* wrapper = parameter ? parameter->GetValueWrapper() : nullptr;
        const std::int32_t offset = wrapper ? wrapper->GetOffset() : -1;
        const std::uint32_t size = wrapper ? wrapper->GetSize(CValueWrapper::kWholeValue) : 0;
        // Summed in 64 bits so that a large offset and size cannot wrap round and pass the length
        // checks. A value at offset 100 with size 4 needs both buffers to have at least 104 bytes.
        const std::uint64_t end = std::uint64_t{static_cast<std::uint32_t>(offset)} + size;
        const bool fits = onlineBytes && offset >= 0 && size > 0 && end <= uploaded.GetLength() &&
                          end <= onlineBytes->GetLength();
        return fits ? Place{wrapper, static_cast<std::uint32_t>(offset), size} : Place{};
    };
    const std::uint32_t connection = m_confirmedConnection();
    const std::lock_guard lock(m_lock);
    if (online)
        for (const std::int32_t id : online->GetReadableIds()) {
            if (!placeOf(id).wrapper)
                continue;
            // The device's value is kept either in the edit's record or in the set; where neither
            // can take it, the parameter is no longer known.
            if (m_pending.contains(id) || parameters.GetEditStamps().MayStore(id, askedAt))
                m_knownOn.insert_or_assign(id, connection);
            else
                m_knownOn.erase(id);
        }
    for (auto pending = m_pending.begin(); pending != m_pending.end();) {
        const Place place = placeOf(pending->first);
        const bool replaced =
            IsUnwritten(pending->second) && parameters.GetEditStamps().MayStore(pending->first, askedAt);
        // An edit without a write that the upload may overwrite loses its record, and so does one
        // whose value has no place in the buffers. The buffer then keeps the device's bytes.
        if (!place.wrapper || replaced) {
            pending = m_pending.erase(pending);
            continue;
        }
        const BYTE* read = uploaded.GetData() + place.at;
        pending->second.deviceValue.assign(read, read + place.size);
        pending->second.heard = true;
        // The record must copy the uploaded bytes first, since this overwrites them with what the
        // set shows. Storing the buffer as the online set then keeps the edit.
        uploaded.Write(place.wrapper->GetRawData(CValueWrapper::kWholeValue), place.size, place.at);
        ++pending;
    }
}

// Drops the write but leaves the edit in the set and its record in place, unlike WriteRefused,
// which may put a value back.
void CDeviceHeldValues::KeepUnsent(std::int32_t parameterId, const TypedEdit& typed) {
    const std::lock_guard lock(m_lock);
    if (const auto pending = m_pending.find(parameterId); pending != m_pending.end())
        Unqueue(pending->second, typed.stamp);
}

void CDeviceHeldValues::EnteredInMethod(IParameters& parameters, std::int32_t parameterId, Bytes before) {
    if (before.empty())
        return;
    const std::lock_guard lock(m_lock);
    const auto [pending, made] = m_pending.try_emplace(parameterId);
    PendingEdit& edit = pending->second;
    if (made) {
        edit.deviceValue = std::move(before);
        edit.entryOnly = true;
    } else if (edit.windowEdit.bytes.empty() && !edit.entryOnly) {
        // The entry takes no stamp: the window's edit stays the last one.
        edit.windowEdit = TypedEdit{parameters.GetEditStamps().Last(parameterId), std::move(before)};
    }
    edit.entered = true;
}

// Gives a method's command the device's value in place of a window's pending edit. Empty bytes
// mean that the set's own value is to be used.
IEngineerEdits::Bytes CDeviceHeldValues::CarriedInPlace(std::int32_t parameterId) {
    const std::lock_guard lock(m_lock);
    const auto pending = m_pending.find(parameterId);
    // The method's own entry, and what it stored since, go as the set holds them.
    if (pending == m_pending.end() || pending->second.entered)
        return {};
    return pending->second.deviceValue;
}

void CDeviceHeldValues::EndMethodEntries(IParameters& parameters) {
    CAutoLock values(parameters.GetCriticalSection());
    const std::lock_guard lock(m_lock);
    for (auto pending = m_pending.begin(); pending != m_pending.end();) {
        // Taken before Finish can erase the current record, which would leave no way to step on
        // from it.
        const auto next = std::next(pending);
        PendingEdit& edit = pending->second;
        if (std::exchange(edit.entered, false)) {
            if (!edit.windowEdit.bytes.empty())
                WriteOnline(parameters, pending->first, std::exchange(edit.windowEdit, {}).bytes);
            // No reply ended it: the set gets back what the device holds.
            if (std::exchange(edit.entryOnly, false) && IsUnwritten(edit))
                Finish(parameters, pending, false);
        }
        pending = next;
    }
}
