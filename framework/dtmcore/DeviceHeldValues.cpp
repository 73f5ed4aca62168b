#include "framework/dtmcore/DeviceHeldValues.h"

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "framework/foundation/AutoLock.h"

namespace {

constexpr std::uint32_t kOnlineParameterSet = 2;

CPrimitiveParameter* OnlineParameter(IParameters& parameters, std::int32_t parameterId) {
    IVirtualMemory* online = parameters.GetMemory(kOnlineParameterSet);
    if (!online || !online->HasParameter(parameterId))
        return nullptr;
    CParameterBase* parameter = online->GetParameter(parameterId);
    return parameter ? parameter->AsPrimitive() : nullptr;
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

void CDeviceHeldValues::Edited(std::int32_t parameterId, Bytes before) {
    if (before.empty())
        return;
    const std::lock_guard lock(m_lock);
    m_held.try_emplace(parameterId, Held{std::move(before)});
}

void CDeviceHeldValues::DeviceHolds(std::int32_t parameterId, std::span<const unsigned char> bytes) {
    const std::lock_guard lock(m_lock);
    if (const auto held = m_held.find(parameterId); held != m_held.end()) {
        held->second.bytes.assign(bytes.begin(), bytes.end());
        held->second.heard = true;
    }
}

CDeviceHeldValues::Bytes CDeviceHeldValues::Sending(IParameters& parameters, std::int32_t parameterId) {
    CAutoLock values(parameters.GetCriticalSection());
    Bytes sent = Current(parameters, parameterId);
    const std::lock_guard lock(m_lock);
    if (const auto held = m_held.find(parameterId); held != m_held.end() && !sent.empty()) {
        held->second.sending = true;
        held->second.heard = false;
    }
    return sent;
}

bool CDeviceHeldValues::PutBack(IParameters& parameters, std::int32_t parameterId, const Bytes& sent) {
    if (!sent.empty())
        return End(parameters, parameterId, sent, false);
    CAutoLock values(parameters.GetCriticalSection());
    IVirtualMemory* online = parameters.GetMemory(kOnlineParameterSet);
    const std::lock_guard lock(m_lock);
    const auto held = m_held.find(parameterId);
    if (held == m_held.end() || !online || !OnlineParameter(parameters, parameterId))
        return false;
    if (held->second.sending) {
        held->second.newerNotSent = true;
        return false;
    }
    online->WriteValue(parameterId, held->second.bytes);
    m_held.erase(held);
    return true;
}

void CDeviceHeldValues::Took(IParameters& parameters, std::int32_t parameterId, const Bytes& sent) {
    End(parameters, parameterId, sent, true);
}

bool CDeviceHeldValues::End(IParameters& parameters, std::int32_t parameterId, const Bytes& sent, bool took) {
    CAutoLock values(parameters.GetCriticalSection());
    IVirtualMemory* online = parameters.GetMemory(kOnlineParameterSet);
    const Bytes current = Current(parameters, parameterId);
    const std::lock_guard lock(m_lock);
    const auto held = m_held.find(parameterId);
    if (held == m_held.end())
        return false;
    Held& kept = held->second;
    kept.sending = false;
    if (took && !kept.heard)
        kept.bytes = sent;
    // Neither what was sent nor what the device holds: a newer edit, whose
    // write follows unless it was given up.
    const bool newerEdit = !sent.empty() && current != sent && current != kept.bytes;
    if (newerEdit && !kept.newerNotSent)
        return false;
    const bool putBack =
        (newerEdit || !took) && online && OnlineParameter(parameters, parameterId) != nullptr;
    if (putBack)
        online->WriteValue(parameterId, kept.bytes);
    m_held.erase(held);
    return putBack;
}

void CDeviceHeldValues::Uploaded(IParameters& parameters, CBinaryBuffer& uploaded) {
    CAutoLock values(parameters.GetCriticalSection());
    IVirtualMemory* online = parameters.GetMemory(kOnlineParameterSet);
    const CBinaryBuffer* onlineBytes = online ? online->GetBuffer(false) : nullptr;
    // The same place in both buffers, or none.
    const auto fits = [&](std::int32_t offset, std::uint32_t size) {
        const std::uint64_t end = std::uint64_t{static_cast<std::uint32_t>(offset)} + size;
        return onlineBytes && offset >= 0 && size > 0 && end <= uploaded.GetLength() &&
               end <= onlineBytes->GetLength();
    };
    const std::lock_guard lock(m_lock);
    for (auto held = m_held.begin(); held != m_held.end();) {
        CPrimitiveParameter* parameter = OnlineParameter(parameters, held->first);
        CValueWrapper* wrapper = parameter ? parameter->GetValueWrapper() : nullptr;
        const std::int32_t offset = wrapper ? wrapper->GetOffset() : -1;
        const std::uint32_t size = wrapper ? wrapper->GetSize(CValueWrapper::kWholeValue) : 0;
        if (!fits(offset, size)) {
            held = m_held.erase(held);
            continue;
        }
        const auto at = static_cast<std::uint32_t>(offset);
        const BYTE* read = uploaded.GetData() + at;
        held->second.bytes.assign(read, read + size);
        held->second.heard = true;
        uploaded.Write(wrapper->GetRawData(CValueWrapper::kWholeValue), size, at);
        ++held;
    }
}
