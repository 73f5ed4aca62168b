#pragma once
// A proxy for a dual interface: the four IDispatch slots cross like any method.
#include "platform/threading/Proxy.h"

template <class Interface> class DispatchProxy : public Proxy<Interface> {
public:
    using Proxy<Interface>::Proxy;

    HRESULT GetTypeInfoCount(UINT* count) override { return this->Call(&IDispatch::GetTypeInfoCount, count); }
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
        return this->Call(&IDispatch::GetTypeInfo, index, lcid, info);
    }
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        return this->Call(&IDispatch::GetIDsOfNames, iid, names, count, lcid, ids);
    }
    HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argError) override {
        return this->Call(&IDispatch::Invoke, id, iid, lcid, flags, params, result, exception, argError);
    }
};
