#include "DeviceModel/parameters/EditStamps.h"

#include <vector>

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"

std::atomic<EditStamp> CEditStamps::s_clock{0};

void CEditStamps::Edited(std::int32_t parameterId) {
    const std::lock_guard lock(m_lock);
    m_lastEdit[parameterId] = ++s_clock;
}

void CEditStamps::Ended(std::int32_t parameterId) {
    const std::lock_guard lock(m_lock);
    m_lastEdit.erase(parameterId);
}

bool CEditStamps::MayStore(std::int32_t parameterId, EditStamp askedAt) const {
    const std::lock_guard lock(m_lock);
    const auto edited = m_lastEdit.find(parameterId);
    return edited == m_lastEdit.end() || edited->second <= askedAt;
}

void CEditStamps::KeepEditedSince(EditStamp askedAt, IVirtualMemory& online, CBinaryBuffer& incoming) const {
    std::vector<std::int32_t> edited;
    {
        const std::lock_guard lock(m_lock);
        for (const auto& [parameterId, stamp] : m_lastEdit)
            if (stamp > askedAt)
                edited.push_back(parameterId);
    }
    for (const std::int32_t parameterId : edited) {
        CParameterBase* parameter =
            online.HasParameter(parameterId) ? online.GetParameter(parameterId) : nullptr;
        CPrimitiveParameter* primitive = parameter ? parameter->AsPrimitive() : nullptr;
        CValueWrapper* wrapper = primitive ? primitive->GetValueWrapper() : nullptr;
        if (!wrapper || wrapper->GetOffset() < 0)
            continue;
        const auto at = static_cast<std::uint32_t>(wrapper->GetOffset());
        const std::uint32_t size = wrapper->GetSize(CValueWrapper::kWholeValue);
        // The same place in both, or none.
        if (size == 0 || std::uint64_t{at} + size > incoming.GetLength())
            continue;
        incoming.Write(wrapper->GetRawData(CValueWrapper::kWholeValue), size, at);
    }
}
