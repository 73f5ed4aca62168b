#pragma once
// Activation: from a CLSID (or ProgID) to an object. A class is found among
// the class objects the process registered itself (CoRegisterClassObject; the
// global interface table is one), then in the registry:
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names the library, which is
// loaded once and asked for its class object. Only the library's own exports
// count, never those of a library it depends on.
//
// Libraries stay loaded until CoFreeUnusedLibraries has found them unused
// (DllCanUnloadNow answers S_OK) for the unload delay. No apartment is
// needed: the threading model in the registry is recorded for the components
// but not enforced here.
// Thread: any; the tables of libraries and class objects have their own lock.
#include "platform/com/Unknown.h"
#include "platform/system/Clock.h"

#include <string>

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_ALL = 0x17;

inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// REGDB_E_CLASSNOTREG for a class that is neither registered by the process
// nor in the registry (or without CLSCTX_INPROC_SERVER), REGDB_E_READREGDB
// when the registry cannot be read, CO_E_DLLNOTFOUND when the library is
// missing, CO_E_ERRORINDLL when it cannot be loaded or lacks the server exports.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid, void** object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// Makes a class object of the running process answer for the CLSID ahead of
// the registry, until revoked. The flags are accepted and ignored.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags,
                              DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

// Unloads the libraries that have stayed unused for the unload delay: a call
// notes the time at which it first finds a library unused (DllCanUnloadNow
// answers S_OK), and a later call unloads it when it is still unused and the
// delay has passed on the runtime's clock. A library found in use, or asked
// for a class object, starts over. INFINITE asks for the default delay; the
// reserved argument is ignored.
inline constexpr DWORD kDefaultUnloadDelay = 10 * 60 * 1000;
void CoFreeUnusedLibraries();
void CoFreeUnusedLibrariesEx(DWORD unloadDelay, DWORD reserved);

// The CLSID of a ProgID (following CurVer of a version-independent one);
// "{...}" text is taken as the CLSID itself. CO_E_CLASSSTRING when unknown.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// The ProgID registered for the CLSID, allocated with CoTaskMemAlloc;
// REGDB_E_CLASSNOTREG when there is none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

// Loads the library at the path and calls its DllRegisterServer or
// DllUnregisterServer (for installers, the demo and the tests).
HRESULT RegisterServer(const std::wstring& libraryPath);
HRESULT UnregisterServer(const std::wstring& libraryPath);
