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

void CDeviceHeldValues::Remember(IParameters& parameters, std::int32_t parameterId) {
    std::vector<unsigned char> bytes;
    {
        CAutoLock values(parameters.GetCriticalSection());
        CPrimitiveParameter* parameter = OnlineParameter(parameters, parameterId);
        CValueWrapper* wrapper = parameter ? parameter->GetValueWrapper() : nullptr;
        if (!wrapper)
            return;
        const BYTE* stored = wrapper->GetRawData(CValueWrapper::kWholeValue);
        bytes.assign(stored, stored + wrapper->GetSize(CValueWrapper::kWholeValue));
    }
    const std::lock_guard lock(m_lock);
    m_held.try_emplace(parameterId, std::move(bytes));
}

bool CDeviceHeldValues::PutBack(IParameters& parameters, std::int32_t parameterId) {
    std::vector<unsigned char> bytes;
    {
        const std::lock_guard lock(m_lock);
        const auto held = m_held.find(parameterId);
        if (held == m_held.end())
            return false;
        bytes = std::move(held->second);
        m_held.erase(held);
    }
    CAutoLock values(parameters.GetCriticalSection());
    IVirtualMemory* online = parameters.GetMemory(kOnlineParameterSet);
    if (!online || !OnlineParameter(parameters, parameterId))
        return false;
    online->WriteValue(parameterId, bytes);
    return true;
}

void CDeviceHeldValues::Forget(std::int32_t parameterId) {
    const std::lock_guard lock(m_lock);
    m_held.erase(parameterId);
}
