#include "platform/com/Activation.h"

#include "platform/com/ComPtr.h"
#include "platform/com/InProcessServer.h"
#include "platform/com/TaskMemory.h"
#include "platform/system/Clock.h"
#include "platform/system/CriticalSection.h"
#include "platform/system/DebugOutput.h"
#include "platform/system/Mutex.h"
#include "platform/system/Paths.h"
#include "platform/system/RegistryKey.h"
#include "platform/system/RegistryWriteBatch.h"
#include "platform/system/TextConversion.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <list>
#include <map>
#include <optional>
#include <vector>

namespace {
void ReportLoadFailure(const std::wstring& path, const char* what) {
    const char* reason = dlerror();
    OutputDebugString((L"Cannot use the library \"" + path + L"\": " + Utf8ToWide(what) +
                       (reason ? L" (" + Utf8ToWide(reason) + L")" : std::wstring()) + L"\n")
                          .c_str());
}

// A dlopen handle that closes itself.
class LibraryHandle {
public:
    LibraryHandle() = default;
    explicit LibraryHandle(void* handle) : m_handle(handle) {}
    LibraryHandle(LibraryHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    LibraryHandle& operator=(LibraryHandle&& other) noexcept {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    ~LibraryHandle() {
        if (m_handle)
            dlclose(m_handle);
    }
    void* Get() const { return m_handle; }
    // Leaves the library mapped when the handle goes.
    void KeepLoaded() { m_handle = nullptr; }
    // The library's own export of that name. A lookup through the handle also
    // searches the library's dependencies; what it finds there is not taken.
    template <class Function> Function Symbol(const char* name) const {
        void* symbol = dlsym(m_handle, name);
        link_map* library = nullptr;
        link_map* holder = nullptr;
        Dl_info info{};
        if (!symbol || dlinfo(m_handle, RTLD_DI_LINKMAP, &library) != 0 ||
            !dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) ||
            holder != library) {
            return nullptr;
        }
        return reinterpret_cast<Function>(symbol);
    }

private:
    void* m_handle = nullptr;
};

// Opens a server library: CO_E_DLLNOTFOUND when there is no such file,
// CO_E_ERRORINDLL when it is not a loadable library.
HRESULT OpenLibrary(const std::wstring& path, LibraryHandle& library) {
    if (!IsFile(path)) {
        OutputDebugString((L"Server library \"" + path + L"\" not found\n").c_str());
        return CO_E_DLLNOTFOUND;
    }
    dlerror();
    library = LibraryHandle(dlopen(WideToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library.Get()) {
        ReportLoadFailure(path, "not a loadable library");
        return CO_E_ERRORINDLL;
    }
    return S_OK;
}

struct LoadedServer {
    std::wstring path;
    LibraryHandle library;
    DllGetClassObjectFunction getClassObject = nullptr;
    DllCanUnloadNowFunction canUnloadNow = nullptr;
    std::optional<std::uint64_t> unusedSince; // clock time it was first found unused
};

// The server libraries loaded by activation, each once. A library is asked
// for its class object under the lock, so that CoFreeUnusedLibraries on
// another thread cannot unload it in between; from then on the class object
// holds the library's module lock.
//
// A library's count reaches zero while the last Release still runs inside it
// (its threads count until they have been joined), so an unused library is
// not unloaded at once: only when a later call finds it still unused after
// the unload delay, and it has not been asked for a class object meanwhile.
// Thread: any; m_lock guards m_servers. It is re-entrant because the code of
// a library runs under it (its load-time initialisers and DllGetClassObject),
// and that code may activate another class. No library of this tree does; a
// plain lock would turn one that does into a hang.
class ServerTable {
public:
    static ServerTable& Instance() {
        static ServerTable table;
        return table;
    }

    // At exit the libraries stay mapped: destructors that run later may still
    // release objects of theirs.
    ~ServerTable() {
        for (auto& server : m_servers)
            server.library.KeepLoaded();
    }

    HRESULT GetClassObject(const std::wstring& path, REFCLSID clsid, REFIID iid, void** object) {
        CriticalSectionGuard lock(m_lock);
        LoadedServer* server = nullptr;
        if (const HRESULT hr = Find(path, server); FAILED(hr))
            return hr;
        server->unusedSince.reset();
        return server->getClassObject(clsid, iid, object);
    }

    void FreeUnused(std::uint64_t delay) {
        CriticalSectionGuard lock(m_lock);
        const std::uint64_t now = ClockTime();
        std::erase_if(m_servers, [&](LoadedServer& server) {
            if (server.canUnloadNow() != S_OK) {
                server.unusedSince.reset();
                return false;
            }
            if (!server.unusedSince) {
                server.unusedSince = now;
                return false;
            }
            return now - *server.unusedSince >= delay;
        });
    }

private:
    HRESULT Find(const std::wstring& path, LoadedServer*& found) ZELMAR_REQUIRES(m_lock) {
        for (auto& server : m_servers) {
            if (server.path == path) {
                found = &server;
                return S_OK;
            }
        }
        LoadedServer server;
        server.path = path;
        if (const HRESULT hr = OpenLibrary(path, server.library); FAILED(hr))
            return hr;
        server.getClassObject = server.library.Symbol<DllGetClassObjectFunction>("DllGetClassObject");
        server.canUnloadNow = server.library.Symbol<DllCanUnloadNowFunction>("DllCanUnloadNow");
        if (!server.getClassObject || !server.canUnloadNow) {
            ReportLoadFailure(path, "DllGetClassObject or DllCanUnloadNow is not exported");
            return CO_E_ERRORINDLL;
        }
        found = &m_servers.emplace_back(std::move(server));
        return S_OK;
    }

    CriticalSection m_lock;
    std::list<LoadedServer> m_servers ZELMAR_GUARDED_BY(m_lock); // stable addresses while the lock is held
};

// Class objects that the process registered itself.
// Thread: any; m_lock guards the members.
class ClassObjectTable {
public:
    static ClassObjectTable& Instance() {
        static ClassObjectTable table;
        return table;
    }

    DWORD Add(REFCLSID clsid, IUnknown* classObject) {
        MutexLock lock(m_lock);
        const DWORD cookie = ++m_lastCookie;
        m_entries.emplace(cookie, Entry{clsid, ComPtr<IUnknown>(classObject)});
        return cookie;
    }

    bool Remove(DWORD cookie) {
        ComPtr<IUnknown> released; // released after the lock is left
        MutexLock lock(m_lock);
        const auto found = m_entries.find(cookie);
        if (found == m_entries.end())
            return false;
        released = std::move(found->second.classObject);
        m_entries.erase(found);
        return true;
    }

    // The most recent registration for the CLSID.
    ComPtr<IUnknown> Find(REFCLSID clsid) {
        MutexLock lock(m_lock);
        for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
            if (entry->second.clsid == clsid)
                return entry->second.classObject;
        }
        return nullptr;
    }

private:
    struct Entry {
        CLSID clsid;
        ComPtr<IUnknown> classObject;
    };
    Mutex m_lock;
    DWORD m_lastCookie ZELMAR_GUARDED_BY(m_lock) = 0;
    std::map<DWORD, Entry> m_entries ZELMAR_GUARDED_BY(m_lock);
};

HRESULT FromRegistryStatus(LSTATUS status, HRESULT whenMissing) {
    if (status == ERROR_SUCCESS)
        return S_OK;
    return status == ERROR_FILE_NOT_FOUND ? whenMissing : REGDB_E_READREGDB;
}

// The default value of a key below HKEY_CLASSES_ROOT.
HRESULT ReadClassesText(const std::wstring& path, HRESULT whenMissing, std::wstring& text) {
    RegistryKey key;
    if (const HRESULT hr = FromRegistryStatus(key.Open(HKEY_CLASSES_ROOT, path), whenMissing); FAILED(hr))
        return hr;
    auto value = key.QueryString(L"");
    if (!value || value->empty())
        return whenMissing;
    text = std::move(*value);
    return S_OK;
}

HRESULT CallServerFunction(const std::wstring& path, const char* name) {
    LibraryHandle library;
    if (const HRESULT hr = OpenLibrary(path, library); FAILED(hr))
        return hr;
    const auto function = library.Symbol<DllRegisterServerFunction>(name);
    if (!function) {
        ReportLoadFailure(path, (std::string(name) + " is not exported").c_str());
        return CO_E_ERRORINDLL;
    }
    return function();
}

// A ProgID names a key directly below HKEY_CLASSES_ROOT.
bool IsProgIdText(std::wstring_view text) {
    return !text.empty() && text.find(L'\\') == std::wstring_view::npos;
}
} // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (const auto registered = ClassObjectTable::Instance().Find(clsid)) {
        return registered->QueryInterface(iid, object);
    }
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    std::wstring libraryPath;
    const std::wstring serverKey = L"CLSID\\" + StringFromCLSID(clsid) + L"\\InprocServer32";
    if (const HRESULT hr = ReadClassesText(serverKey, REGDB_E_CLASSNOTREG, libraryPath); FAILED(hr))
        return hr;
    const HRESULT hr = ServerTable::Instance().GetClassObject(libraryPath, clsid, iid, object);
    if (FAILED(hr))
        *object = nullptr;
    return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    if (const HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.PutVoid());
        FAILED(hr)) {
        return hr;
    }
    if (!factory)
        return E_UNEXPECTED;
    const HRESULT hr = factory->CreateInstance(outer, iid, object);
    if (FAILED(hr))
        *object = nullptr;
    return hr;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD, DWORD, DWORD* cookie) {
    if (!cookie)
        return E_INVALIDARG;
    *cookie = 0;
    if (!classObject)
        return E_INVALIDARG;
    *cookie = ClassObjectTable::Instance().Add(clsid, classObject);
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    return ClassObjectTable::Instance().Remove(cookie) ? S_OK : CO_E_OBJNOTREG;
}

void CoFreeUnusedLibraries() {
    CoFreeUnusedLibrariesEx(INFINITE, 0);
}

void CoFreeUnusedLibrariesEx(DWORD unloadDelay, DWORD) {
    ServerTable::Instance().FreeUnused(unloadDelay == INFINITE ? kDefaultUnloadDelay : unloadDelay);
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (!progId || !clsid)
        return E_INVALIDARG;
    *clsid = GUID_NULL;
    const std::wstring_view text(progId);
    if (!text.empty() && text.front() == L'{') {
        const auto parsed = ParseGuid(text);
        if (!parsed)
            return CO_E_CLASSSTRING;
        *clsid = *parsed;
        return S_OK;
    }
    if (!IsProgIdText(text))
        return CO_E_CLASSSTRING;
    std::wstring clsidText;
    HRESULT hr = ReadClassesText(std::wstring(text) + L"\\CLSID", CO_E_CLASSSTRING, clsidText);
    if (hr == CO_E_CLASSSTRING) {
        // A version-independent ProgID may name its class only through CurVer.
        std::wstring current;
        if (SUCCEEDED(ReadClassesText(std::wstring(text) + L"\\CurVer", CO_E_CLASSSTRING, current)) &&
            IsProgIdText(current)) {
            hr = ReadClassesText(current + L"\\CLSID", CO_E_CLASSSTRING, clsidText);
        }
    }
    if (FAILED(hr))
        return hr;
    const auto parsed = ParseGuid(clsidText);
    if (!parsed)
        return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
    if (!progId)
        return E_INVALIDARG;
    *progId = nullptr;
    std::wstring text;
    const std::wstring path = L"CLSID\\" + StringFromCLSID(clsid) + L"\\ProgID";
    if (const HRESULT hr = ReadClassesText(path, REGDB_E_CLASSNOTREG, text); FAILED(hr))
        return hr;
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!copy)
        return E_OUTOFMEMORY;
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    *progId = copy;
    return S_OK;
}

namespace {
// A registration rewrites the registry file once, whatever the server writes.
HRESULT CallRegistrationFunction(const std::wstring& libraryPath, const char* name) {
    RegistryWriteBatch batch;
    const HRESULT hr = CallServerFunction(libraryPath, name);
    const LSTATUS written = batch.End();
    return FAILED(hr) || written == ERROR_SUCCESS ? hr
                                                  : HResultFromWin32(static_cast<std::uint32_t>(written));
}
} // namespace

HRESULT RegisterServer(const std::wstring& libraryPath) {
    return CallRegistrationFunction(libraryPath, "DllRegisterServer");
}

HRESULT UnregisterServer(const std::wstring& libraryPath) {
    return CallRegistrationFunction(libraryPath, "DllUnregisterServer");
}
