/*
 * Writes and removes the entries of one control library below HKEY_CLASSES_ROOT. Registration
 * writes the AppID keys, lets RegisterServerClasses enter the class, then adds the control's own
 * values below the class key. Removal takes the class first and the AppID keys last. The helpers
 * work with LSTATUS, which FromStatus turns into the HRESULT the two public functions return.
 */
#include "ui/framework/ControlServer.h"

#include "platform/com/ServerRegistration.h"
#include "platform/system/RegistryKey.h"

#include <string_view>

namespace {

// Success passes through here too, since both public functions end with this conversion.
HRESULT FromStatus(LSTATUS status) {
    return HResultFromWin32(static_cast<std::uint32_t>(status));
}

// The key that leads from the module's file name to the AppID: a library named Sample gives
// AppID\Sample.DLL.
std::wstring DllName(const ControlLibraryIdentity& library) {
    return std::wstring(L"AppID\\") + library.name + L".DLL";
}

std::wstring AppIdKey(const ControlLibraryIdentity& library) {
    return L"AppID\\" + StringFromCLSID(library.appId);
}

ServerClass ClassOf(const ControlLibraryIdentity& library, HRESULT (*getClassObject)(REFIID, void**)) {
    return {library.clsid,
            getClassObject,
            library.description,
            library.progId,
            library.versionIndependentProgId,
            L"Apartment",
            {}};
}

LSTATUS WriteValue(const std::wstring& path, std::wstring_view name, std::wstring_view value) {
    RegistryKey key;
    LSTATUS status = key.Create(HKEY_CLASSES_ROOT, path);
    if (status == ERROR_SUCCESS)
        status = key.SetString(name, value);
    return status;
}

// Two keys that belong together: the one named by the GUID holds the library's name as default
// value, the one named after the DLL holds the GUID in its AppID value. The second is written only
// if the first succeeded.
LSTATUS WriteAppId(const ControlLibraryIdentity& library) {
    const std::wstring appId = StringFromCLSID(library.appId);
    LSTATUS status = WriteValue(AppIdKey(library), L"", library.name);
    if (status == ERROR_SUCCESS)
        status = WriteValue(DllName(library), L"AppID", appId);
    return status;
}

struct ControlValue {
    const wchar_t* subKey; // below the class key; "" for the key itself
    const wchar_t* name;   // "" for the default value
    std::wstring value;
};

LSTATUS WriteControlKeys(const ControlLibraryIdentity& library, const std::wstring& modulePath) {
    const std::wstring classKey = L"CLSID\\" + StringFromCLSID(library.clsid);
    // A null name means the key's mere presence is the information, so no value is written. The
    // status bits are stored as decimal text: 0x20191 becomes "131473".
    const ControlValue values[] = {
        {L"", L"AppID", StringFromCLSID(library.appId)},
        {L"Programmable", nullptr, {}},
        {L"Control", nullptr, {}},
        {L"ToolboxBitmap32", L"", modulePath + L", 102"},
        {L"MiscStatus", L"", L"0"},
        {L"MiscStatus\\1", L"", std::to_wstring(kControlMiscStatus)},
        {L"TypeLib", L"", StringFromCLSID(library.typeLibrary)},
        {L"Version", L"", L"1.0"},
    };
    for (const ControlValue& entry : values) {
        // An empty subKey addresses the class key itself without a trailing backslash;
        // MiscStatus\1 ends up as CLSID\{...}\MiscStatus\1.
        const std::wstring path = *entry.subKey ? classKey + L"\\" + entry.subKey : classKey;
        RegistryKey key;
        LSTATUS status = key.Create(HKEY_CLASSES_ROOT, path);
        if (status == ERROR_SUCCESS && entry.name)
            status = key.SetString(entry.name, entry.value);
        if (status != ERROR_SUCCESS)
            return status;
    }
    return ERROR_SUCCESS;
}

// Deletes the key with everything below it. A key that is already absent counts as removed, so
// cleaning up after a partial registration does not stop here.
LSTATUS RemoveTree(const std::wstring& path) {
    const LSTATUS status = RegDeleteTree(HKEY_CLASSES_ROOT, path.c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

} // namespace

HRESULT RegisterControlLibrary(const ControlLibraryIdentity& library,
                               HRESULT (*getClassObject)(REFIID, void**), const std::wstring& modulePath) {
    if (const LSTATUS status = WriteAppId(library); status != ERROR_SUCCESS)
        return FromStatus(status);
    const ServerClass classes[] = {ClassOf(library, getClassObject)};
    if (const HRESULT hr = RegisterServerClasses(classes, modulePath); FAILED(hr))
        return hr;
    return FromStatus(WriteControlKeys(library, modulePath));
}

HRESULT UnregisterControlLibrary(const ControlLibraryIdentity& library,
                                 HRESULT (*getClassObject)(REFIID, void**)) {
    const ServerClass classes[] = {ClassOf(library, getClassObject)};
    // When the class cannot be removed, the AppID keys stay untouched and the call can be
    // repeated.
    if (const HRESULT hr = UnregisterServerClasses(classes); FAILED(hr))
        return hr;
    LSTATUS status = RemoveTree(AppIdKey(library));
    if (status == ERROR_SUCCESS)
        status = RemoveTree(DllName(library));
    return FromStatus(status);
}
