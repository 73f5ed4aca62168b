#include "platform/com/Variant.h"

HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT, VARTYPE type) {
    if (!destination || !source) return E_INVALIDARG;
    if (source->vt != type) return DISP_E_TYPEMISMATCH;
    return VariantCopy(destination, source);
}
