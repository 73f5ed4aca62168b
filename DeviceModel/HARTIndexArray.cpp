/*
 * Maps index numbers to parameters of the data set. AddElement fills m_elements;
 * GetParameterAtIndex finds the element, fetches its parameter by id and lets
 * ResolveIndexedParameter follow a further index into a collection. The array offers no value of
 * its own, so the raw and engineering value methods here throw.
 */
#include "DeviceModel/HARTIndexArray.h"

#include <algorithm>

#include "DeviceModel/IVirtualMemory.h"
#include "DeviceModel/IndexResolution.h"
#include "DeviceModel/ModelTexts.h"
#include "DeviceModel/ParameterError.h"
#include "DeviceModel/ValueType.h"
#include "framework/BaseException.h"

CHARTIndexArray::CHARTIndexArray(IVirtualMemory* dataSet, const std::wstring& name, std::int32_t id)
    : CParameterBase(kHartIndexArrayKind, dataSet, id) {
    SetName(name);
}

// This override and those after it need no return statement, because ThrowUnsupportedOperation
// leaves only by an exception.
bool CHARTIndexArray::SetRawValue(std::span<const BYTE>) {
    ThrowUnsupportedOperation();
}
const BYTE* CHARTIndexArray::GetRawValue() {
    ThrowUnsupportedOperation();
}
const BYTE* CHARTIndexArray::GetValueData() {
    ThrowUnsupportedOperation();
}
CValueWrapper* CHARTIndexArray::GetValueWrapper() {
    ThrowUnsupportedOperation();
}
std::wstring CHARTIndexArray::GetEngineeringValue() {
    ThrowUnsupportedOperation();
}
bool CHARTIndexArray::SetFromEngineeringValue(const std::wstring&, std::wstring&) {
    ThrowUnsupportedOperation();
}
std::wstring CHARTIndexArray::GetUnit() {
    ThrowUnsupportedOperation();
}

void CHARTIndexArray::AddElement(std::int32_t index, std::int32_t parameterId, std::int32_t indexSource,
                                 bool sourceIsParameter, const std::wstring& labelKey,
                                 const std::wstring& helpKey) {
    const auto existing =
        std::find_if(m_elements.begin(), m_elements.end(),
                     [index](const ArrayElement& element) { return element.index == index; });
    // Tested before the push, so a refused duplicate leaves the list unchanged: once index 4 leads
    // to parameter 17, a second call for index 4 throws.
    if (existing != m_elements.end() && existing->parameterId != 0) {
        throw CParameterError(ModelTextUtf8(L"COLLECTION_DUPLICATE_PARAMETER"));
    }
    // The element is kept even when the data set has no such parameter at this moment, since
    // GetParameterAtIndex fetches it by id on each call.
    m_elements.push_back(
        {index, parameterId, labelKey, helpKey, IndexTarget::kCollection, indexSource, sourceIsParameter});
    CParameterBase* parameter = GetDataSet()->GetParameter(parameterId);
    // The first added parameter that exists and reports a non-zero size fixes the element size;
    // later ones do not change it.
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
                                     : ArrayElement{index, 0, L"", L"", IndexTarget::kParameter, -1, false};
    CParameterBase* parameter = GetDataSet()->GetParameter(element.parameterId);
    if (parameter == nullptr) {
        throw CBaseException(ZELMAR_LOCATION(L"CHARTIndexArray::GetParameterAtIndex"),
                             ModelText(L"COLLECTION_PARAMETER_NOT_FOUND"), L"");
    }
    // Elements from AddElement carry kCollection, so their parameter must be a collection whenever
    // the source yields an index. The fallback element carries kParameter and gets its parameter
    // back directly, without its index source of -1 being used.
    return ResolveIndexedParameter(*GetDataSet(), *parameter, element.targetKind, element.indexSource,
                                   element.sourceIsParameter);
}
