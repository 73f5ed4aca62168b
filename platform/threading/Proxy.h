#pragma once
// Proxies carry calls on an interface across apartments. A proxy holds the
// target (one reference, released on the target's thread) and the target's
// apartment; each method is one line over Call, which runs the method on the
// apartment's thread and blocks the caller (serving calls made into the
// caller's own apartment meanwhile):
//
//   class CalculatorProxy final : public Proxy<ICalculator> {
//   public:
//       using Proxy::Proxy;
//       HRESULT Add(LONG a, LONG b, LONG* sum) override { return Call(&ICalculator::Add, a, b, sum); }
//   };
//   RegisterProxy<CalculatorProxy>();
//
// Arguments travel as they are: pointers refer to the caller's memory, which
// stays valid while it waits. Interface pointers passed as arguments are not
// wrapped; cross them through the global interface table.
//
// Thread: any. Owner: its references (ComPtr); it deletes itself at the last Release.
#include "platform/threading/Apartment.h"

#include <atomic>
#include <new>

// Makes a proxy for `target` (a reference of the interface the factory was
// registered for, which the proxy adopts) living in `apartment`.
using ProxyFactory = HRESULT (*)(void* target, const ApartmentRef& apartment, void** proxy);

// Interfaces without a registered factory cross as the object itself.
void RegisterProxyFactory(REFIID iid, ProxyFactory factory);
ProxyFactory FindProxyFactory(REFIID iid);

// Hands `object` (living in `apartment`, null for free-threaded) to the
// calling thread as interface `iid`: the object itself in its own apartment
// or without a proxy for `iid`, else a new proxy. When `object` already is
// interface `iid` (`objectIid`), the proxy is made here without asking the
// apartment, so fetching never waits for the owner; reference counts must
// therefore be thread-safe, while the last release always runs at home.
// The caller keeps `object` alive during the call.
HRESULT MarshalInterface(IUnknown* object, const ApartmentRef& apartment, REFIID iid, void** result,
                         const IID* objectIid = nullptr);

template <class Interface> class Proxy : public Interface {
public:
    using InterfaceType = Interface;

    Proxy(Interface* target, ApartmentRef apartment) : m_target(target), m_apartment(std::move(apartment)) {}
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IidOf<Interface>()) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        return MarshalInterface(m_target, m_apartment, iid, object);
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        const ULONG remaining = --m_references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

protected:
    virtual ~Proxy() { m_apartment->Release(m_target); }

    template <class Owner, class... Params, class... Args>
    HRESULT Call(HRESULT (Owner::*method)(Params...), Args&&... args) {
        Interface* target = m_target;
        return m_apartment->Invoke([&]() -> HRESULT { return (target->*method)(args...); });
    }

private:
    Interface* const m_target; // one reference, released in the apartment
    const ApartmentRef m_apartment;
    std::atomic<ULONG> m_references{0};
};

template <class ProxyClass> void RegisterProxy() {
    using Interface = typename ProxyClass::InterfaceType;
    RegisterProxyFactory(IidOf<Interface>(), [](void* target, const ApartmentRef& apartment, void** proxy) {
        auto* typedTarget = static_cast<Interface*>(target);
        ProxyClass* created = nullptr;
        try {
            created = new ProxyClass(typedTarget, apartment); // owned by its reference count
        } catch (const std::bad_alloc&) {
            apartment->Release(typedTarget);
            return E_OUTOFMEMORY;
        }
        *proxy = static_cast<Interface*>(created);
        created->AddRef();
        return S_OK;
    });
}
