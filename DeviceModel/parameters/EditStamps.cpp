/*
 * Decides whether a value that arrives late may replace one edited in the meantime. An accepted
 * edit draws the next number from a process-wide counter and is remembered per parameter; incoming
 * work brings the number it read when it was asked for, and the two are compared. A parameter
 * without an entry counts as unedited.
 */
#include "DeviceModel/parameters/EditStamps.h"

#include <vector>

#include "DeviceModel/parameters/BinaryBuffer.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"

std::atomic<EditStamp> CEditStamps::s_clock{0};

EditStamp CEditStamps::Edited(std::int32_t parameterId) {
    const std::lock_guard lock(m_lock);
    // Counting up before storing makes the first stamp 1, which leaves 0 free to mean no edit.
    return m_lastEdit[parameterId] = ++s_clock;
}

EditStamp CEditStamps::Last(std::int32_t parameterId) const {
    const std::lock_guard lock(m_lock);
    const auto edited = m_lastEdit.find(parameterId);
    return edited == m_lastEdit.end() ? 0 : edited->second;
}

void CEditStamps::HoldsAgain(std::int32_t parameterId, EditStamp edit) {
    const std::lock_guard lock(m_lock);
    // Zero is never kept in the map: the entry is removed, so Last gives 0 and MayStore allows
    // every store.
    if (edit == 0)
        m_lastEdit.erase(parameterId);
    else
        m_lastEdit.insert_or_assign(parameterId, edit);
}

void CEditStamps::Ended(std::int32_t parameterId) {
    const std::lock_guard lock(m_lock);
    m_lastEdit.erase(parameterId);
}

bool CEditStamps::MayStore(std::int32_t parameterId, EditStamp askedAt) const {
    const std::lock_guard lock(m_lock);
    const auto edited = m_lastEdit.find(parameterId);
    // Equal stamps may store: work asked for at 5 already knew of edit 5, and only edit 6 or later
    // keeps it out.
    return edited == m_lastEdit.end() || edited->second <= askedAt;
}

void CEditStamps::KeepEditedSince(EditStamp askedAt, IVirtualMemory& online, CBinaryBuffer& incoming) const {
    std::vector<std::int32_t> edited;
    {
        // Only the ids are collected under the lock. It is released before the parameters are
        // called, which keeps m_lock the last one taken.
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
