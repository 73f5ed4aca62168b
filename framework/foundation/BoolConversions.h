#pragma once
#include "platform/system/Types.h"

// VARIANT_TRUE exactly for the byte 1.
VARIANT_BOOL BoolToVariantBool(BYTE value);
// True exactly for VARIANT_TRUE (-1); 1 gives false.
bool VariantBoolToBool(VARIANT_BOOL value);
