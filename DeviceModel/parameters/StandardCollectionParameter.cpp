/*
 * Maps integer keys to parameter ids and looks the parameter up in the data set only when a key is
 * asked for, so the collection holds no pointers to its members. AddMember fills the map, and
 * GetMember turns a key into a parameter in two steps: the data set finds it by id, then
 * ResolveIndexedParameter gives the final one. GetMemberValue builds on GetMember and narrows the
 * result to primitives.
 */
#include "DeviceModel/parameters/StandardCollectionParameter.h"

#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/IndexResolution.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/ParameterError.h"
#include "DeviceModel/parameters/ValueType.h"

CStandardCollectionParameter::CStandardCollectionParameter(const std::wstring& name, std::int32_t kind,
                                                           IVirtualMemory* dataSet, std::int32_t id)
    : CValuelessParameter(kind, dataSet, id) {
    SetName(name);
}

const BYTE* CStandardCollectionParameter::GetMemberValue(std::int32_t key) {
    CParameterBase* member = GetMember(key);
    // GetMember has already thrown for an unknown key; null here means the key exists but the data
    // set has no parameter with its id.
    if (member == nullptr || member->GetKind() != EPrimitive) {
        throw CParameterError(ModelTextUtf8(L"DATATYPE_NOT_SUPPORTED"));
    }
    return member->GetValueData();
}

void CStandardCollectionParameter::AddMember(std::int32_t key, std::int32_t parameterId,
                                             const std::wstring& labelKey, const std::wstring& helpKey) {
    if (m_members.contains(key)) {
        throw CParameterError(ModelTextUtf8(L"COLLECTION_DUPLICATE_PARAMETER"));
    }
    m_members.emplace(key, Member{parameterId, labelKey, helpKey, IndexTarget::kParameter, -1, false});
}

CParameterBase* CStandardCollectionParameter::GetMember(std::int32_t key) {
    const auto found = m_members.find(key);
    if (found == m_members.end()) {
        throw CParameterError(ModelTextUtf8(L"COLLECTION_PARAMETER_NOT_FOUND"));
    }
    const Member& member = found->second;
    CParameterBase* parameter = GetDataSet()->GetParameter(member.parameterId);
    if (parameter == nullptr) {
        return nullptr;
    }
    return ResolveIndexedParameter(*GetDataSet(), *parameter, member);
}
