#pragma once
// The four IDispatch slots of a dual interface, for objects that offer no type
// information: late-bound callers get E_NOTIMPL. Overrides the slots of every
// dual interface an object lists, since they share one signature.
//   class Sink final : public ComObject<Sink, DispatchImpl<IEvents>, DispatchImpl<IEvents2>> {...};
#include "platform/com/Unknown.h"

template <class Interface> class DispatchImpl : public Interface {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

protected:
    ~DispatchImpl() = default;
};
