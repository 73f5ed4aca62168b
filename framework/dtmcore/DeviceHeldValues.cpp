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
    CAutoLock values(parameters.GetCriticalSection());
    CPrimitiveParameter* parameter = OnlineParameter(parameters, parameterId);
    CValueWrapper* wrapper = parameter ? parameter->GetValueWrapper() : nullptr;
    if (!wrapper)
        return {};
    const BYTE* stored = wrapper->GetRawData(CValueWrapper::kWholeValue);
    return Bytes(stored, stored + wrapper->GetSize(CValueWrapper::kWholeValue));
}

bool CDeviceHeldValues::DeviceHolds(std::int32_t parameterId, std::span<const unsigned char> bytes,
                                    bool storable) {
    const std::lock_guard lock(m_lock);
    const auto pending = m_pending.find(parameterId);
    if (pending == m_pending.end()) {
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
    return connection != 0 && known != m_knownOn.end() && known->second == connection;
}

void CDeviceHeldValues::Forget(const std::vector<std::int32_t>& parameterIds) {
    const std::lock_guard lock(m_lock);
    for (const std::int32_t id : parameterIds)
        m_knownOn.erase(id);
}

void CDeviceHeldValues::ForgetAll() {
    const std::lock_guard lock(m_lock);
    m_knownOn.clear();
}

void CDeviceHeldValues::Edited(std::int32_t parameterId, Bytes before) {
    if (before.empty())
        return;
    const std::lock_guard lock(m_lock);
    const auto [pending, made] = m_pending.try_emplace(parameterId);
    if (made)
        pending->second.deviceValue = std::move(before);
    // Over a method page's entry: the window's edit holds the set now, and
    // the method's commands send what the device holds.
    pending->second.entered = false;
    pending->second.windowEdit.clear();
    pending->second.entryOnly = false;
}

CDeviceHeldValues::Bytes CDeviceHeldValues::WriteQueued(IParameters& parameters, std::int32_t parameterId) {
    CAutoLock values(parameters.GetCriticalSection());
    Bytes queued = Current(parameters, parameterId);
    const std::lock_guard lock(m_lock);
    if (const auto pending = m_pending.find(parameterId); pending != m_pending.end()) {
        // The set shows a method page's entry: the window's edit it hid is the write's.
        if (!pending->second.windowEdit.empty())
            queued = pending->second.windowEdit;
        pending->second.entryOnly = false;
        pending->second.queued.push_back(queued);
    }
    return queued;
}

bool CDeviceHeldValues::Unqueue(PendingEdit& edit, const Bytes& typed) {
    if (edit.queued.empty())
        return false;
    const auto write = std::ranges::find(edit.queued, typed);
    edit.queued.erase(write != edit.queued.end() ? write : edit.queued.begin());
    return true;
}

void CDeviceHeldValues::WriteRefused(IParameters& parameters, std::int32_t parameterId, const Bytes& typed) {
    CAutoLock values(parameters.GetCriticalSection());
    const std::lock_guard lock(m_lock);
    const auto pending = m_pending.find(parameterId);
    if (pending == m_pending.end())
        return;
    PendingEdit& edit = pending->second;
    Unqueue(edit, typed);
    // The last one still queued sends what it was queued with.
    if (!edit.queued.empty())
        WriteOnline(parameters, parameterId, edit.queued.back());
    else
        GiveUp(parameters, pending);
}

CDeviceHeldValues::Bytes CDeviceHeldValues::Sending(IParameters& parameters, std::int32_t parameterId,
                                                    const Bytes& typed) {
    CAutoLock values(parameters.GetCriticalSection());
    Bytes sent = typed.empty() ? Current(parameters, parameterId) : typed;
    const std::lock_guard lock(m_lock);
    if (const auto pending = m_pending.find(parameterId); pending != m_pending.end()) {
        Unqueue(pending->second, typed);
        if (!sent.empty()) {
            pending->second.sending = true;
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

bool CDeviceHeldValues::PutBack(IParameters& parameters, std::int32_t parameterId, const Bytes& sent,
                                const Bytes& typed) {
    if (!sent.empty())
        return End(parameters, parameterId, sent, false);
    CAutoLock values(parameters.GetCriticalSection());
    const Bytes current = Current(parameters, parameterId);
    const std::lock_guard lock(m_lock);
    const auto pending = m_pending.find(parameterId);
    if (pending == m_pending.end())
        return false;
    PendingEdit& edit = pending->second;
    Unqueue(edit, typed);
    // Another write of it stays queued and sends what it was queued with;
    // the set shows that edit unless a newer one holds it.
    if (!edit.queued.empty())
        return !typed.empty() && current == typed && current != edit.queued.back() &&
               WriteOnline(parameters, parameterId, edit.queued.back());
    return GiveUp(parameters, pending);
}

bool CDeviceHeldValues::GiveUp(IParameters& parameters,
                               std::map<std::int32_t, PendingEdit>::iterator pending) {
    if (pending->second.sending) {
        pending->second.newerNotSent = true;
        return false;
    }
    const bool putBack = WriteOnline(parameters, pending->first, pending->second.deviceValue);
    parameters.GetEditStamps().Ended(pending->first);
    m_pending.erase(pending);
    return putBack;
}

void CDeviceHeldValues::Took(IParameters& parameters, std::int32_t parameterId, const Bytes& sent) {
    End(parameters, parameterId, sent, true);
}

bool CDeviceHeldValues::End(IParameters& parameters, std::int32_t parameterId, const Bytes& sent, bool took) {
    CAutoLock values(parameters.GetCriticalSection());
    const Bytes current = Current(parameters, parameterId);
    const std::lock_guard lock(m_lock);
    const auto pending = m_pending.find(parameterId);
    if (pending == m_pending.end())
        return false;
    PendingEdit& edit = pending->second;
    edit.sending = false;
    if (took && !edit.heard)
        edit.deviceValue = sent;
    // A later write of it is queued: it sends what the set holds.
    if (!edit.queued.empty())
        return false;
    // Neither what was sent nor what the device holds: a newer edit, whose
    // write follows unless it was given up.
    const bool newerEdit = !sent.empty() && current != sent && current != edit.deviceValue;
    if (newerEdit && !edit.newerNotSent)
        return false;
    const bool putBack = (newerEdit || !took) && WriteOnline(parameters, parameterId, edit.deviceValue);
    if (newerEdit || !took)
        parameters.GetEditStamps().Ended(parameterId);
    m_pending.erase(pending);
    return putBack;
}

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
            if (m_pending.contains(id) || parameters.GetEditStamps().MayStore(id, askedAt))
                m_knownOn.insert_or_assign(id, connection);
            else
                m_knownOn.erase(id);
        }
    for (auto pending = m_pending.begin(); pending != m_pending.end();) {
        const Place place = placeOf(pending->first);
        const bool replaced =
            IsUnwritten(pending->second) && parameters.GetEditStamps().MayStore(pending->first, askedAt);
        if (!place.wrapper || replaced) {
            pending = m_pending.erase(pending);
            continue;
        }
        const BYTE* read = uploaded.GetData() + place.at;
        pending->second.deviceValue.assign(read, read + place.size);
        pending->second.heard = true;
        uploaded.Write(place.wrapper->GetRawData(CValueWrapper::kWholeValue), place.size, place.at);
        ++pending;
    }
}

void CDeviceHeldValues::KeepUnsent(std::int32_t parameterId, const Bytes& typed) {
    const std::lock_guard lock(m_lock);
    if (const auto pending = m_pending.find(parameterId); pending != m_pending.end())
        Unqueue(pending->second, typed);
}

void CDeviceHeldValues::EnteredInMethod(std::int32_t parameterId, Bytes before) {
    if (before.empty())
        return;
    const std::lock_guard lock(m_lock);
    const auto [pending, made] = m_pending.try_emplace(parameterId);
    PendingEdit& edit = pending->second;
    if (made) {
        edit.deviceValue = std::move(before);
        edit.entryOnly = true;
    } else if (edit.windowEdit.empty() && !edit.entryOnly) {
        edit.windowEdit = std::move(before);
    }
    edit.entered = true;
}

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
        const auto next = std::next(pending);
        PendingEdit& edit = pending->second;
        if (std::exchange(edit.entered, false)) {
            if (!edit.windowEdit.empty())
                WriteOnline(parameters, pending->first, std::exchange(edit.windowEdit, {}));
            // No reply ended it: the set gets back what the device holds.
            if (std::exchange(edit.entryOnly, false) && IsUnwritten(edit))
                GiveUp(parameters, pending);
        }
        pending = next;
    }
}
