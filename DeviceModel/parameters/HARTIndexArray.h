#pragma once
// CHARTIndexArray: a parameter without value of its own that maps an index
// to a parameter, with a label and help key per element. An element may name
// a collection and an index source; looking it up then gives the member that
// the index selects.
// Thread: that of its data set's user. Owner: its data set.
#include <cstdint>
#include <string>
#include <vector>

#include "DeviceModel/parameters/IndexResolution.h"
#include "DeviceModel/parameters/ValuelessParameter.h"

// One element of an index array: the parameter that an index stands for.
struct ArrayElement : IndexedTarget {
    std::int32_t index = 0;
};

class CHARTIndexArray : public CValuelessParameter {
public:
    CHARTIndexArray(IVirtualMemory* dataSet, const std::wstring& name, std::int32_t id);
    // The copy of other for dataSet: its elements name parameters by id.
    CHARTIndexArray(const CHARTIndexArray& other, IVirtualMemory* dataSet)
        : CValuelessParameter(other, dataSet), m_elements(other.m_elements),
          m_elementSize(other.m_elementSize) {}
    std::unique_ptr<CParameterBase> CloneFor(IVirtualMemory* dataSet) const override {
        return std::make_unique<CHARTIndexArray>(*this, dataSet);
    }

    // The byte size of the element values: that of the first element
    // parameter with a size, or as set.
    std::uint32_t GetValueSize() override { return static_cast<std::uint32_t>(m_elementSize); }
    virtual void SetElementSize(std::int32_t size) { m_elementSize = size; }
    virtual std::uint32_t GetElementCount() const { return static_cast<std::uint32_t>(m_elements.size()); }

    // An index already used by an element with a parameter throws CParameterError.
    void AddElement(std::int32_t index, std::int32_t parameterId, std::int32_t indexSource,
                    bool sourceIsParameter, const std::wstring& labelKey, const std::wstring& helpKey);
    // An index without element looks up parameter 0; a missing parameter
    // throws CBaseException (code 512).
    CParameterBase* GetParameterAtIndex(std::int32_t index);
    CParameterBase* GetIndexedElement(std::int32_t index) override { return GetParameterAtIndex(index); }
    std::vector<ArrayElement> GetElements() const { return m_elements; }

private:
    std::vector<ArrayElement> m_elements;
    std::int32_t m_elementSize = 0;
};
