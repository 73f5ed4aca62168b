#pragma once
// The base of every reference-counted object: QueryInterface from a static
// interface map, an atomic reference count, the lock that a live object holds
// on its module, and creation that turns failures into HRESULTs.
//
//   class Greeter final : public ComObject<Greeter, IGreeter> {
//   public:
//       HRESULT Greet(...) override;
//   private:
//       ~Greeter() override = default;   // destroyed by Release only
//   };
//   ComPtr<Greeter> greeter = CreateComObject<Greeter>();
//
// The default map answers each listed interface (and IUnknown with the first
// one). A class with other needs declares its own map:
//   static std::span<const InterfaceEntry<Core>> InterfaceMap() {
//       static constexpr InterfaceEntry<Core> kMap[] = {
//           InterfaceOf<Core, IDtm>(), InterfaceOf<Core, IDispatch, IDtm>(), ...};
//       return kMap;
//   }
// and may answer or refuse interfaces per call with BeforeInterfaceMap.
// Thread: any; the count is atomic, everything else is the derived class's.
#include "platform/com/ComModule.h"
#include "platform/com/ComPtr.h"

#include <array>
#include <atomic>
#include <span>
#include <utility>

// One row of an interface map: the IID and how to reach that interface of the object.
template <class Object> struct InterfaceEntry {
    const IID* iid;
    void* (*cast)(Object* object);
};

// The row answering I; Via names the base through which I is reached when
// the object inherits I more than once (IDispatch of one dual interface).
template <class Object, class I, class Via = I> constexpr InterfaceEntry<Object> InterfaceOf() {
    return {&IidOf<I>(), [](Object* object) -> void* { return static_cast<I*>(static_cast<Via*>(object)); }};
}

// What BeforeInterfaceMap decided about an IID.
enum class InterfaceQuery {
    kUseMap,   // not decided here: the map answers
    kRefuse,   // E_NOINTERFACE, whatever the map says
    kAnswered, // the hook stored an added reference in the out parameter
};

template <class Derived, class... Interfaces> class ComObject : public Interfaces... {
public:
    // A live object locks its module; an object that its server keeps cached
    // for the whole life of the library (a shared class object) sets this to false.
    static constexpr bool kLocksModule = true;

    // One row per listed interface, in the order listed.
    static std::span<const InterfaceEntry<Derived>> InterfaceMap() {
        static constexpr std::array<InterfaceEntry<Derived>, sizeof...(Interfaces)> kMap{
            InterfaceOf<Derived, Interfaces>()...};
        return kMap;
    }

    HRESULT QueryInterface(REFIID iid, void** object) final {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        switch (BeforeInterfaceMap(iid, object)) {
        case InterfaceQuery::kRefuse:
            *object = nullptr;
            return E_NOINTERFACE;
        case InterfaceQuery::kAnswered:
            return *object ? S_OK : E_NOINTERFACE;
        case InterfaceQuery::kUseMap:
            break;
        }
        const auto map = Derived::InterfaceMap();
        for (const auto& entry : map) {
            if (*entry.iid == iid || (iid == IID_IUnknown && &entry == &map.front())) {
                *object = entry.cast(static_cast<Derived*>(this));
                AddRef();
                return S_OK;
            }
        }
        const HRESULT hr = AfterInterfaceMap(iid, object);
        if (FAILED(hr))
            *object = nullptr;
        return hr;
    }

    ULONG AddRef() final { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG Release() final {
        const ULONG left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            // Keeps a reference while tearing down, so that a QueryInterface or
            // AddRef/Release pair inside FinalRelease or the destructor cannot
            // delete the object a second time.
            m_references.store(1, std::memory_order_relaxed);
            if (!HandsOverTeardown())
                TearDown();
        }
        return left;
    }

    // Second construction step, run by the creation functions with a
    // reference held; a failure destroys the object and is the creation's result.
    virtual HRESULT FinalConstruct() { return S_OK; }

protected:
    ComObject() {
        if constexpr (Derived::kLocksModule)
            ThisModule().Lock();
    }
    virtual ~ComObject() {
        if constexpr (Derived::kLocksModule)
            ThisModule().Unlock();
    }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // Runs for every QueryInterface before the map (an interface offered only
    // in some states or for some kinds of object).
    virtual InterfaceQuery BeforeInterfaceMap(REFIID, void**) { return InterfaceQuery::kUseMap; }
    // Runs when the map has no row for the IID.
    virtual HRESULT AfterInterfaceMap(REFIID, void**) { return E_NOINTERFACE; }
    // Runs when the last reference goes, before the destructor.
    virtual void FinalRelease() {}
    // Asked when the last reference goes, on its thread: true when the object
    // has handed its TearDown to another thread (one whose work the calling
    // thread must go back to first), false to tear it down here.
    virtual bool HandsOverTeardown() { return false; }
    // FinalRelease, then the object's deletion.
    void TearDown() {
        FinalRelease();
        delete this;
    }

private:
    std::atomic<ULONG> m_references{0};
};

// A new object with one reference, or null when its construction threw or
// its FinalConstruct failed.
template <class T, class... Args> ComPtr<T> CreateComObject(Args&&... args) {
    ComPtr<T> object;
    try {
        object = new T(std::forward<Args>(args)...);
    } catch (...) {
        return nullptr;
    }
    if (FAILED(object->FinalConstruct()))
        return nullptr;
    return object;
}

// A new object asked for one of its interfaces: E_OUTOFMEMORY when its
// construction threw (whatever it threw), the failure of FinalConstruct or of
// the QueryInterface otherwise.
template <class T, class... Args> HRESULT CreateInstance(REFIID iid, void** object, Args&&... args) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ComPtr<T> instance;
    try {
        instance = new T(std::forward<Args>(args)...);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (const HRESULT hr = instance->FinalConstruct(); FAILED(hr))
        return hr;
    return instance->QueryInterface(iid, object);
}
