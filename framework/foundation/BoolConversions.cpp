/*
 * Converts to and from COM's VARIANT_BOOL by exact comparison; byte 2 gives VARIANT_FALSE.
 */
#include "framework/foundation/BoolConversions.h"

VARIANT_BOOL BoolToVariantBool(BYTE value) {
    return value == 1 ? VARIANT_TRUE : VARIANT_FALSE;
}

bool VariantBoolToBool(VARIANT_BOOL value) {
    return value == VARIANT_TRUE;
}
