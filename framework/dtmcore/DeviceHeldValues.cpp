#include "framework/dtmcore/DeviceHeldValues.h"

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

void CDeviceHeldValues::Remember(IParameters& parameters, std::int32_t parameterId) {
    Bytes bytes = Current(parameters, parameterId);
    if (bytes.empty())
        return;
    const std::lock_guard lock(m_lock);
    m_held.try_emplace(parameterId, Held{std::move(bytes)});
}

CDeviceHeldValues::Bytes CDeviceHeldValues::Sending(IParameters& parameters, std::int32_t parameterId) {
    CAutoLock values(parameters.GetCriticalSection());
    Bytes sent = Current(parameters, parameterId);
    const std::lock_guard lock(m_lock);
    if (const auto held = m_held.find(parameterId); held != m_held.end() && !sent.empty())
        held->second.sending = true;
    return sent;
}

bool CDeviceHeldValues::PutBack(IParameters& parameters, std::int32_t parameterId, const Bytes& sent) {
    if (!sent.empty())
        return End(parameters, parameterId, sent, nullptr);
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
    End(parameters, parameterId, sent, &sent);
}

bool CDeviceHeldValues::End(IParameters& parameters, std::int32_t parameterId, const Bytes& sent,
                            const Bytes* holds) {
    CAutoLock values(parameters.GetCriticalSection());
    IVirtualMemory* online = parameters.GetMemory(kOnlineParameterSet);
    const bool newerEdit = !sent.empty() && Current(parameters, parameterId) != sent;
    const std::lock_guard lock(m_lock);
    const auto held = m_held.find(parameterId);
    if (held == m_held.end())
        return false;
    Held& kept = held->second;
    if (holds)
        kept.bytes = *holds;
    kept.sending = false;
    if (newerEdit && !kept.newerNotSent)
        return false;
    const bool written = online && OnlineParameter(parameters, parameterId) && !(holds && !newerEdit);
    if (written)
        online->WriteValue(parameterId, kept.bytes);
    m_held.erase(held);
    return written;
}

void CDeviceHeldValues::Forget(std::int32_t parameterId) {
    const std::lock_guard lock(m_lock);
    m_held.erase(parameterId);
}

void CDeviceHeldValues::ForgetAll() {
    const std::lock_guard lock(m_lock);
    m_held.clear();
}
