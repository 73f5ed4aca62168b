#include "platform/threading/GlobalInterfaceTable.h"

#include "platform/com/Activation.h"
#include "platform/system/Mutex.h"
#include "platform/threading/Proxy.h"

#include <map>
#include <new>

namespace {

// The proxy of IUnknown itself: asking it for another interface crosses to
// the object's apartment and wraps the answer in that interface's proxy.
class UnknownProxy final : public Proxy<IUnknown> {
public:
    using Proxy::Proxy;
};

// Factories by IID. Thread: any; m_lock guards m_factories.
class ProxyRegistry {
public:
    ProxyRegistry() { m_factories.emplace(IID_IUnknown, MakeUnknownProxy); }
    void Register(REFIID iid, ProxyFactory factory) {
        const MutexLock lock(m_lock);
        if (factory) {
            m_factories[iid] = factory;
        } else {
            m_factories.erase(iid);
        }
    }
    ProxyFactory Find(REFIID iid) {
        const MutexLock lock(m_lock);
        const auto it = m_factories.find(iid);
        return it == m_factories.end() ? nullptr : it->second;
    }

private:
    static HRESULT MakeUnknownProxy(void* target, const ApartmentRef& apartment,
                                    std::shared_ptr<const void> keeper, void** proxy) {
        auto* created = new UnknownProxy(static_cast<IUnknown*>(target), apartment, std::move(keeper));
        *proxy = static_cast<IUnknown*>(created);
        created->AddRef();
        return S_OK;
    }

    Mutex m_lock;
    std::map<IID, ProxyFactory> m_factories ZELMAR_GUARDED_BY(m_lock);
};

// Asked on a thread that holds the object, so asking is allowed.
bool IsAgile(IUnknown* object) {
    void* agile = nullptr;
    if (FAILED(object->QueryInterface(IAgileObject::kIid, &agile)) || !agile)
        return false;
    static_cast<IAgileObject*>(agile)->Release();
    return true;
}

ProxyRegistry& Registry() {
    // Never destroyed: threads may still fetch interfaces during static destruction.
    alignas(ProxyRegistry) static unsigned char storage[sizeof(ProxyRegistry)];
    static ProxyRegistry* registry = new (storage) ProxyRegistry;
    return *registry;
}

// One registration: the registered interface and its apartment. The entry
// holds one reference, released on the registering thread when the last user
// of the entry lets go of it.
struct Entry {
    Entry(IUnknown* object, ApartmentRef apartment) : object(object), apartment(std::move(apartment)) {}
    ~Entry() {
        if (apartment) {
            apartment->Release(object);
        } else {
            object->Release();
        }
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    IUnknown* const object;
    const ApartmentRef apartment;
};

// Thread: any; m_lock guards the entries and the next cookie, and is never
// held while an object is called.
class GlobalInterfaceTable final : public IGlobalInterfaceTable {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_IGlobalInterfaceTable) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IGlobalInterfaceTable*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) override {
        if (!cookie)
            return E_INVALIDARG;
        *cookie = 0;
        if (!object)
            return E_INVALIDARG;
        void* registered = nullptr;
        if (const HRESULT hr = object->QueryInterface(iid, &registered); FAILED(hr))
            return hr;
        // An agile object belongs to no apartment: every thread gets the object itself.
        auto entry = std::make_shared<Entry>(static_cast<IUnknown*>(registered),
                                             IsAgile(object) ? nullptr : CurrentApartment());
        const MutexLock lock(m_lock);
        do {
            *cookie = m_nextCookie++;
        } while (*cookie == 0 || m_entries.contains(*cookie));
        m_entries.emplace(*cookie, Stored{std::move(entry), iid});
        return S_OK;
    }

    HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override {
        std::shared_ptr<Entry> revoked; // released after the lock is dropped
        const MutexLock lock(m_lock);
        const auto it = m_entries.find(cookie);
        if (it == m_entries.end())
            return E_INVALIDARG;
        revoked = std::move(it->second.entry);
        m_entries.erase(it);
        return S_OK;
    }

    HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** object) override {
        if (!object)
            return E_INVALIDARG;
        *object = nullptr;
        Stored stored;
        {
            const MutexLock lock(m_lock);
            const auto it = m_entries.find(cookie);
            if (it == m_entries.end())
                return E_INVALIDARG;
            stored = it->second;
        }
        // The entry keeps the object for the proxy: a proxy fetched for one
        // call and let go then costs the object's thread no release.
        IUnknown* const registered = stored.entry->object;
        const ApartmentRef apartment = stored.entry->apartment;
        return MarshalInterface(registered, apartment, iid, object, &stored.iid, std::move(stored.entry));
    }

private:
    struct Stored {
        std::shared_ptr<Entry> entry;
        IID iid;
    };

    Mutex m_lock;
    std::map<DWORD, Stored> m_entries ZELMAR_GUARDED_BY(m_lock);
    DWORD m_nextCookie ZELMAR_GUARDED_BY(m_lock) = 0x100;
};

// The class object of CLSID_StdGlobalInterfaceTable: every instance it makes
// is the process's one table. Lives as long as the process, so its reference
// counting has no effect. Thread: any (no state).
class GlobalInterfaceTableClass final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return GetGlobalInterfaceTable().QueryInterface(iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// The table is a class of the runtime itself: activation finds it among the
// class objects of the process, ahead of the registry.
[[maybe_unused]] const bool g_classRegistered = [] {
    alignas(GlobalInterfaceTableClass) static unsigned char storage[sizeof(GlobalInterfaceTableClass)];
    auto* classObject = new (storage) GlobalInterfaceTableClass; // never destroyed
    DWORD cookie = 0;
    return SUCCEEDED(CoRegisterClassObject(CLSID_StdGlobalInterfaceTable, classObject, CLSCTX_INPROC_SERVER,
                                           REGCLS_MULTIPLEUSE, &cookie));
}();

} // namespace

void RegisterProxyFactory(REFIID iid, ProxyFactory factory) {
    Registry().Register(iid, factory);
}
ProxyFactory FindProxyFactory(REFIID iid) {
    return Registry().Find(iid);
}

namespace {

// A proxy of `object`, living in `apartment`, as interface `iid`, made on any thread.
HRESULT MakeProxy(IUnknown* object, const ApartmentRef& apartment, REFIID iid, void** result,
                  const IID* objectIid, std::shared_ptr<const void> keeper = {}) {
    const ProxyFactory factory = FindProxyFactory(iid);
    if (!factory)
        return E_NOINTERFACE;
    if (!apartment->IsConnected())
        return RPC_E_DISCONNECTED;
    if (objectIid && *objectIid == iid) {
        if (!keeper)
            object->AddRef(); // adopted by the proxy
        return factory(object, apartment, std::move(keeper), result);
    }
    // The object is asked on its own thread; the proxy adopts that reference.
    void* target = nullptr;
    const HRESULT hr = apartment->Invoke([&] { return object->QueryInterface(iid, &target); });
    if (FAILED(hr))
        return hr;
    if (!target)
        return E_NOINTERFACE;
    return factory(target, apartment, {}, result);
}

} // namespace

HRESULT MarshalInterface(IUnknown* object, const ApartmentRef& apartment, REFIID iid, void** result,
                         const IID* objectIid, std::shared_ptr<const void> keeper) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (!object)
        return E_INVALIDARG;
    if (!apartment || apartment->IsCurrent())
        return object->QueryInterface(iid, result);
    return MakeProxy(object, apartment, iid, result, objectIid, std::move(keeper));
}

HRESULT MarshalPassedInterface(IUnknown* object, REFIID iid, void** result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (!object)
        return E_INVALIDARG;
    void* found = nullptr;
    if (SUCCEEDED(object->QueryInterface(ProxyOrigin::kIid, &found)) && found) {
        const auto* origin = static_cast<const ProxyOrigin*>(found);
        const HRESULT hr =
            MakeProxy(origin->OriginObject(), origin->OriginApartment(), iid, result, &origin->OriginIid());
        object->Release(); // the reference the question added to the same proxy
        return hr;
    }
    const ApartmentRef home = CurrentApartment();
    if (!home || IsAgile(object))
        return object->QueryInterface(iid, result);
    return MakeProxy(object, home, iid, result, &iid);
}

DWORD HomeThreadOf(IUnknown* object) {
    if (!object)
        return 0;
    void* found = nullptr;
    if (SUCCEEDED(object->QueryInterface(ProxyOrigin::kIid, &found)) && found) {
        const ApartmentRef& home = static_cast<const ProxyOrigin*>(found)->OriginApartment();
        const DWORD thread = home ? home->ThreadId() : 0;
        object->Release(); // the reference the question added to the same proxy
        return thread;
    }
    const ApartmentRef own = CurrentApartment();
    return own && !IsAgile(object) ? own->ThreadId() : 0;
}

void SettleReturnedInterface(IUnknown*& object, ReturnedHome& home) {
    void* found = nullptr;
    if (!object || FAILED(object->QueryInterface(ProxyOrigin::kIid, &found)) || !found)
        return;
    const auto* origin = static_cast<const ProxyOrigin*>(found);
    IUnknown* behind = origin->OriginObject();
    behind->AddRef();
    home.apartment = origin->OriginApartment();
    home.iid = origin->OriginIid();
    object->Release(); // the reference the question added to the same proxy
    object->Release(); // the one handed back
    object = behind;
}

HRESULT MarshalReturnedInterface(IUnknown* object, const ApartmentRef& apartment, REFIID iid, void** result,
                                 const IID* objectIid) {
    const HRESULT hr = MarshalInterface(object, apartment, iid, result, objectIid ? objectIid : &iid);
    if (object && apartment) {
        apartment->Release(object);
    } else if (object) {
        object->Release();
    }
    return hr;
}

namespace {

// The IID of the interface a VARIANT of type `vt` holds; null for other values.
const IID* HeldIid(VARTYPE vt) {
    switch (vt) {
    case VT_UNKNOWN:
        return &IID_IUnknown;
    case VT_DISPATCH:
        return &IID_IDispatch;
    default:
        return nullptr;
    }
}

IUnknown* Held(const VARIANT& value) {
    return value.vt == VT_DISPATCH ? value.pdispVal : value.punkVal;
}

// Stores `object`, an interface of the IID HeldIid gives, in place of the held one.
void Hold(VARIANT& value, void* object) {
    if (value.vt == VT_DISPATCH) {
        value.pdispVal = static_cast<IDispatch*>(object);
    } else {
        value.punkVal = static_cast<IUnknown*>(object);
    }
}

} // namespace

HRESULT MarshalPassedVariant(VARIANT& value, IUnknown** crossed) {
    *crossed = nullptr;
    const IID* iid = HeldIid(value.vt);
    if (!iid || !Held(value))
        return S_OK;
    void* marshalled = nullptr;
    if (const HRESULT hr = MarshalPassedInterface(Held(value), *iid, &marshalled); FAILED(hr))
        return hr;
    Hold(value, marshalled);
    *crossed = Held(value);
    return S_OK;
}

HRESULT MarshalReturnedVariant(VARIANT& filled, const ApartmentRef& apartment, const ReturnedHome& home) {
    const IID* iid = HeldIid(filled.vt);
    if (!iid || !Held(filled) || apartment->IsCurrent())
        return S_OK;
    void* marshalled = nullptr;
    const HRESULT hr =
        MarshalReturnedInterface(Held(filled), home.Or(apartment), *iid, &marshalled, &home.IidOr(*iid));
    if (FAILED(hr)) {
        VariantInit(&filled);
        return hr;
    }
    Hold(filled, marshalled);
    return S_OK;
}

void SettleReturnedVariant(VARIANT& filled, ReturnedHome& home) {
    IUnknown* held = HeldIid(filled.vt) ? Held(filled) : nullptr;
    if (!held)
        return;
    SettleReturnedInterface(held, home);
    Hold(filled, held);
}

void ReleaseReturnedVariant(VARIANT& filled, const ApartmentRef& apartment) {
    if (IUnknown* held = HeldIid(filled.vt) ? Held(filled) : nullptr) {
        apartment->Release(held);
        VariantInit(&filled);
        return;
    }
    VariantClear(&filled);
}

IGlobalInterfaceTable& GetGlobalInterfaceTable() {
    // Never destroyed: objects still registered at exit are not released into
    // libraries that may already be unloaded.
    alignas(GlobalInterfaceTable) static unsigned char storage[sizeof(GlobalInterfaceTable)];
    static GlobalInterfaceTable* table = new (storage) GlobalInterfaceTable;
    return *table;
}

HRESULT CoGetGlobalInterfaceTable(IGlobalInterfaceTable** table) {
    if (!table)
        return E_POINTER;
    *table = &GetGlobalInterfaceTable();
    return S_OK;
}
