/*
 * Drives COM activation from registration to unloading: a test library is registered, found by
 * ProgID, created, called, released and unregistered, and failing steps must return their own
 * HRESULT. The fixture gives the tests a temporary registry and the library's path. Small helpers
 * read the registry and ask the dynamic loader directly, so results are checked independently of
 * the activation calls. Where unloading is timed, a manual clock is installed first, then the last
 * reference is dropped, and sweeps for unused libraries run around clock advances. A class object
 * registered by the process itself covers activation without a library.
 */
#include "platform/com/Activation.h"

#include "fixtures/TemporaryRegistry.h"
#include "fixtures/TestComponent/ITestGreeter.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/TaskMemory.h"
#include "platform/system/Clock.h"
#include "platform/system/DebugOutput.h"
#include "platform/system/RegistryKey.h"
#include "platform/system/TextConversion.h"

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>

namespace {
// Gives an empty path when the variable is unset, which SetUp turns into a failure. Only the
// folder is made canonical, so it must exist while the named file need not; the missing-library
// cases depend on that.
std::wstring TestLibrary(const char* name) {
    const char* bin = std::getenv("ZELMAR_TEST_BIN");
    return bin ? Utf8ToWide(std::filesystem::canonical(bin).string()) + L"/" + Utf8ToWide(name)
               : std::wstring();
}

// A key that cannot be opened gives nullopt, which compares unequal to every text, so an
// expectation on a missing key fails.
std::optional<std::wstring> ClassesText(const std::wstring& path, const std::wstring& value = L"") {
    RegistryKey key;
    if (key.Open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS)
        return std::nullopt;
    return key.QueryString(value);
}

bool IsLoaded(const std::wstring& library) {
    // RTLD_NOLOAD yields a handle only if the library is already in memory, so asking does not
    // load it. A handle found this way still counts as a reference; without the dlclose the
    // question itself would keep the library loaded and spoil later answers.
    void* handle = dlopen(WideToUtf8(library).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

bool HasKey(const std::wstring& path) {
    RegistryKey key;
    return key.Open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS;
}

class Activation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(TestLibrary("x").empty()) << "ZELMAR_TEST_BIN is not set"; }

    // Registers the test component and points its class at another library.
    void RegisterWithServerAt(const std::wstring& library) {
        // Registering first writes the complete set of class keys, and then just the server path
        // is replaced. The class is therefore known, and a later failure comes from the library
        // rather than from a missing registration.
        ASSERT_EQ(RegisterServer(m_component), S_OK);
        RegistryKey key;
        ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT,
                           L"CLSID\\" + StringFromCLSID(CLSID_TestGreeter) + L"\\InprocServer32",
                           KEY_ALL_ACCESS),
                  ERROR_SUCCESS);
        ASSERT_EQ(key.SetString(L"", library), ERROR_SUCCESS);
    }

    TemporaryRegistry m_registry;
    const std::wstring m_component = TestLibrary("libZelmarTestComponent.so");
};

TEST_F(Activation, RegistersCreatesCallsAndUnregistersTheTestComponent) {
    ASSERT_EQ(RegisterServer(m_component), S_OK);
    const std::wstring classKey = L"CLSID\\" + StringFromCLSID(CLSID_TestGreeter);
    EXPECT_EQ(ClassesText(classKey), L"TestGreeter Class");
    EXPECT_EQ(ClassesText(classKey + L"\\InprocServer32"), m_component);
    EXPECT_EQ(ClassesText(classKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(ClassesText(classKey + L"\\ProgID"), L"Zelmar.TestComponent.1");
    EXPECT_EQ(ClassesText(classKey + L"\\VersionIndependentProgID"), L"Zelmar.TestComponent");
    EXPECT_TRUE(HasKey(classKey + L"\\Implemented Categories\\" + StringFromCLSID(CATID_TestGreeters)));
    EXPECT_EQ(ClassesText(L"Zelmar.TestComponent\\CurVer"), L"Zelmar.TestComponent.1");

    // The versioned name, the version-independent name and a lower-case spelling must lead to the
    // same class, so lookup ignores case.
    for (const wchar_t* progId :
         {L"Zelmar.TestComponent.1", L"Zelmar.TestComponent", L"zelmar.testcomponent"}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << progId;
        EXPECT_EQ(clsid, CLSID_TestGreeter) << progId;
    }
    // The reverse lookup answers with the versioned name. The string is allocated for the caller,
    // who has to free it with CoTaskMemFree.
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_TestGreeter, &progId), S_OK);
    EXPECT_STREQ(progId, L"Zelmar.TestComponent.1");
    CoTaskMemFree(progId);

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(L"Zelmar.TestComponent", &clsid), S_OK);
    ComPtr<ITestGreeter> greeter;
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<ITestGreeter>(), greeter.PutVoid()),
        S_OK);
    const Bstr name(L"frame");
    Bstr greeting;
    ASSERT_EQ(greeter->Greet(name.Get(), greeting.Put()), S_OK);
    EXPECT_EQ(greeting.Str(), L"Hello, frame!");
    EXPECT_EQ(greeter->Greet(nullptr, greeting.Put()), E_INVALIDARG);

    // The component counts its own objects, not those of the process.
    const LONG processLocks = ThisModule().LockCount();
    LONG componentLocks = -1;
    ASSERT_EQ(greeter->GetModuleLockCount(&componentLocks), S_OK);
    EXPECT_EQ(componentLocks, 1);
    EXPECT_EQ(ThisModule().LockCount(), processLocks);

    // A library in use stays loaded; one that has stayed unused for the
    // unload delay is unloaded.
    ManualClock clock;
    const ScopedClock useClock(clock);
    // Sweeps once, lets the given number of milliseconds pass and sweeps again, then tells whether
    // the library is still loaded. Two sweeps are needed because the time between them is what a
    // library must spend unused before the second may unload it.
    const auto freeAfter = [&](std::uint64_t idle) {
        CoFreeUnusedLibraries();
        clock.Advance(idle);
        CoFreeUnusedLibraries();
        return IsLoaded(m_component);
    };
    // The live greeter holds the library through a whole delay, and the call after it shows that
    // its code can still run.
    EXPECT_TRUE(freeAfter(kDefaultUnloadDelay));
    ASSERT_EQ(greeter->Greet(name.Get(), greeting.Put()), S_OK);
    greeter = nullptr;
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestGreeter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    EXPECT_TRUE(freeAfter(kDefaultUnloadDelay)) << "a class object in use holds it too";
    factory = nullptr;
    EXPECT_TRUE(freeAfter(kDefaultUnloadDelay - 1)) << "unused for less than the delay";
    // Asked for a class object again, it waits the whole delay anew.
    ASSERT_EQ(CoGetClassObject(CLSID_TestGreeter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    factory = nullptr;
    // One millisecond after delay - 1 would complete the delay, had the request in between not
    // restarted the wait. The library is thus still loaded here and goes only after a further full
    // delay.
    EXPECT_TRUE(freeAfter(1));
    EXPECT_FALSE(freeAfter(kDefaultUnloadDelay));

    ASSERT_EQ(UnregisterServer(m_component), S_OK);
    EXPECT_FALSE(HasKey(classKey));
    EXPECT_FALSE(HasKey(L"Zelmar.TestComponent"));
    EXPECT_FALSE(HasKey(L"Zelmar.TestComponent.1"));
    // With the keys gone the two routes fail differently: a name that leads nowhere is an invalid
    // class string, while a known CLSID is an unregistered class.
    EXPECT_EQ(CLSIDFromProgID(L"Zelmar.TestComponent", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IidOf<ITestGreeter>(),
                               greeter.PutVoid()),
              REGDB_E_CLASSNOTREG);
    // Loaded afresh after having been unloaded.
    ASSERT_EQ(RegisterServer(m_component), S_OK);
    ASSERT_EQ(
        CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_ALL, IidOf<ITestGreeter>(), greeter.PutVoid()),
        S_OK);
}

// Code of a library may still run after its last object has gone (the end
// of the last Release, a thread of the library): a library is unloaded only
// once it has stayed unused for a while, never under such code.
TEST_F(Activation, LibrariesAreNotUnloadedUnderCodeStillRunningInThem) {
    ASSERT_EQ(RegisterServer(m_component), S_OK);
    // These are atomic because both threads and the test's own thread share them without a lock.
    std::atomic<bool> stop{false};
    std::atomic<int> released{0};
    std::atomic<int> failures{0};
    std::thread creator([&] {
        while (!stop) {
            ComPtr<ITestGreeter> greeter;
            if (CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IidOf<ITestGreeter>(),
                                 greeter.PutVoid()) != S_OK) {
                ++failures;
                continue;
            }
            // Detach hands the reference over, since ReleaseThenLinger drops it itself; kept in
            // the ComPtr, it would be released a second time at the end of the scope.
            greeter.Detach()->ReleaseThenLinger(1);
            ++released;
        }
    });
    std::thread freer([&] {
        while (!stop)
            CoFreeUnusedLibraries();
    });
    // Ends after 200 released objects or at the first failure, so a broken activation cannot keep
    // the test waiting. The stop flag must be set before the joins, as both loops run until they
    // see it.
    while (released < 200 && failures == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    creator.join();
    freer.join();
    EXPECT_EQ(failures, 0);

    // Once nothing runs in it any more, it goes after the delay asked for,
    // counted from the last use.
    ManualClock clock;
    // The manual clock is installed after both threads have been joined, so neither of them runs
    // while the clock is being exchanged.
    const ScopedClock useClock(clock);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestGreeter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.PutVoid()),
              S_OK);
    factory = nullptr;
    // The first sweep finds the library unused at time 0. At 99 it is one short of the requested
    // 100 and stays; at 100 it goes, so reaching the delay is enough.
    CoFreeUnusedLibrariesEx(100, 0);
    clock.Advance(99);
    CoFreeUnusedLibrariesEx(100, 0);
    EXPECT_TRUE(IsLoaded(m_component));
    clock.Advance(1);
    CoFreeUnusedLibrariesEx(100, 0);
    EXPECT_FALSE(IsLoaded(m_component));
}

TEST_F(Activation, UnregisteringLeavesAProgIdTakenOverByAnotherClass) {
    ASSERT_EQ(RegisterServer(m_component), S_OK);
    RegistryKey key;
    // The versioned ProgID is pointed at a different GUID, as if another class had claimed it.
    // Unregistering must then spare this key, yet still remove the version-independent name, which
    // was left as registered.
    ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, L"Zelmar.TestComponent.1\\CLSID", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(L"", StringFromCLSID(CATID_TestGreeters)), ERROR_SUCCESS);
    ASSERT_EQ(UnregisterServer(m_component), S_OK);
    EXPECT_TRUE(HasKey(L"Zelmar.TestComponent.1"));
    EXPECT_FALSE(HasKey(L"Zelmar.TestComponent"));
}

TEST_F(Activation, FailuresAreReportedNeverFatal) {
    struct Case {
        const char* what;
        std::wstring server; // empty: the component is not registered
        HRESULT expected;
    };
    const std::string notALibrary = (m_registry.Folder() / "plain.so").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // loader opens the file.
    std::ofstream(notALibrary) << "not a library";
    // The unregistered case has to come first: the later rows register the class and nothing in
    // the loop removes it again.
    const Case cases[] = {
        {"unregistered class", L"", REGDB_E_CLASSNOTREG},
        {"library missing", TestLibrary("libMissing.so"), CO_E_DLLNOTFOUND},
        {"not a library", Utf8ToWide(notALibrary), CO_E_ERRORINDLL},
        {"library without the exports", TestLibrary("libZelmarNoExports.so"), CO_E_ERRORINDLL},
        {"library whose dependency has the exports", TestLibrary("libZelmarBorrowedExports.so"),
         CO_E_ERRORINDLL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.server.empty())
            RegisterWithServerAt(c.server);
        // A new capture for each row keeps the text of an earlier failure from satisfying the
        // check for this row's library path.
        const ScopedDebugOutputCapture output;
        // A non-null start value shows that a failing call clears the output instead of leaving it
        // untouched.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IidOf<ITestGreeter>(),
                                   &object),
                  c.expected);
        EXPECT_EQ(object, nullptr);
        object = reinterpret_cast<void*>(1);
        EXPECT_EQ(
            CoGetClassObject(CLSID_TestGreeter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object),
            c.expected);
        EXPECT_EQ(object, nullptr);
        if (!c.server.empty()) {
            EXPECT_NE(output.Text().find(c.server), std::wstring::npos);
        }
    }
    EXPECT_EQ(RegisterServer(TestLibrary("libZelmarNoExports.so")), CO_E_ERRORINDLL);
    // The exports of a dependency would register that other library's classes.
    ASSERT_EQ(UnregisterServer(m_component), S_OK);
    EXPECT_EQ(RegisterServer(TestLibrary("libZelmarBorrowedExports.so")), CO_E_ERRORINDLL);
    EXPECT_EQ(UnregisterServer(TestLibrary("libZelmarBorrowedExports.so")), CO_E_ERRORINDLL);
    // The class keys left by the loop were removed just before, so a key found here could only
    // have been written by the dependency's exports.
    EXPECT_FALSE(HasKey(L"CLSID\\" + StringFromCLSID(CLSID_TestGreeter)));
    EXPECT_EQ(RegisterServer(TestLibrary("libMissing.so")), CO_E_DLLNOTFOUND);
    EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
              E_POINTER);
    // Registered, but only an in-process server exists.
    ASSERT_EQ(RegisterServer(m_component), S_OK);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    // The server refuses an interface it does not have and aggregation.
    EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &object),
              E_NOINTERFACE);
    // A real object serves as the outer one, and IID_IUnknown is asked for because COM permits no
    // other interface when aggregating. The refusal is then about aggregation, not about the
    // interface.
    ComPtr<IUnknown> outer;
    ASSERT_EQ(
        CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, outer.PutVoid()),
        S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, outer.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
}

TEST_F(Activation, ProgIdLookupsRejectWhatIsNotThere) {
    struct Case {
        const wchar_t* progId;
        HRESULT expected;
    };
    // Nothing is registered in this test, yet the last row succeeds: text in GUID form is
    // converted directly, without a registry entry. The same GUID behind a key path is refused.
    const Case cases[] = {
        {L"Unknown.Class", CO_E_CLASSSTRING},
        {L"", CO_E_CLASSSTRING},
        {L"CLSID\\{0E4B9C72-5A13-4D86-B2F0-7C3E1A9D4B65}", CO_E_CLASSSTRING},
        {L"{not a guid}", CO_E_CLASSSTRING},
        {L"{0E4B9C72-5A13-4D86-B2F0-7C3E1A9D4B65}", S_OK},
    };
    for (const auto& c : cases) {
        // Starting from another class's GUID proves that a failed lookup writes GUID_NULL rather
        // than leaving the old value.
        CLSID clsid = CATID_TestGreeters;
        EXPECT_EQ(CLSIDFromProgID(c.progId, &clsid), c.expected) << c.progId;
        EXPECT_EQ(clsid, c.expected == S_OK ? CLSID_TestGreeter : GUID_NULL) << c.progId;
    }
    EXPECT_EQ(CLSIDFromProgID(nullptr, nullptr), E_INVALIDARG);
    LPOLESTR progId = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(ProgIDFromCLSID(CLSID_TestGreeter, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, nullptr);
    EXPECT_EQ(ProgIDFromCLSID(CLSID_TestGreeter, nullptr), E_INVALIDARG);

    // A ProgID whose CLSID text is broken.
    RegistryKey key;
    // Here the key exists, so the lookup gets as far as the CLSID text and fails on converting it,
    // with the same code as for an unknown name.
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, L"Broken.Class\\CLSID"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(L"", L"{123}"), ERROR_SUCCESS);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(L"Broken.Class", &clsid), CO_E_CLASSSTRING);
}

TEST_F(Activation, AMalformedRegistryIsAReadError) {
    // The elements are left open, so this is not well-formed XML. Activation and both lookups must
    // report a read error, which keeps a damaged registry distinct from a class that is merely
    // unregistered.
    m_registry.Write("<registry><key name=\"HKEY_CLASSES_ROOT\">");
    const ScopedDebugOutputCapture output;
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_READREGDB);
    EXPECT_EQ(object, nullptr);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(L"Zelmar.TestComponent", &clsid), REGDB_E_READREGDB);
    LPOLESTR progId = nullptr;
    EXPECT_EQ(ProgIDFromCLSID(CLSID_TestGreeter, &progId), REGDB_E_READREGDB);
    EXPECT_TRUE(FAILED(RegisterServer(m_component)));
    // The failed registration must leave the damaged text exactly as it was, not replace it with a
    // fresh registry.
    EXPECT_EQ(m_registry.Contents(), "<registry><key name=\"HKEY_CLASSES_ROOT\">");
}

// A class served by the running process, without library or registry.
class LocalGreeter final : public ComObject<LocalGreeter, ITestGreeter> {
public:
    HRESULT Greet(BSTR, BSTR* greeting) override {
        *greeting = SysAllocString(L"local");
        return S_OK;
    }
    HRESULT GetModuleLockCount(LONG* count) override {
        *count = ThisModule().LockCount();
        return S_OK;
    }
    HRESULT ReleaseThenLinger(DWORD) override {
        // This may destroy the object, so no member may be used after it.
        Release();
        return S_OK;
    }

private:
    // Being private, it rules out objects on the stack and a direct delete from outside; lifetime
    // goes through the reference count.
    ~LocalGreeter() override = default;
};

TEST_F(Activation, ClassObjectsOfTheProcessComeFirstUntilRevoked) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(ClassFactory<LocalGreeter>::GetClassObject(IID_IClassFactory, factory.PutVoid()), S_OK);
    DWORD cookie = 0;
    // The registry holds no entry for the class in this test, so the creation below can succeed
    // only through this class object.
    ASSERT_EQ(CoRegisterClassObject(CLSID_TestGreeter, factory.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    EXPECT_NE(cookie, 0u);
    ComPtr<ITestGreeter> greeter;
    ASSERT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IidOf<ITestGreeter>(),
                               greeter.PutVoid()),
              S_OK);
    Bstr greeting;
    ASSERT_EQ(greeter->Greet(nullptr, greeting.Put()), S_OK);
    EXPECT_EQ(greeting.Str(), L"local");

    // Revoking uses up the cookie, so a second attempt finds nothing. Creation then falls back to
    // the registry and reports the class as unregistered.
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IidOf<ITestGreeter>(),
                               greeter.PutVoid()),
              REGDB_E_CLASSNOTREG);
    // Both a missing class object and a missing place for the cookie are refused; without the
    // cookie the caller could not revoke the registration.
    EXPECT_EQ(CoRegisterClassObject(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, 0, &cookie),
              E_INVALIDARG);
    EXPECT_EQ(CoRegisterClassObject(CLSID_TestGreeter, factory.Get(), CLSCTX_INPROC_SERVER, 0, nullptr),
              E_INVALIDARG);
}
} // namespace
