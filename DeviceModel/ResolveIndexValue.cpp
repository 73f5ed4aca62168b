#include "DeviceModel/ResolveIndexValue.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "DeviceModel/IVirtualMemory.h"
#include "DeviceModel/ParameterBase.h"
#include "DeviceModel/ParameterError.h"
#include "DeviceModel/ValueWrapper.h"

namespace {
constexpr std::int32_t kNoIndexSource = -1;
} // namespace

std::int32_t ResolveIndexValue(IVirtualMemory& dataSet, std::int32_t indexSource, bool sourceIsParameter) {
    if (!sourceIsParameter || indexSource == kNoIndexSource) {
        return indexSource;
    }
    CParameterBase* source = dataSet.GetParameter(indexSource);
    CValueWrapper* wrapper = source == nullptr ? nullptr : source->GetValueWrapper();
    if (wrapper == nullptr) {
        // The lookup has logged the missing id; a parameter without value cannot be an index.
        throw CParameterError("Parameter is unknown");
    }
    const double value = std::trunc(wrapper->GetDouble(CValueWrapper::kWholeValue));
    // An index that no 32-bit integer holds selects nothing valid; say so instead of overflowing.
    if (!(value >= std::numeric_limits<std::int32_t>::min() &&
          value <= std::numeric_limits<std::int32_t>::max())) {
        throw std::out_of_range("Index value out of range");
    }
    return static_cast<std::int32_t>(value);
}
