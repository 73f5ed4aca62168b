/*
 * Follows one more index from a parameter to the member it selects, and supplies the common
 * exception for unsupported operations. A plain target, or an index of -1, ends the walk at the
 * target itself. An index array can lead back into this function through GetParameterAtIndex.
 */
#include "DeviceModel/IndexResolution.h"

#include "DeviceModel/HARTIndexArray.h"
#include "DeviceModel/IVirtualMemory.h"
#include "DeviceModel/ModelTexts.h"
#include "DeviceModel/ParameterError.h"
#include "DeviceModel/ResolveIndexValue.h"
#include "DeviceModel/StandardCollectionParameter.h"

CParameterBase* ResolveIndexedParameter(IVirtualMemory& dataSet, CParameterBase& target,
                                        std::int32_t targetKind, std::int32_t indexSource,
                                        bool sourceIsParameter) {
    if (targetKind == IndexTarget::kParameter) {
        return &target;
    }
    const std::int32_t index = ResolveIndexValue(dataSet, indexSource, sourceIsParameter);
    if (index == -1) {
        return &target;
    }
    // Any kind other than an index array is handled as a collection here. A target whose class
    // does not fit its kind falls through to the throw.
    if (targetKind == IndexTarget::kIndexArray) {
        if (auto* array = dynamic_cast<CHARTIndexArray*>(&target)) {
            return array->GetParameterAtIndex(index);
        }
    } else if (auto* collection = dynamic_cast<CStandardCollectionParameter*>(&target)) {
        return collection->GetMember(index);
    }
    throw CParameterError(ModelTextUtf8(L"DATATYPE_NOT_SUPPORTED"));
}

void ThrowUnsupportedOperation() {
    throw CParameterError(ModelTextUtf8(L"DATATYPE_UNSUPPORTED_OPERATION"));
}
