#include "platform/threading/GlobalInterfaceTable.h"
#include "platform/com/Activation.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/DispatchImpl.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Variant.h"
#include "platform/threading/Messages.h"
#include "platform/threading/Proxy.h"
#include "platform/threading/Thread.h"
#include "platform/windowing/OleInterfaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace {

struct ICalculator : IUnknown {
    static constexpr IID kIid = MakeGuid("6B1D7A0E-3C52-4E8F-9A61-2F0C8D4B7E13");
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
    virtual HRESULT ThreadOf(DWORD* threadId) = 0;
    virtual HRESULT SetPeer(DWORD cookie) = 0;
    // Calls the peer's Bounce with depth - 1 and counts the hops back.
    virtual HRESULT Bounce(LONG depth, LONG* hops) = 0;
    // Fails with E_FAIL and error information holding the description.
    virtual HRESULT Fail(BSTR description) = 0;
    // Hands back the calculator itself, as IUnknown and as an interface without proxy.
    virtual HRESULT Share(IUnknown** object) = 0;
    virtual HRESULT ShareUnproxied(struct IUnproxied** object) = 0;
    // Asks `other`, on this calculator's own thread, which thread runs its calls.
    virtual HRESULT AskThreadOf(ICalculator* other, DWORD* threadId) = 0;
    // Takes an interface nobody wrote a proxy for.
    virtual HRESULT Take(struct IUnproxied* object) = 0;
    // Asks the calculator a VARIANT holds, on this calculator's own thread,
    // which thread runs its calls.
    virtual HRESULT AskThreadOfHeld(VARIANT held, DWORD* threadId) = 0;
    // Hands back the calculator itself in a VARIANT of `type`, VT_UNKNOWN or VT_DISPATCH.
    virtual HRESULT ShareHeld(VARTYPE type, VARIANT* held) = 0;
    // Hands back a new embedded object of this calculator's apartment.
    virtual HRESULT Embed(IOleObject** object) = 0;
    // Hands back a copy of `held` in `echo`, the interface it holds in
    // `object`, and `result`; with E_ABORT at once, touching nothing.
    virtual HRESULT Echo(VARIANT held, HRESULT result, VARIANT* echo, IUnknown** object) = 0;

protected:
    ~ICalculator() = default;
};

class CalculatorProxy final : public Proxy<ICalculator> {
public:
    using Proxy::Proxy;
    ZELMAR_PROXY_METHOD(ICalculator, Add, 3)
    ZELMAR_PROXY_METHOD(ICalculator, ThreadOf, 1)
    ZELMAR_PROXY_METHOD(ICalculator, SetPeer, 1)
    ZELMAR_PROXY_METHOD(ICalculator, Bounce, 2)
    ZELMAR_PROXY_METHOD(ICalculator, Fail, 1)
    ZELMAR_PROXY_METHOD(ICalculator, Share, 1)
    ZELMAR_PROXY_METHOD(ICalculator, ShareUnproxied, 1)
    ZELMAR_PROXY_METHOD(ICalculator, AskThreadOf, 2)
    ZELMAR_PROXY_METHOD(ICalculator, Take, 1)
    ZELMAR_PROXY_METHOD(ICalculator, AskThreadOfHeld, 2)
    ZELMAR_PROXY_METHOD(ICalculator, ShareHeld, 2)
    ZELMAR_PROXY_METHOD(ICalculator, Embed, 1)
    ZELMAR_PROXY_METHOD(ICalculator, Echo, 4)
};

// An interface nobody wrote a proxy for.
struct IUnproxied : IUnknown {
    static constexpr IID kIid = MakeGuid("0D2E4F61-8A3B-4C5D-9E7F-1A2B3C4D5E6F");

protected:
    ~IUnproxied() = default;
};

std::atomic<int> g_liveCalculators{0};
std::atomic<int> g_taken{0};
// The thread that ran the calls of the object an embedded object was handed last.
std::atomic<DWORD> g_embeddedAsked{0};

// Asks `held`, a calculator, which thread runs its calls.
HRESULT AskWhichThread(IUnknown* held, DWORD* threadId) {
    ComPtr<ICalculator> calculator;
    const HRESULT hr = held ? held->QueryInterface(IidOf<ICalculator>(), calculator.PutVoid()) : E_POINTER;
    return FAILED(hr) ? hr : calculator->ThreadOf(threadId);
}

IUnknown* Held(const VARIANT& held) {
    return held.vt == VT_DISPATCH ? held.pdispVal : held.vt == VT_UNKNOWN ? held.punkVal : nullptr;
}

// An embedded object that asks each calculator a container hands it which
// thread runs its calls. Lives in the apartment that created it.
class EmbeddedObject final : public ComObject<EmbeddedObject, IOleObject> {
public:
    HRESULT SetClientSite(IOleClientSite*) override { return E_NOTIMPL; }
    HRESULT GetClientSite(IOleClientSite**) override { return E_NOTIMPL; }
    HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT Close(DWORD) override { return E_NOTIMPL; }
    HRESULT SetMoniker(DWORD, IMoniker* moniker) override { return Ask(moniker); }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT InitFromData(IDataObject* data, BOOL, DWORD) override { return Ask(data); }
    HRESULT GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    HRESULT DoVerb(LONG, MSG*, IOleClientSite*, LONG, HWND, const RECT*) override { return E_NOTIMPL; }
    HRESULT EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    HRESULT Update() override { return E_NOTIMPL; }
    HRESULT IsUpToDate() override { return E_NOTIMPL; }
    HRESULT GetUserClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    HRESULT SetExtent(DWORD, SIZE*) override { return E_NOTIMPL; }
    HRESULT GetExtent(DWORD, SIZE*) override { return E_NOTIMPL; }
    HRESULT Advise(IAdviseSink* sink, DWORD*) override { return Ask(sink); }
    HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    HRESULT GetMiscStatus(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

private:
    ~EmbeddedObject() override = default;

    HRESULT Ask(IUnknown* held) const {
        if (GetCurrentThreadId() != m_owner)
            return RPC_E_WRONG_THREAD;
        DWORD threadId = 0;
        const HRESULT hr = AskWhichThread(held, &threadId);
        g_embeddedAsked = threadId;
        return hr;
    }

    const DWORD m_owner = GetCurrentThreadId();
};

// Lives in the apartment that created it and refuses calls on any other
// thread. A dispatch object too, and each interface a container hands an
// embedded object, so that it can be carried as any of them.
class Calculator final : public ICalculator,
                         public IUnproxied,
                         public DispatchImpl<IDispatch>,
                         public IMoniker,
                         public IDataObject,
                         public IAdviseSink {
public:
    static ComPtr<ICalculator> Create() { return ComPtr<ICalculator>(new Calculator); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IidOf<ICalculator>()) {
            *object = static_cast<ICalculator*>(this);
        } else if (iid == IidOf<IUnproxied>()) {
            *object = static_cast<IUnproxied*>(this);
        } else if (iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
        } else if (iid == IidOf<IMoniker>()) {
            *object = static_cast<IMoniker*>(this);
        } else if (iid == IidOf<IDataObject>()) {
            *object = static_cast<IDataObject*>(this);
        } else if (iid == IidOf<IAdviseSink>()) {
            *object = static_cast<IAdviseSink*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        const ULONG remaining = --m_references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    HRESULT Add(LONG a, LONG b, LONG* sum) override {
        if (GetCurrentThreadId() != m_owner)
            return RPC_E_WRONG_THREAD;
        ++m_calls; // unguarded on purpose: only the owner thread may get here
        *sum = a + b;
        return S_OK;
    }
    HRESULT ThreadOf(DWORD* threadId) override {
        *threadId = GetCurrentThreadId();
        return S_OK;
    }
    HRESULT SetPeer(DWORD cookie) override {
        m_peer = cookie;
        return S_OK;
    }
    HRESULT Bounce(LONG depth, LONG* hops) override {
        if (GetCurrentThreadId() != m_owner)
            return RPC_E_WRONG_THREAD;
        if (depth == 0)
            return S_OK;
        ComPtr<ICalculator> peer;
        HRESULT hr =
            GetGlobalInterfaceTable().GetInterfaceFromGlobal(m_peer, IidOf<ICalculator>(), peer.PutVoid());
        if (SUCCEEDED(hr))
            hr = peer->Bounce(depth - 1, hops);
        if (SUCCEEDED(hr))
            ++*hops;
        return hr;
    }

    HRESULT Fail(BSTR description) override {
        ComPtr<ICreateErrorInfo> create;
        if (FAILED(CreateErrorInfo(create.Put())))
            return E_OUTOFMEMORY;
        create->SetDescription(description);
        SetErrorInfo(0, create.As<IErrorInfo>().Get());
        return E_FAIL;
    }
    HRESULT Share(IUnknown** object) override {
        return QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
    }
    HRESULT ShareUnproxied(IUnproxied** object) override {
        return QueryInterface(IidOf<IUnproxied>(), reinterpret_cast<void**>(object));
    }
    HRESULT AskThreadOf(ICalculator* other, DWORD* threadId) override {
        if (GetCurrentThreadId() != m_owner)
            return RPC_E_WRONG_THREAD;
        return other->ThreadOf(threadId);
    }
    HRESULT Take(IUnproxied*) override {
        ++g_taken;
        return S_OK;
    }
    HRESULT AskThreadOfHeld(VARIANT held, DWORD* threadId) override {
        if (GetCurrentThreadId() != m_owner)
            return RPC_E_WRONG_THREAD;
        return AskWhichThread(Held(held), threadId);
    }
    HRESULT ShareHeld(VARTYPE type, VARIANT* held) override {
        VariantInit(held);
        held->vt = type;
        return QueryInterface(type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                              type == VT_DISPATCH ? reinterpret_cast<void**>(&held->pdispVal)
                                                  : reinterpret_cast<void**>(&held->punkVal));
    }
    HRESULT Embed(IOleObject** object) override {
        *object = CreateComObject<EmbeddedObject>().Detach();
        return *object ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Echo(VARIANT held, HRESULT result, VARIANT* echo, IUnknown** object) override {
        if (result == E_ABORT)
            return result;
        VariantInit(echo);
        *object = Held(held);
        if (*object)
            (*object)->AddRef();
        const HRESULT copied = VariantCopy(echo, &held);
        return FAILED(copied) ? copied : result;
    }

private:
    Calculator() { ++g_liveCalculators; }
    ~Calculator() { --g_liveCalculators; }

    const DWORD m_owner = GetCurrentThreadId();
    std::atomic<ULONG> m_references{0};
    DWORD m_peer = 0;
    long m_calls = 0;
};

// Callable on any thread: it only tells which thread calls it.
class AgileCalculator final : public ComObject<AgileCalculator, ICalculator, IAgileObject> {
public:
    HRESULT Add(LONG, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT ThreadOf(DWORD* threadId) override {
        *threadId = GetCurrentThreadId();
        return S_OK;
    }
    HRESULT SetPeer(DWORD) override { return E_NOTIMPL; }
    HRESULT Bounce(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT Fail(BSTR) override { return E_NOTIMPL; }
    HRESULT Share(IUnknown**) override { return E_NOTIMPL; }
    HRESULT ShareUnproxied(IUnproxied**) override { return E_NOTIMPL; }
    HRESULT AskThreadOf(ICalculator*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Take(IUnproxied*) override { return E_NOTIMPL; }
    HRESULT AskThreadOfHeld(VARIANT, DWORD*) override { return E_NOTIMPL; }
    HRESULT ShareHeld(VARTYPE, VARIANT*) override { return E_NOTIMPL; }
    HRESULT Embed(IOleObject**) override { return E_NOTIMPL; }
    HRESULT Echo(VARIANT, HRESULT, VARIANT*, IUnknown**) override { return E_NOTIMPL; }

private:
    ~AgileCalculator() override = default;
};

const bool kProxyRegistered = (RegisterProxy<CalculatorProxy>(), true);

IGlobalInterfaceTable& Git() {
    return GetGlobalInterfaceTable();
}

ComPtr<ICalculator> Fetch(DWORD cookie, HRESULT expected = S_OK) {
    ComPtr<ICalculator> calculator;
    EXPECT_EQ(Git().GetInterfaceFromGlobal(cookie, IidOf<ICalculator>(), calculator.PutVoid()), expected);
    return calculator;
}

DWORD Register(const ComPtr<ICalculator>& calculator) {
    DWORD cookie = 0;
    EXPECT_EQ(Git().RegisterInterfaceInGlobal(calculator.Get(), IidOf<ICalculator>(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    return cookie;
}

// A thread with an apartment and a calculator registered in the table, which
// serves calls in a message loop until it is stopped.
class ServerThread {
public:
    explicit ServerThread(DWORD coInit = COINIT_APARTMENTTHREADED) {
        HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_thread = StartThread(
            [this, ready, coInit] {
                CoInitializeEx(nullptr, coInit);
                m_cookie = Register(Calculator::Create());
                SetEvent(ready);
                MSG msg;
                while (GetMessage(&msg, nullptr, 0, 0) > 0)
                    DispatchMessage(&msg);
                CoUninitialize();
                return DWORD(0);
            },
            &m_threadId);
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
    ~ServerThread() {
        Stop();
        Git().RevokeInterfaceFromGlobal(m_cookie);
        CloseHandle(m_thread);
    }
    void Stop() {
        PostThreadMessage(m_threadId, WM_QUIT, 0, 0);
        WaitForSingleObject(m_thread, INFINITE);
    }
    DWORD Cookie() const { return m_cookie; }
    DWORD ThreadId() const { return m_threadId; }

private:
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    DWORD m_cookie = 0;
};

// Initialises the calling thread for one scope.
class ScopedCom {
public:
    explicit ScopedCom(DWORD coInit = COINIT_APARTMENTTHREADED) {
        EXPECT_EQ(CoInitializeEx(nullptr, coInit), S_OK);
    }
    ~ScopedCom() { CoUninitialize(); }
};

TEST(Apartment, InitialisationModesAndCounting) {
    HANDLE thread = StartThread([] {
        const struct {
            DWORD coInit;
            HRESULT expected;
            bool apartment;
        } steps[] = {
            {COINIT_APARTMENTTHREADED, S_OK, true},
            {COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE, S_FALSE, true},
            {COINIT_MULTITHREADED, RPC_E_CHANGED_MODE, true},
        };
        for (const auto& step : steps) {
            EXPECT_EQ(CoInitializeEx(nullptr, step.coInit), step.expected);
            EXPECT_EQ(CurrentApartment() != nullptr, step.apartment);
        }
        CoUninitialize();
        EXPECT_NE(CurrentApartment(), nullptr) << "one initialisation left";
        CoUninitialize();
        EXPECT_EQ(CurrentApartment(), nullptr);
        CoUninitialize(); // one too many does nothing
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "free to choose again";
        EXPECT_EQ(CurrentApartment(), nullptr);
        int reserved = 0;
        EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
        CoUninitialize();
        return DWORD(0);
    });
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

TEST(GlobalInterfaceTable, ProxyRunsCallsOnTheOwnerThread) {
    ASSERT_TRUE(kProxyRegistered);
    IGlobalInterfaceTable* table = nullptr;
    ASSERT_EQ(CoGetGlobalInterfaceTable(&table), S_OK);
    EXPECT_EQ(table, &Git());
    ComPtr<IGlobalInterfaceTable> created;
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                               created.PutVoid()),
              S_OK);
    EXPECT_EQ(created.Get(), &Git());
    {
        ServerThread server;
        for (const DWORD coInit : {COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED}) {
            ScopedCom com(coInit);
            const auto calculator = Fetch(server.Cookie());
            LONG sum = 0;
            EXPECT_EQ(calculator->Add(2, 3, &sum), S_OK);
            EXPECT_EQ(sum, 5);
            DWORD threadId = 0;
            EXPECT_EQ(calculator->ThreadOf(&threadId), S_OK);
            EXPECT_EQ(threadId, server.ThreadId());

            // Asked for IUnknown first, as clients of the table do, then for the interface.
            ComPtr<IUnknown> unknown;
            EXPECT_EQ(Git().GetInterfaceFromGlobal(server.Cookie(), IID_IUnknown, unknown.PutVoid()), S_OK);
            const auto again = unknown.As<ICalculator>();
            ASSERT_TRUE(again);
            EXPECT_EQ(again->Add(40, 2, &sum), S_OK);
            EXPECT_EQ(sum, 42);
            ComPtr<IUnproxied> unproxied;
            EXPECT_EQ(unknown.As(unproxied), E_NOINTERFACE) << "no proxy: refused, never the raw object";
        }
        EXPECT_EQ(Fetch(0, E_INVALIDARG), nullptr);
        EXPECT_EQ(Git().GetInterfaceFromGlobal(server.Cookie(), IidOf<ICalculator>(), nullptr), E_INVALIDARG);
        EXPECT_EQ(Git().RegisterInterfaceInGlobal(nullptr, IID_IUnknown, nullptr), E_INVALIDARG);
    }
    EXPECT_EQ(g_liveCalculators, 0) << "revoking released the object";
}

TEST(GlobalInterfaceTable, AnInterfaceWithoutProxyIsRefusedInAnotherApartment) {
    {
        ServerThread server;
        for (const DWORD coInit : {COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED}) {
            ScopedCom com(coInit);
            ComPtr<IUnproxied> unproxied;
            EXPECT_EQ(Git().GetInterfaceFromGlobal(server.Cookie(), IidOf<IUnproxied>(), unproxied.PutVoid()),
                      E_NOINTERFACE);
            EXPECT_EQ(unproxied, nullptr);
            const auto calculator = Fetch(server.Cookie());
            EXPECT_EQ(calculator.As(unproxied), E_NOINTERFACE);

            // Handed back by a call: as a proxy of its own, or not at all.
            ComPtr<IUnknown> shared;
            EXPECT_EQ(calculator->Share(shared.Put()), S_OK);
            const auto again = shared.As<ICalculator>();
            ASSERT_TRUE(again);
            DWORD threadId = 0;
            EXPECT_EQ(again->ThreadOf(&threadId), S_OK);
            EXPECT_EQ(threadId, server.ThreadId());
            EXPECT_EQ(calculator->ShareUnproxied(unproxied.Put()), E_NOINTERFACE);
            EXPECT_EQ(unproxied, nullptr);
        }
    }
    EXPECT_EQ(g_liveCalculators, 0) << "a refused interface let go of its reference";

    // In its own apartment the object itself comes back, proxy or not.
    ScopedCom com(COINIT_APARTMENTTHREADED);
    const auto calculator = Calculator::Create();
    const DWORD cookie = Register(calculator);
    ComPtr<IUnproxied> unproxied;
    EXPECT_EQ(Git().GetInterfaceFromGlobal(cookie, IidOf<IUnproxied>(), unproxied.PutVoid()), S_OK);
    EXPECT_EQ(unproxied.Get(), static_cast<IUnproxied*>(static_cast<Calculator*>(calculator.Get())));
    unproxied = nullptr;
    EXPECT_EQ(Git().RevokeInterfaceFromGlobal(cookie), S_OK);
}

// An object the caller passes is called back in the caller's apartment; an
// interface without proxy fails the call before it runs.
TEST(GlobalInterfaceTable, AnInterfacePassedInReachesTheCalleeAsAProxy) {
    {
        ServerThread server;
        ScopedCom com(COINIT_APARTMENTTHREADED);
        const auto calculator = Fetch(server.Cookie());
        const auto own = Calculator::Create();
        DWORD threadId = 0;
        EXPECT_EQ(calculator->AskThreadOf(own.Get(), &threadId), S_OK);
        EXPECT_EQ(threadId, GetCurrentThreadId());
        const int taken = g_taken;
        EXPECT_EQ(calculator->Take(own.As<IUnproxied>().Get()), E_NOINTERFACE);
        EXPECT_EQ(calculator->Take(nullptr), S_OK);
        EXPECT_EQ(g_taken, taken + 1);
    }
    EXPECT_EQ(g_liveCalculators, 0) << "the proxy of the passed object let go of it";
}

// Interfaces inside VARIANTs, and those a container hands an embedded object,
// cross as any interface argument does: the callee's calls on what it is
// passed run in the caller's apartment, and a call on what it hands back runs
// in its own.
TEST(GlobalInterfaceTable, InterfacesInVariantsAndEmbeddingSlotsCrossBothWays) {
    {
        ServerThread server;
        ScopedCom com;
        const auto calculator = Fetch(server.Cookie());
        ComPtr<IOleObject> embedded;
        ASSERT_EQ(calculator->Embed(embedded.Put()), S_OK);
        ASSERT_TRUE(embedded);
        const auto own = Calculator::Create();
        auto* const object = static_cast<Calculator*>(own.Get());
        const auto embeddedAsked = [](HRESULT hr, DWORD* threadId) {
            *threadId = g_embeddedAsked.exchange(0);
            return hr;
        };
        const auto shared = [&](VARTYPE type, DWORD* threadId) {
            Variant held;
            const HRESULT hr = calculator->ShareHeld(type, &held);
            return FAILED(hr) ? hr : held.vt != type ? E_UNEXPECTED : AskWhichThread(Held(held), threadId);
        };
        const DWORD caller = GetCurrentThreadId();
        const struct {
            const char* name;
            std::function<HRESULT(DWORD*)> call;
            DWORD runsOn;
        } cases[] = {
            {"VT_UNKNOWN passed",
             [&](DWORD* t) {
                 return calculator->AskThreadOfHeld(Variant(static_cast<IUnknown*>(own.Get())), t);
             },
             caller},
            {"VT_DISPATCH passed",
             [&](DWORD* t) {
                 return calculator->AskThreadOfHeld(Variant(static_cast<IDispatch*>(object)), t);
             },
             caller},
            {"SetMoniker", [&](DWORD* t) { return embeddedAsked(embedded->SetMoniker(0, object), t); },
             caller},
            {"InitFromData",
             [&](DWORD* t) { return embeddedAsked(embedded->InitFromData(object, TRUE, 0), t); }, caller},
            {"Advise",
             [&](DWORD* t) {
                 DWORD connection = 0;
                 return embeddedAsked(embedded->Advise(object, &connection), t);
             },
             caller},
            {"VT_UNKNOWN handed back", [&](DWORD* t) { return shared(VT_UNKNOWN, t); }, server.ThreadId()},
            {"VT_DISPATCH handed back", [&](DWORD* t) { return shared(VT_DISPATCH, t); }, server.ThreadId()},
        };
        for (const auto& c : cases) {
            DWORD threadId = 0;
            EXPECT_EQ(c.call(&threadId), S_OK) << c.name;
            EXPECT_EQ(threadId, c.runsOn) << c.name;
        }
    }
    EXPECT_EQ(g_liveCalculators, 0) << "every proxy let go of its object";
}

// An agile object is neither wrapped nor sent home: fetched or passed in, it
// runs every call on the calling thread.
TEST(GlobalInterfaceTable, AnAgileObjectCrossesApartmentsAsItself) {
    ServerThread server;
    ScopedCom com(COINIT_APARTMENTTHREADED);
    const ComPtr<ICalculator> agile(CreateComObject<AgileCalculator>().Get());
    const DWORD cookie = Register(agile);
    HANDLE other = StartThread([&] {
        ScopedCom otherCom(COINIT_APARTMENTTHREADED);
        const auto fetched = Fetch(cookie);
        EXPECT_EQ(fetched.Get(), agile.Get());
        DWORD threadId = 0;
        EXPECT_EQ(fetched->ThreadOf(&threadId), S_OK);
        EXPECT_EQ(threadId, GetCurrentThreadId());
        return DWORD(0);
    });
    // Serves the calls a proxy would send back here meanwhile.
    while (MsgWaitForMultipleObjects(1, &other, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    CloseHandle(other);

    const auto calculator = Fetch(server.Cookie());
    DWORD threadId = 0;
    EXPECT_EQ(calculator->AskThreadOf(agile.Get(), &threadId), S_OK);
    EXPECT_EQ(threadId, server.ThreadId());
    EXPECT_EQ(Git().RevokeInterfaceFromGlobal(cookie), S_OK);
}

// Whatever a VARIANT holds, and however the call ends, each reference that
// crosses is let go of once: a failed call hands nothing back, since its
// caller releases nothing.
TEST(GlobalInterfaceTable, VariantsCrossAndComeBackWithoutLeakOnEveryPath) {
    {
        ServerThread server;
        ScopedCom com;
        const auto calculator = Fetch(server.Cookie());
        const auto own = Calculator::Create();
        IUnknown* const object = own.Get();
        auto* const dispatch = static_cast<IDispatch*>(static_cast<Calculator*>(own.Get()));
        const auto leftOver = Calculator::Create();
        ServerThread ended;
        const auto gone = Fetch(ended.Cookie());
        ended.Stop();
        const auto with = [](VARTYPE type, IUnknown* held) {
            VARIANT value;
            VariantInit(&value);
            value.vt = type;
            value.punkVal = held;
            return value;
        };
        const struct {
            const char* name;
            VARIANT passed;
            HRESULT result;
            VARTYPE echoed;
            IUnknown* comesBack; // the caller's own object comes back as itself, no proxy of a proxy
        } cases[] = {
            {"empty", with(VT_EMPTY, nullptr), S_OK, VT_EMPTY, nullptr},
            {"null", with(VT_NULL, nullptr), S_OK, VT_NULL, nullptr},
            {"no object", with(VT_UNKNOWN, nullptr), S_OK, VT_UNKNOWN, nullptr},
            {"odd type", with(VARTYPE(0x7FF0), nullptr), S_OK, VARTYPE(0x7FF0), nullptr},
            {"failed, touching nothing", with(VT_UNKNOWN, object), E_ABORT, VT_EMPTY, nullptr},
            {"unknown", with(VT_UNKNOWN, object), S_OK, VT_UNKNOWN, object},
            {"dispatch", with(VT_DISPATCH, dispatch), S_OK, VT_DISPATCH, dispatch},
            {"unknown, failed", with(VT_UNKNOWN, object), E_FAIL, VT_EMPTY, nullptr},
            {"dispatch, failed", with(VT_DISPATCH, dispatch), DISP_E_TYPEMISMATCH, VT_EMPTY, nullptr},
            {"never ran", with(VT_UNKNOWN, gone.Get()), RPC_E_DISCONNECTED, VT_EMPTY, nullptr},
        };
        for (const auto& c : cases) {
            // Left over from before: the call neither reads nor releases them.
            VARIANT echo = with(VT_UNKNOWN, leftOver.Get());
            IUnknown* echoedObject = leftOver.Get();
            EXPECT_EQ(calculator->Echo(c.passed, c.result, &echo, &echoedObject), c.result) << c.name;
            EXPECT_EQ(echo.vt, c.echoed) << c.name;
            EXPECT_EQ(Held(echo), c.comesBack) << c.name;
            EXPECT_EQ(echoedObject, c.comesBack ? object : nullptr) << c.name;
            VariantClear(&echo);
            if (echoedObject)
                echoedObject->Release();
        }
        leftOver->AddRef();
        EXPECT_EQ(leftOver->Release(), 1u) << "what the caller's results held was neither read nor released";

        // A proxy passed through goes on working when the apartment it went through has ended.
        ServerThread other;
        const auto remote = Fetch(other.Cookie());
        Variant echo;
        ComPtr<IUnknown> echoedObject;
        ASSERT_EQ(
            calculator->Echo(Variant(static_cast<IUnknown*>(remote.Get())), S_OK, &echo, echoedObject.Put()),
            S_OK);
        server.Stop();
        for (IUnknown* passedThrough : {Held(echo), echoedObject.Get()}) {
            DWORD threadId = 0;
            EXPECT_EQ(AskWhichThread(passedThrough, &threadId), S_OK);
            EXPECT_EQ(threadId, other.ThreadId());
        }
    }
    EXPECT_EQ(g_liveCalculators, 0) << "every reference that crossed was let go of once";
}

TEST(GlobalInterfaceTable, ErrorInformationComesBackWithTheCall) {
    ServerThread server;
    for (const DWORD coInit : {COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED}) {
        ScopedCom com(coInit);
        const auto calculator = Fetch(server.Cookie());
        const Bstr description(L"failed in the owner's apartment");
        EXPECT_EQ(calculator->Fail(description.Get()), E_FAIL);
        const ComError error = ComErrorFromErrorInfo(E_FAIL);
        EXPECT_EQ(error.Description(), L"failed in the owner's apartment");

        // Nothing stays behind on the owner thread for the next caller.
        LONG sum = 0;
        EXPECT_EQ(calculator->Add(1, 2, &sum), S_OK);
        ComPtr<IErrorInfo> stale;
        EXPECT_EQ(GetErrorInfo(0, stale.Put()), S_FALSE);
    }
}

TEST(GlobalInterfaceTable, ObjectItselfInItsOwnApartmentOrWhenFreeThreaded) {
    for (const DWORD coInit : {COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED}) {
        ScopedCom com(coInit);
        const auto calculator = Calculator::Create();
        const DWORD cookie = Register(calculator);
        EXPECT_EQ(Fetch(cookie), calculator);
        ComPtr<ICalculator> elsewhere;
        HANDLE thread = StartThread([&] {
            elsewhere = Fetch(cookie);
            return DWORD(0);
        });
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        EXPECT_EQ(elsewhere == calculator, coInit == COINIT_MULTITHREADED);
        elsewhere = nullptr;
        EXPECT_EQ(Git().RevokeInterfaceFromGlobal(cookie), S_OK);
        EXPECT_EQ(Git().RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
        EXPECT_EQ(Fetch(cookie, E_INVALIDARG), nullptr);
    }
    EXPECT_EQ(g_liveCalculators, 0);
}

// The thread that runs a caller's calls on an object: a proxy's owner, the
// caller itself for an object of its own apartment, none for an agile object
// or a caller outside any apartment.
TEST(GlobalInterfaceTable, TheHomeThreadOfAnObjectIsTheThreadThatRunsItsCalls) {
    EXPECT_EQ(HomeThreadOf(nullptr), 0u);
    ServerThread server;
    {
        ScopedCom com(COINIT_APARTMENTTHREADED);
        EXPECT_EQ(HomeThreadOf(Fetch(server.Cookie()).Get()), server.ThreadId()) << "a proxy";
        EXPECT_EQ(HomeThreadOf(Calculator::Create().Get()), GetCurrentThreadId()) << "its own apartment's";
        const ComPtr<ICalculator> agile(CreateComObject<AgileCalculator>().Get());
        EXPECT_EQ(HomeThreadOf(agile.Get()), 0u) << "an agile object";
    }
    ScopedCom com(COINIT_MULTITHREADED);
    EXPECT_EQ(HomeThreadOf(Fetch(server.Cookie()).Get()), server.ThreadId())
        << "a proxy, free-threaded caller";
    EXPECT_EQ(HomeThreadOf(Calculator::Create().Get()), 0u) << "free-threaded";
}

// Serves the calls made into this thread's apartment until the thread ends; its exit code.
DWORD ServeUntilEnded(HANDLE thread) {
    MSG msg;
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, 0xFF) == WAIT_OBJECT_0 + 1) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    DWORD result = 0;
    GetExitCodeThread(thread, &result);
    return result;
}

TEST(GlobalInterfaceTable, OwnerServesCallsWhileWaitingWithMessagePump) {
    ScopedCom com;
    const DWORD cookie = Register(Calculator::Create());
    HANDLE caller = StartThread([cookie] {
        LONG sum = 0;
        const HRESULT hr = Fetch(cookie)->Add(20, 22, &sum);
        return DWORD(SUCCEEDED(hr) ? sum : hr);
    });
    const DWORD result = ServeUntilEnded(caller);
    EXPECT_EQ(result, 42u);
    CloseHandle(caller);
    Git().RevokeInterfaceFromGlobal(cookie);
}

// A frame's event interface is fetched for one call and let go: its proxy
// holds the table's entry, not a reference of its own, so that letting it go
// leaves no release for the owner thread to wake for. The entry still keeps
// the object for a proxy that outlives the revocation.
TEST(GlobalInterfaceTable, AProxyFromTheTableHoldsTheEntryNotAReference) {
    ScopedCom com;
    ComPtr<ICalculator> calculator = Calculator::Create();
    const DWORD cookie = Register(calculator);
    const auto references = [&] {
        calculator->AddRef();
        return calculator->Release();
    };
    const ULONG registered = references();
    HANDLE fetched = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE revoked = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE caller = StartThread([&] {
        {
            const auto proxy = Fetch(cookie);
            const auto again = Fetch(cookie);
            EXPECT_TRUE(proxy && again);
        }
        const auto outliving = Fetch(cookie);
        SetEvent(fetched);
        WaitForSingleObject(revoked, INFINITE);
        LONG sum = 0;
        const HRESULT hr = outliving->Add(1, 2, &sum);
        return DWORD(SUCCEEDED(hr) ? sum : hr);
    });
    // Plain waits: this thread serves nothing meanwhile.
    WaitForSingleObject(fetched, INFINITE);
    EXPECT_EQ(references(), registered) << "fetching and letting go touched the object's count";
    calculator = nullptr;
    Git().RevokeInterfaceFromGlobal(cookie);
    EXPECT_EQ(g_liveCalculators, 1) << "the proxy's entry keeps the object";
    SetEvent(revoked);
    const DWORD result = ServeUntilEnded(caller);
    EXPECT_EQ(result, 3u);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    EXPECT_EQ(g_liveCalculators, 0) << "the last proxy's release ran here";
    for (HANDLE handle : {caller, fetched, revoked})
        CloseHandle(handle);
}

TEST(GlobalInterfaceTable, ApartmentsCallingEachOtherBackDoNotDeadlock) {
    {
        ScopedCom com;
        const DWORD local = Register(Calculator::Create());
        {
            ServerThread server;
            const auto remote = Fetch(server.Cookie());
            ASSERT_EQ(remote->SetPeer(local), S_OK);
            ASSERT_EQ(Fetch(local)->SetPeer(server.Cookie()), S_OK);
            LONG hops = 0;
            EXPECT_EQ(remote->Bounce(7, &hops), S_OK);
            EXPECT_EQ(hops, 7);
        }
        Git().RevokeInterfaceFromGlobal(local);
    } // leaving the apartment runs the releases its proxies sent home
    EXPECT_EQ(g_liveCalculators, 0);
}

TEST(GlobalInterfaceTable, CallsIntoAnEndedApartmentFailCleanly) {
    ComPtr<ICalculator> orphan;
    DWORD cookie = 0;
    {
        ServerThread server;
        cookie = server.Cookie();
        orphan = Fetch(cookie);
        server.Stop();
        LONG sum = 0;
        EXPECT_EQ(orphan->Add(1, 1, &sum), RPC_E_DISCONNECTED);
        EXPECT_EQ(Fetch(cookie, RPC_E_DISCONNECTED), nullptr);
    }
    orphan = nullptr;
    EXPECT_EQ(g_liveCalculators, 0);

    // A call already waiting when the apartment goes away fails too.
    HANDLE registered = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE leave = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE owner = StartThread([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        cookie = Register(Calculator::Create());
        SetEvent(registered);
        WaitForSingleObject(leave, INFINITE); // a plain wait serves no calls
        CoUninitialize();
        return DWORD(0);
    });
    WaitForSingleObject(registered, INFINITE);
    const auto stranded = Fetch(cookie);
    DWORD callerId = 0;
    HANDLE caller = StartThread(
        [&] {
            LONG sum = 0;
            return DWORD(stranded->Add(1, 2, &sum));
        },
        &callerId);
    while (!IsThreadAsleep(callerId))
        Sleep(0);
    SetEvent(leave);
    EXPECT_EQ(WaitForSingleObject(caller, 10000), WAIT_OBJECT_0);
    DWORD result = 0;
    GetExitCodeThread(caller, &result);
    EXPECT_EQ(HRESULT(result), RPC_E_DISCONNECTED);
    WaitForSingleObject(owner, INFINITE);
    Git().RevokeInterfaceFromGlobal(cookie);
    for (HANDLE h : {registered, leave, owner, caller})
        CloseHandle(h);
}

// Threads fetch the entry's proxies, call and let them go while the owner
// revokes the entry and its thread ends; each keeps its last proxy past
// both. Every call succeeds or reports the apartment gone, and the object
// goes with the last proxy, wherever that is let go.
TEST(GlobalInterfaceTable, ProxiesLetGoOnManyThreadsWhileTheEntryIsRevokedAndItsThreadEnds) {
    constexpr int kThreads = 6;
    constexpr int kFetches = 200;
    std::atomic<int> wrong{0};
    std::vector<ComPtr<ICalculator>> kept(kThreads);
    {
        ServerThread server;
        const DWORD cookie = server.Cookie();
        HANDLE fetchedOnce = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        std::vector<HANDLE> callers;
        for (int i = 0; i < kThreads; ++i) {
            callers.push_back(StartThread([&, i] {
                ScopedCom com(i % 2 ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
                for (int fetch = 0; fetch < kFetches; ++fetch) {
                    ComPtr<ICalculator> calculator;
                    if (FAILED(
                            Git().GetInterfaceFromGlobal(cookie, IidOf<ICalculator>(), calculator.PutVoid())))
                        break;
                    SetEvent(fetchedOnce);
                    LONG sum = 0;
                    const HRESULT hr = calculator->Add(fetch, i, &sum);
                    if (hr == S_OK ? sum != fetch + i : hr != RPC_E_DISCONNECTED)
                        ++wrong;
                    kept[i] = std::move(calculator);
                }
                return DWORD(0);
            }));
        }
        WaitForSingleObject(fetchedOnce, INFINITE);
        EXPECT_EQ(Git().RevokeInterfaceFromGlobal(cookie), S_OK);
        server.Stop();
        ASSERT_EQ(WaitForMultipleObjects(kThreads, callers.data(), TRUE, 120000), WAIT_OBJECT_0);
        for (HANDLE handle : callers)
            CloseHandle(handle);
        CloseHandle(fetchedOnce);
    }
    EXPECT_EQ(wrong, 0);
    for (auto& proxy : kept) {
        if (!proxy)
            continue;
        LONG sum = 0;
        EXPECT_EQ(proxy->Add(1, 1, &sum), RPC_E_DISCONNECTED);
        proxy = nullptr;
    }
    EXPECT_EQ(g_liveCalculators, 0);
}

TEST(GlobalInterfaceTable, StressManyThreadsCallingOneApartment) {
    constexpr int kThreads = 8;
    constexpr LONG kCalls = 10000;
    std::atomic<LONG> failures{0};
    {
        ServerThread server;
        std::vector<HANDLE> callers;
        for (int i = 0; i < kThreads; ++i) {
            callers.push_back(StartThread([&, i] {
                // Half the callers are apartments themselves and serve while they wait.
                ScopedCom com(i % 2 ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
                const auto calculator = Fetch(server.Cookie());
                LONG total = 0;
                for (LONG n = 0; n < kCalls; ++n) {
                    LONG sum = 0;
                    if (FAILED(calculator->Add(n, i, &sum)) || sum != n + i)
                        ++failures;
                    total += sum - n;
                }
                return DWORD(total);
            }));
        }
        // Bounded: a lost call shows as a time-out instead of a hang.
        ASSERT_EQ(WaitForMultipleObjects(kThreads, callers.data(), TRUE, 120000), WAIT_OBJECT_0);
        for (int i = 0; i < kThreads; ++i) {
            DWORD total = 0;
            GetExitCodeThread(callers[i], &total);
            EXPECT_EQ(total, DWORD(i * kCalls));
            CloseHandle(callers[i]);
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(g_liveCalculators, 0);
}

} // namespace
