#pragma once
// What an in-process server writes into the registry about its classes, and
// the lookup of its class objects. A server describes its classes in one
// constexpr table of ServerClass rows; InProcessServer.h turns the table into
// the four exports.
//
// For each class, below HKEY_CLASSES_ROOT:
//   CLSID\{clsid}                  default: description (the key is rewritten as a whole)
//     InprocServer32               default: library path; ThreadingModel
//     ProgID, VersionIndependentProgID
//     Implemented Categories\{catid}
//   <ProgID>                       default: description; CLSID
//   <VersionIndependentProgID>     default: description; CLSID; CurVer = ProgID
// Thread: any.
#include "platform/com/Guid.h"

#include <span>
#include <string>
#include <string_view>

using REFCATID = const CATID&;

struct ServerClass {
    CLSID clsid;
    HRESULT (*getClassObject)(REFIID iid, void** object);
    const wchar_t* description;
    const wchar_t* progId;                   // null for a class without ProgID
    const wchar_t* versionIndependentProgId; // null when there is none
    const wchar_t* threadingModel;           // "Apartment", "Free", "Both"
    std::span<const CATID> implementedCategories;
};

// CLASS_E_CLASSNOTAVAILABLE for a CLSID that is not in the table.
HRESULT GetClassObjectFromTable(std::span<const ServerClass> classes, REFCLSID clsid, REFIID iid,
                                void** object);
// Writes every class with the library's absolute path; stops at the first
// failure and returns it.
HRESULT RegisterServerClasses(std::span<const ServerClass> classes, const std::wstring& libraryPath);
// Removes the class keys, and the ProgID keys that still name these classes.
HRESULT UnregisterServerClasses(std::span<const ServerClass> classes);

// Writes the categories under "Implemented Categories" of the class.
HRESULT RegisterClassImplCategories(REFCLSID clsid, std::span<const CATID> categories);
