#pragma once
// A proxy for a dual interface: the four IDispatch slots cross like any method.
#include "platform/threading/Proxy.h"

template <class Interface> class DispatchProxy : public Proxy<Interface> {
public:
    using Proxy<Interface>::Proxy;

    ZELMAR_PROXY_METHOD(IDispatch, GetTypeInfoCount, 1)
    ZELMAR_PROXY_METHOD(IDispatch, GetTypeInfo, 3)
    ZELMAR_PROXY_METHOD(IDispatch, GetIDsOfNames, 5)
    ZELMAR_PROXY_METHOD(IDispatch, Invoke, 8)
};
