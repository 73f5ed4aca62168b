#pragma once
// CStandardCollectionParameter: a parameter without value of its own that
// maps a member key to a parameter, with a label and help key per member.
// Thread: that of its data set's user. Owner: its data set.
#include <cstdint>
#include <map>
#include <string>

#include "DeviceModel/parameters/IndexResolution.h"
#include "DeviceModel/parameters/ValuelessParameter.h"

// One member of a collection: the parameter that a key stands for.
using Member = IndexedTarget;

class CStandardCollectionParameter : public CValuelessParameter {
public:
    CStandardCollectionParameter(const std::wstring& name, std::int32_t kind, IVirtualMemory* dataSet,
                                 std::int32_t id);
    // The copy of other for dataSet: its members name parameters by id.
    CStandardCollectionParameter(const CStandardCollectionParameter& other, IVirtualMemory* dataSet)
        : CValuelessParameter(other, dataSet), m_members(other.m_members) {}
    std::unique_ptr<CParameterBase> CloneFor(IVirtualMemory* dataSet) const override {
        return std::make_unique<CStandardCollectionParameter>(*this, dataSet);
    }

    std::uint32_t GetValueSize() override { return 0; }

    // The value bytes of a member's primitive parameter; a missing or
    // non-primitive member parameter throws CParameterError.
    virtual const BYTE* GetMemberValue(std::int32_t key);
    virtual std::uint32_t GetMemberCount() const { return static_cast<std::uint32_t>(m_members.size()); }

    // A key already present throws CParameterError.
    void AddMember(std::int32_t key, std::int32_t parameterId, const std::wstring& labelKey,
                   const std::wstring& helpKey);
    // A missing key throws CParameterError; a missing parameter gives null.
    CParameterBase* GetMember(std::int32_t key);
    CParameterBase* GetCollectionMember(std::int32_t key) override { return GetMember(key); }

private:
    std::map<std::int32_t, Member> m_members;
};
