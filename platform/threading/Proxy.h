#pragma once
// Proxies carry calls on an interface across apartments. A proxy holds the
// target (one reference, released on the target's thread) and the target's
// apartment; each method is one line over Call, which runs the method on the
// apartment's thread and blocks the caller (serving calls made into the
// caller's own apartment meanwhile). ZELMAR_PROXY_METHOD writes that line
// from the interface's own declaration, given the method's parameter count:
//
//   class CalculatorProxy final : public Proxy<ICalculator> {
//   public:
//       using Proxy::Proxy;
//       ZELMAR_PROXY_METHOD(ICalculator, Add, 3)
//   };
//   const bool kRegistered = RegisterProxies<CalculatorProxy>();
//
// Arguments travel as they are: pointers refer to the caller's memory, which
// stays valid while it waits. An interface pointer passed in reaches the
// target as a proxy into the caller's apartment (or, when it already is a
// proxy, into its object's own apartment), so that the target never calls
// the caller's objects on the wrong thread; an interface without a proxy
// fails the call with E_NOINTERFACE before it runs. An interface the call
// hands back (an out parameter `I**`) reaches the caller as a proxy of its
// own (the object itself when it was a proxy into the caller's apartment),
// or not at all when its interface has none. An interface inside a VARIANT
// (VT_UNKNOWN, VT_DISPATCH) crosses the same way: a VARIANT passed by value
// on the way in, a `VARIANT*`, which is a result, on the way back. A failed
// call hands nothing back: its caller releases nothing it finds.
//
// Thread: any. Owner: its references (ComPtr); it deletes itself at the last Release.
#include "platform/com/Variant.h"
#include "platform/threading/Apartment.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

// Makes a proxy for `target` (of the interface the factory was registered
// for) living in `apartment`. Without `keeper` the proxy adopts a reference
// of `target`; with it, the proxy holds the keeper, which holds one, and
// neither takes nor lets go of a reference itself.
using ProxyFactory = HRESULT (*)(void* target, const ApartmentRef& apartment,
                                 std::shared_ptr<const void> keeper, void** proxy);

// An interface without a registered factory does not cross apartments.
void RegisterProxyFactory(REFIID iid, ProxyFactory factory);
ProxyFactory FindProxyFactory(REFIID iid);

// Hands `object` (living in `apartment`, null for free-threaded) to the
// calling thread as interface `iid`: the object itself in its own apartment,
// else a new proxy; E_NOINTERFACE for an interface without a proxy, as for an
// interface the object lacks, since a raw pointer into another apartment
// would run its calls on the wrong thread. When `object` already is
// interface `iid` (`objectIid`), the proxy is made here without asking the
// apartment, so fetching never waits for the owner; reference counts must
// therefore be thread-safe, while the last release always runs at home.
// The caller keeps `object` alive during the call. Given `keeper`, which
// holds a reference of `object` for as long as it lives, a proxy of interface
// `objectIid` holds the keeper instead of a reference of its own: it then
// costs the owner thread no release when it goes, the keeper's own last
// release aside.
HRESULT MarshalInterface(IUnknown* object, const ApartmentRef& apartment, REFIID iid, void** result,
                         const IID* objectIid = nullptr, std::shared_ptr<const void> keeper = {});

// Marks an object that may be called on any thread: it guards its own state
// and itself sends to its home thread what must run there. It crosses
// apartments as itself, never wrapped in a proxy: registered in the global
// interface table or passed into a call, every thread gets the object.
// Asked for through QueryInterface on a thread that holds the object.
struct IAgileObject : IUnknown {
    static constexpr IID kIid = MakeGuid("8E3A61D2-47C5-4B0F-A1D9-2C6B5E7F9034");

protected:
    ~IAgileObject() = default;
};

// Hands `object`, which the calling thread passes as an argument of a call
// into another apartment, to that call as interface `iid`: a proxy into the
// calling thread's apartment, or into the object's own apartment when
// `object` is itself a proxy (the passing thread may be gone when the proxy
// is used); the object itself from a thread outside any apartment, and an
// agile object itself from every thread.
HRESULT MarshalPassedInterface(IUnknown* object, REFIID iid, void** result);

// The thread whose apartment runs the calls the calling thread makes on
// `object`: a proxy's origin apartment's owner, the calling thread for an
// object of its own apartment; 0 for an agile object or one called outside
// any apartment, which runs calls on whatever thread makes them.
DWORD HomeThreadOf(IUnknown* object);

// What every proxy tells of the object behind it, asked for through
// QueryInterface with kIid (one reference added, released through the
// proxy's own interface). Thread: any.
class ProxyOrigin {
public:
    static constexpr IID kIid = MakeGuid("5F0C2B7E-3D1A-4C8B-9E26-7A4D1B9C0E53");
    virtual IUnknown* OriginObject() const = 0;
    virtual const IID& OriginIid() const = 0;
    virtual const ApartmentRef& OriginApartment() const = 0;

protected:
    ~ProxyOrigin() = default;
};

// Where an interface that a call handed back lives: the callee's apartment,
// unless it was a proxy, which gives way on the callee's thread to the object
// behind it, so that the caller reaches that object directly (its own one
// too), never through the callee's apartment, which may be busy or gone.
struct ReturnedHome {
    ApartmentRef apartment; // null: the callee's
    IID iid{};              // the interface the object behind the proxy is

    const ApartmentRef& Or(const ApartmentRef& callee) const { return apartment ? apartment : callee; }
    const IID& IidOr(const IID& handed) const { return apartment ? iid : handed; }
};

// On the callee's thread: `object` (one reference), when a proxy, becomes the
// object behind it (one reference), and `home` says where that lives.
void SettleReturnedInterface(IUnknown*& object, ReturnedHome& home);

// Hands an interface that a call in `apartment` gave back (`object`, one
// reference, which this takes over; interface `objectIid`, else `iid`) to the
// calling thread, as MarshalInterface does.
HRESULT MarshalReturnedInterface(IUnknown* object, const ApartmentRef& apartment, REFIID iid, void** result,
                                 const IID* objectIid = nullptr);

// The interface `value` holds (VT_UNKNOWN, VT_DISPATCH), passed by the calling
// thread into another apartment, replaced in `value` by what
// MarshalPassedInterface gives for it; `crossed` then holds that one
// reference (null when `value` holds no interface). On failure `value` is unchanged.
HRESULT MarshalPassedVariant(VARIANT& value, IUnknown** crossed);

// The interface `filled` holds, which a call in `apartment` gave back (one
// reference, taken over), replaced by what MarshalReturnedInterface gives the
// calling thread for it; on failure `filled` is left VT_EMPTY.
HRESULT MarshalReturnedVariant(VARIANT& filled, const ApartmentRef& apartment, const ReturnedHome& home);
// SettleReturnedInterface for the interface `filled` holds.
void SettleReturnedVariant(VARIANT& filled, ReturnedHome& home);

// Lets go of what `filled`, given back by a call in `apartment`, holds (an
// interface there) and leaves it VT_EMPTY.
void ReleaseReturnedVariant(VARIANT& filled, const ApartmentRef& apartment);

namespace proxy_detail {

// A complete interface type, and a class only declared where the proxy is
// written (an interface of a published slot this system never fills).
template <class T, class = void> inline constexpr bool kIsComplete = false;
template <class T> inline constexpr bool kIsComplete<T, std::void_t<decltype(sizeof(T))>> = true;
template <class T>
concept ComInterface = kIsComplete<T> && std::is_base_of_v<IUnknown, T>;
template <class T>
concept OpaqueClass = std::is_class_v<T> && !kIsComplete<T>;

// One argument of a call that crosses: plain values, and pointers to the
// caller's memory, travel as they are.
template <class T> class Argument {
public:
    explicit Argument(T value) : m_value(value) {}
    HRESULT Cross(const ApartmentRef&) { return S_OK; }
    T Get() const { return m_value; }
    HRESULT Return(const ApartmentRef&, HRESULT) { return S_OK; }

private:
    T m_value;
};

// The reference that an argument's crossing made, let go of when the call is over.
template <class I> class CrossedReference {
public:
    CrossedReference() = default;
    CrossedReference(CrossedReference&& other) noexcept
        : m_crossed(std::exchange(other.m_crossed, nullptr)) {}
    CrossedReference(const CrossedReference&) = delete;
    CrossedReference& operator=(const CrossedReference&) = delete;
    CrossedReference& operator=(CrossedReference&&) = delete;
    ~CrossedReference() {
        if (m_crossed)
            m_crossed->Release();
    }

protected:
    I* m_crossed = nullptr; // one reference
};

// An interface passed in reaches the target's apartment as a proxy.
template <class I>
requires ComInterface<I>
class Argument<I*> : CrossedReference<I> {
    using CrossedReference<I>::m_crossed;

public:
    explicit Argument(I* passed) : m_passed(passed) {}

    // On the caller's thread, before the call travels.
    HRESULT Cross(const ApartmentRef& target) {
        if (!m_passed || target->IsCurrent())
            return S_OK;
        return MarshalPassedInterface(m_passed, IidOf<I>(), reinterpret_cast<void**>(&m_crossed));
    }
    I* Get() const { return m_crossed ? m_crossed : m_passed; }
    HRESULT Return(const ApartmentRef&, HRESULT) { return S_OK; }

private:
    I* const m_passed;
};

// An interface handed back becomes the caller's proxy of it; an opaque one
// cannot cross and is let go of at home. The callee fills a slot of the
// call's own, starting null, which then becomes the caller's: the caller's
// pointer is overwritten, never read nor released, as a callee does with an
// out pointer, and is null after a failed call.
template <class I>
requires ComInterface<I> || OpaqueClass<I>
class Argument<I**> {
public:
    explicit Argument(I** result) : m_result(result) {}
    Argument(Argument&& other) noexcept
        : m_result(other.m_result), m_filled(std::exchange(other.m_filled, nullptr)) {}
    Argument(const Argument&) = delete;
    Argument& operator=(const Argument&) = delete;
    Argument& operator=(Argument&&) = delete;

    HRESULT Cross(const ApartmentRef&) { return S_OK; }
    I** Get() const { return m_result ? &m_filled : nullptr; }
    // On the callee's thread; m_filled then holds the object of m_home until Return.
    void Settle() {
        if constexpr (ComInterface<I>) {
            if (!m_filled)
                return;
            IUnknown* returned = m_filled;
            SettleReturnedInterface(returned, m_home);
            m_filled = reinterpret_cast<I*>(returned);
        }
    }
    HRESULT Return(const ApartmentRef& callee, HRESULT result) {
        if (!m_result)
            return S_OK;
        *m_result = nullptr;
        I* const filled = std::exchange(m_filled, nullptr);
        if (!filled)
            return S_OK;
        if (callee->IsCurrent()) {
            *m_result = filled;
            return S_OK;
        }
        // Every interface begins with the IUnknown slots.
        auto* returned = reinterpret_cast<IUnknown*>(filled);
        const ApartmentRef& home = m_home.Or(callee);
        if (FAILED(result)) {
            // The caller of a failed call releases nothing it finds.
            home->Release(returned);
            return S_OK;
        }
        if constexpr (ComInterface<I>) {
            const IID& objectIid = m_home.IidOr(IidOf<I>());
            return MarshalReturnedInterface(returned, home, IidOf<I>(), reinterpret_cast<void**>(m_result),
                                            &objectIid);
        } else {
            home->Release(returned);
            return E_NOINTERFACE;
        }
    }

private:
    I** const m_result;
    mutable I* m_filled = nullptr; // written by the target during the call
    ReturnedHome m_home;
};

// A VARIANT passed in: the interface it holds reaches the target as a proxy;
// any other value travels as it is (a BSTR stays the caller's, which waits).
template <> class Argument<VARIANT> : CrossedReference<IUnknown> {
public:
    explicit Argument(const VARIANT& passed) : m_value(passed) {}

    HRESULT Cross(const ApartmentRef& target) {
        return target->IsCurrent() ? S_OK : MarshalPassedVariant(m_value, &m_crossed);
    }
    VARIANT Get() const { return m_value; }
    HRESULT Return(const ApartmentRef&, HRESULT) { return S_OK; }

private:
    VARIANT m_value; // a shallow copy, owning only m_crossed
};

// A VARIANT result: the target fills one of the call's own, starting empty,
// which then becomes the caller's with its interface crossed back. The
// caller's VARIANT is overwritten, never read, as a callee does with an out
// VARIANT, so that no interface of the caller reaches the target through it.
template <> class Argument<VARIANT*> {
public:
    explicit Argument(VARIANT* result) : m_result(result) { VariantInit(&m_filled); }
    Argument(Argument&& other) noexcept : m_result(other.m_result), m_filled(other.m_filled) {
        VariantInit(&other.m_filled);
    }
    Argument(const Argument&) = delete;
    Argument& operator=(const Argument&) = delete;
    Argument& operator=(Argument&&) = delete;
    ~Argument() { VariantClear(&m_filled); }

    HRESULT Cross(const ApartmentRef&) { return S_OK; }
    VARIANT* Get() const { return m_result ? &m_filled : nullptr; }
    void Settle() { SettleReturnedVariant(m_filled, m_home); }
    HRESULT Return(const ApartmentRef& callee, HRESULT result) {
        if (!m_result)
            return S_OK;
        // The caller of a failed call releases nothing it finds.
        if (FAILED(result) && !callee->IsCurrent())
            ReleaseReturnedVariant(m_filled, m_home.Or(callee));
        const HRESULT hr = MarshalReturnedVariant(m_filled, callee, m_home);
        *m_result = std::exchange(m_filled, VARIANT{});
        return hr;
    }

private:
    VARIANT* const m_result;
    mutable VARIANT m_filled; // written by the target during the call
    ReturnedHome m_home;
};

// Settles what an argument hands back, on the callee's thread after the call.
template <class A> void Settle(A& argument) {
    if constexpr (requires { argument.Settle(); })
        argument.Settle();
}

template <auto method> struct MethodOf;
template <class Owner, class... Params, HRESULT (Owner::*method)(Params...)> struct MethodOf<method> {
    template <std::size_t index> using Param = std::tuple_element_t<index, std::tuple<Params...>>;
};

} // namespace proxy_detail

// The type of parameter `index` of an interface method, for ZELMAR_PROXY_METHOD.
template <auto method, std::size_t index>
using ProxyParam = typename proxy_detail::MethodOf<method>::template Param<index>;

#define ZELMAR_PROXY_PARAMS_0(I, M)
#define ZELMAR_PROXY_PARAMS_1(I, M) ProxyParam<&I::M, 0> a0
#define ZELMAR_PROXY_PARAMS_2(I, M) ZELMAR_PROXY_PARAMS_1(I, M), ProxyParam<&I::M, 1> a1
#define ZELMAR_PROXY_PARAMS_3(I, M) ZELMAR_PROXY_PARAMS_2(I, M), ProxyParam<&I::M, 2> a2
#define ZELMAR_PROXY_PARAMS_4(I, M) ZELMAR_PROXY_PARAMS_3(I, M), ProxyParam<&I::M, 3> a3
#define ZELMAR_PROXY_PARAMS_5(I, M) ZELMAR_PROXY_PARAMS_4(I, M), ProxyParam<&I::M, 4> a4
#define ZELMAR_PROXY_PARAMS_6(I, M) ZELMAR_PROXY_PARAMS_5(I, M), ProxyParam<&I::M, 5> a5
#define ZELMAR_PROXY_PARAMS_7(I, M) ZELMAR_PROXY_PARAMS_6(I, M), ProxyParam<&I::M, 6> a6
#define ZELMAR_PROXY_PARAMS_8(I, M) ZELMAR_PROXY_PARAMS_7(I, M), ProxyParam<&I::M, 7> a7
#define ZELMAR_PROXY_ARGS_0
#define ZELMAR_PROXY_ARGS_1 , a0
#define ZELMAR_PROXY_ARGS_2 ZELMAR_PROXY_ARGS_1, a1
#define ZELMAR_PROXY_ARGS_3 ZELMAR_PROXY_ARGS_2, a2
#define ZELMAR_PROXY_ARGS_4 ZELMAR_PROXY_ARGS_3, a3
#define ZELMAR_PROXY_ARGS_5 ZELMAR_PROXY_ARGS_4, a4
#define ZELMAR_PROXY_ARGS_6 ZELMAR_PROXY_ARGS_5, a5
#define ZELMAR_PROXY_ARGS_7 ZELMAR_PROXY_ARGS_6, a6
#define ZELMAR_PROXY_ARGS_8 ZELMAR_PROXY_ARGS_7, a7

// One method of a proxy: `Method` of `Interface`, with `arity` parameters
// (0 to 8) whose types come from the interface, forwarded through Call.
#define ZELMAR_PROXY_METHOD(Interface, Method, arity)                                                        \
    HRESULT Method(ZELMAR_PROXY_PARAMS_##arity(Interface, Method)) override {                                \
        return this->Call(&Interface::Method ZELMAR_PROXY_ARGS_##arity);                                     \
    }

template <class Interface> class Proxy : public Interface, public ProxyOrigin {
public:
    using InterfaceType = Interface;

    Proxy(Interface* target, ApartmentRef apartment, std::shared_ptr<const void> keeper = {})
        : m_target(target), m_apartment(std::move(apartment)), m_keeper(std::move(keeper)) {}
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
        if (iid == ProxyOrigin::kIid) {
            *object = static_cast<ProxyOrigin*>(this);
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

    IUnknown* OriginObject() const override { return m_target; }
    const IID& OriginIid() const override { return IidOf<Interface>(); }
    const ApartmentRef& OriginApartment() const override { return m_apartment; }

protected:
    virtual ~Proxy() {
        if (!m_keeper)
            m_apartment->Release(m_target);
    }

    template <class Owner, class... Params>
    HRESULT Call(HRESULT (Owner::*method)(Params...), std::type_identity_t<Params>... args) {
        Interface* target = m_target;
        std::tuple<proxy_detail::Argument<Params>...> arguments{proxy_detail::Argument<Params>(args)...};
        // Every interface passed in crosses first; one that cannot stops the call.
        HRESULT passed = S_OK;
        const auto pass = [&](auto& argument) {
            if (SUCCEEDED(passed))
                passed = argument.Cross(m_apartment);
        };
        std::apply([&](auto&... argument) { (pass(argument), ...); }, arguments);
        const bool crossing = !m_apartment->IsCurrent();
        // A call that never ran leaves its results empty too.
        const HRESULT result = FAILED(passed) ? passed : m_apartment->Invoke([&]() -> HRESULT {
            const HRESULT called = std::apply(
                [&](const auto&... argument) { return (target->*method)(argument.Get()...); }, arguments);
            if (crossing)
                std::apply([](auto&... argument) { (proxy_detail::Settle(argument), ...); }, arguments);
            return called;
        });
        // Every handed-back interface crosses (or is let go of), even after one failed;
        // a failed call hands none back.
        HRESULT crossed = S_OK;
        const auto cross = [&](auto& argument) {
            if (const HRESULT hr = argument.Return(m_apartment, result); FAILED(hr) && SUCCEEDED(crossed))
                crossed = hr;
        };
        std::apply([&](auto&... argument) { (cross(argument), ...); }, arguments);
        return FAILED(crossed) ? crossed : result;
    }

private:
    Interface* const m_target; // one reference, released in the apartment, unless m_keeper holds it
    const ApartmentRef m_apartment;
    const std::shared_ptr<const void> m_keeper;
    std::atomic<ULONG> m_references{0};
};

template <class ProxyClass> void RegisterProxy() {
    using Interface = typename ProxyClass::InterfaceType;
    RegisterProxyFactory(IidOf<Interface>(), [](void* target, const ApartmentRef& apartment,
                                                std::shared_ptr<const void> keeper, void** proxy) {
        auto* typedTarget = static_cast<Interface*>(target);
        ProxyClass* created = nullptr;
        const bool adopts = !keeper;
        try {
            created =
                new ProxyClass(typedTarget, apartment, std::move(keeper)); // owned by its reference count
        } catch (const std::bad_alloc&) {
            if (adopts)
                apartment->Release(typedTarget);
            return E_OUTOFMEMORY;
        }
        *proxy = static_cast<Interface*>(created);
        created->AddRef();
        return S_OK;
    });
}

// Registers each proxy class; true, for a library's load-time initialiser.
template <class... ProxyClasses> bool RegisterProxies() {
    (RegisterProxy<ProxyClasses>(), ...);
    return true;
}
