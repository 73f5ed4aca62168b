#pragma once
// The exports of an in-process server. A component library writes, once:
//
//   constexpr ServerClass kClasses[] = {{kClsidGreeter, &ClassFactory<Greeter>::GetClassObject,
//                                        L"Greeter Class", L"Demo.Greeter.1", L"Demo.Greeter",
//                                        L"Apartment", {}}};
//   ZELMAR_IN_PROCESS_SERVER(kClasses)
//
// and gets DllGetClassObject, DllCanUnloadNow (from the module's lock count),
// DllRegisterServer (with the library's own path) and DllUnregisterServer,
// visible even when the library hides everything else. A server with more to
// register writes the four functions itself with ZELMAR_EXPORT and the same helpers.
#include "platform/com/ComObject.h"
#include "platform/com/ServerRegistration.h"
#include "platform/system/Paths.h"

#define ZELMAR_EXPORT extern "C" __attribute__((visibility("default")))

using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();

// The anchor is an object of the library itself, so that its path is found
// without a lookup by name that another module could answer.
#define ZELMAR_IN_PROCESS_SERVER(classTable)                                                                 \
    namespace {                                                                                              \
    const char kZelmarServerAnchor = 0;                                                                      \
    }                                                                                                        \
    ZELMAR_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {                     \
        return GetClassObjectFromTable(classTable, clsid, iid, object);                                      \
    }                                                                                                        \
    ZELMAR_EXPORT HRESULT DllCanUnloadNow() {                                                                \
        return ThisModule().CanUnloadNow();                                                                  \
    }                                                                                                        \
    ZELMAR_EXPORT HRESULT DllRegisterServer() {                                                              \
        return RegisterServerClasses(classTable, ModulePath(&kZelmarServerAnchor));                          \
    }                                                                                                        \
    ZELMAR_EXPORT HRESULT DllUnregisterServer() {                                                            \
        return UnregisterServerClasses(classTable);                                                          \
    }
