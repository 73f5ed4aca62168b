/*
 * Manages what a VARIANT owns: a BSTR is freed or duplicated, an interface pointer is released or
 * given another reference, and other types are handled as plain values. The Variant constructors
 * take their own copy or reference, while Attach and Detach move ownership without one.
 */
#include "platform/com/Variant.h"

#include <cstring>

void VariantInit(VARIANT* v) {
    if (!v)
        return;
    std::memset(static_cast<void*>(v), 0, sizeof(VARIANT));
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v)
        return E_INVALIDARG;
    switch (v->vt) {
    case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
    case VT_UNKNOWN:
        if (v->punkVal)
            v->punkVal->Release();
        break;
    case VT_DISPATCH:
        if (v->pdispVal)
            v->pdispVal->Release();
        break;
    default:
        break;
    }
    // Resetting to VT_EMPTY means that a second clear finds nothing to release.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) {
    if (!destination || !source)
        return E_INVALIDARG;
    if (destination == source)
        return S_OK;
    // The copy is completed before the destination is cleared. A failed allocation thus leaves the
    // destination intact, and an object held by both sides gains its new reference before the old
    // one is dropped.
    VARIANT copy = *source;
    switch (source->vt) {
    case VT_BSTR:
        if (source->bstrVal) {
            // Copying by stored length keeps null characters inside the text.
            copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        }
        break;
    case VT_UNKNOWN:
        if (copy.punkVal)
            copy.punkVal->AddRef();
        break;
    case VT_DISPATCH:
        if (copy.pdispVal)
            copy.pdispVal->AddRef();
        break;
    default:
        break;
    }
    VariantClear(destination);
    *destination = copy;
    return S_OK;
}

Variant::Variant(std::wstring_view text) : Variant() {
    vt = VT_BSTR;
    bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

Variant::Variant(IUnknown* value) : Variant() {
    vt = VT_UNKNOWN;
    punkVal = value;
    if (value)
        value->AddRef();
}

Variant::Variant(IDispatch* value) : Variant() {
    vt = VT_DISPATCH;
    pdispVal = value;
    if (value)
        value->AddRef();
}

void Variant::Attach(VARIANT* source) {
    Clear();
    if (!source)
        return;
    static_cast<VARIANT&>(*this) = *source;
    // The source is emptied without a release, because its reference or text now belongs to this
    // object.
    VariantInit(source);
}

void Variant::Detach(VARIANT* destination) {
    if (!destination)
        return;
    VariantClear(destination);
    *destination = *this;
    VariantInit(this);
}

HRESULT Variant::ChangeType(VARTYPE type, const VARIANT* source) {
    // A null source converts this value in place.
    return VariantChangeType(this, source ? source : this, 0, type);
}
