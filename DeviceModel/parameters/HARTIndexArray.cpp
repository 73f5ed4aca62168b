/*
 * Keeps a list that leads from an index to a parameter id and resolves it on demand. Elements hold
 * ids, not pointers, so each lookup asks the current data set, and a copy made for another data
 * set finds that set's own parameters. Adding an element may also fix the element size that the
 * array reports.
 */
#include "DeviceModel/parameters/HARTIndexArray.h"

#include <algorithm>

#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/IndexResolution.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/ParameterError.h"
#include "DeviceModel/parameters/ValueType.h"
#include "framework/foundation/BaseException.h"

CHARTIndexArray::CHARTIndexArray(IVirtualMemory* dataSet, const std::wstring& name, std::int32_t id)
    : CValuelessParameter(kHartIndexArrayKind, dataSet, id) {
    SetName(name);
}

void CHARTIndexArray::AddElement(std::int32_t index, std::int32_t parameterId, std::int32_t indexSource,
                                 bool sourceIsParameter, const std::wstring& labelKey,
                                 const std::wstring& helpKey) {
    const auto existing =
        std::find_if(m_elements.begin(), m_elements.end(),
                     [index](const ArrayElement& element) { return element.index == index; });
    if (existing != m_elements.end() && existing->parameterId != 0) {
        throw CParameterError(ModelTextUtf8(L"COLLECTION_DUPLICATE_PARAMETER"));
    }
    m_elements.push_back(
        {{parameterId, labelKey, helpKey, IndexTarget::kCollection, indexSource, sourceIsParameter}, index});
    CParameterBase* parameter = GetDataSet()->GetParameter(parameterId);
    // The size is taken once, from the first element whose parameter exists when it is added and
    // has a size other than 0. A size set earlier through SetElementSize stays. A parameter that
    // does not exist yet is no error here, only at lookup.
    if (parameter != nullptr && m_elementSize == 0) {
        m_elementSize = static_cast<std::int32_t>(parameter->GetValueSize());
    }
}

CParameterBase* CHARTIndexArray::GetParameterAtIndex(std::int32_t index) {
    const auto found = std::find_if(m_elements.begin(), m_elements.end(),
                                    [index](const ArrayElement& element) { return element.index == index; });
    // Without an element the lookup goes to parameter 0, which a data set may hold.
    const ArrayElement element = found != m_elements.end()
                                     ? *found
                                     : ArrayElement{{0, L"", L"", IndexTarget::kParameter, -1, false}, index};
    CParameterBase* parameter = GetDataSet()->GetParameter(element.parameterId);
    if (parameter == nullptr) {
        // The stored location names the source file without path or extension.
        throw CBaseException(
            FormatLocation(L"CHARTIndexArray::GetParameterAtIndex", "HARTIndexArray", __LINE__),
            ModelText(L"COLLECTION_PARAMETER_NOT_FOUND"), L"");
    }
    // The parameter found may be a collection rather than the final target, so the element goes
    // along with its index and index source to select the member.
    return ResolveIndexedParameter(*GetDataSet(), *parameter, element);
}
