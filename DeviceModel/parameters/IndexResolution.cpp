/*
 * Turns an element's index source into a number and follows it one level into a collection or
 * index array. ResolveIndexedParameter gets the number from ResolveIndexValue and leaves the
 * search to the target. An index of -1 stands for none in both functions.
 */
#include "DeviceModel/parameters/IndexResolution.h"

#include <cmath>

#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/ModelTexts.h"
#include "DeviceModel/parameters/ParameterBase.h"
#include "DeviceModel/parameters/ParameterError.h"
#include "DeviceModel/parameters/ValueWrapper.h"
#include "platform/system/TextConversion.h"

std::int32_t ResolveIndexValue(IVirtualMemory& dataSet, std::int32_t indexSource, bool sourceIsParameter) {
    if (!sourceIsParameter || indexSource == -1) {
        // A source of -1 goes back as it is, even when flagged as a parameter, so it is not looked
        // up as an id.
        return indexSource;
    }
    CParameterBase* source = dataSet.GetParameter(indexSource);
    CValueWrapper* wrapper = source ? source->GetValueWrapper() : nullptr;
    if (wrapper == nullptr) {
        throw CParameterError(WideToUtf8(FormatModelText(L"PARAMETER_ID_NOT_FOUND", indexSource)));
    }
    // 2.9 gives 2 and -0.5 gives 0.
    const double value = std::trunc(wrapper->GetDouble(CValueWrapper::kWholeValue));
    // Indexes outside 32 bits select nothing that exists; keep them well defined.
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) {
        // NaN fails both comparisons and ends here too; casting it would be undefined.
        return -1;
    }
    return static_cast<std::int32_t>(value);
}

CParameterBase* ResolveIndexedParameter(IVirtualMemory& dataSet, CParameterBase& target,
                                        const IndexedTarget& element) {
    if (element.targetKind == IndexTarget::kParameter) {
        return &target;
    }
    const std::int32_t index = ResolveIndexValue(dataSet, element.indexSource, element.sourceIsParameter);
    if (index == -1) {
        return &target;
    }
    // Each remaining kind but kIndexArray, the default 0 included, is resolved as a collection.
    return element.targetKind == IndexTarget::kIndexArray ? target.GetIndexedElement(index)
                                                          : target.GetCollectionMember(index);
}

void ThrowUnsupportedOperation() {
    throw CParameterError(ModelTextUtf8(L"DATATYPE_UNSUPPORTED_OPERATION"));
}
