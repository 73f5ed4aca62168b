/*
 * Each function passes its code unchanged to the conversion that holds the words, so a code
 * outside the enumeration is answered there.
 */
#include "framework/foundation/FdtEnumerationTexts.h"

std::wstring DeviceGraphicStateToString(std::int32_t state) {
    return DocumentCategoryToString(state);
}

std::wstring DocumentClassificationToString(std::int32_t classification) {
    return DocumentKindToString(classification);
}

std::wstring LevelOfSupportToString(std::int32_t level) {
    return CompletenessToString(level);
}

std::wstring StatusFlagToString(std::int32_t flag) {
    return StatusToString(flag);
}
