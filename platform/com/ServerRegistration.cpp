/*
 * Turns a table of class rows into registry keys, removes those keys again, and finds class
 * objects in the same table. The registry helpers work with LSTATUS and stop at the first failure;
 * the public functions convert that status to an HRESULT on the way out. Registering and
 * unregistering each hold one write batch across the whole table and return the status of ending
 * it. The ProgID keys lie outside the class key, so they are written and removed separately.
 */
#include "platform/com/ServerRegistration.h"

#include "platform/system/RegistryKey.h"
#include "platform/system/RegistryWriteBatch.h"

#include <cstdio>

namespace {
HRESULT FromStatus(LSTATUS status) {
    return HResultFromWin32(static_cast<std::uint32_t>(status));
}

std::wstring ClassKeyPath(REFCLSID clsid) {
    return L"CLSID\\" + StringFromCLSID(clsid);
}

// Creates the key below HKEY_CLASSES_ROOT and sets its default value.
LSTATUS WriteKey(const std::wstring& path, std::wstring_view defaultValue, RegistryKey& key) {
    // On success the key stays open for the caller, which may add further values to it.
    if (const LSTATUS status = key.Create(HKEY_CLASSES_ROOT, path); status != ERROR_SUCCESS)
        return status;
    return key.SetString(L"", defaultValue);
}

// The ProgID points back to the class through its CLSID subkey, which RemoveProgId later reads to
// check ownership. A null currentVersion leaves out CurVer, as for the versioned ProgID itself.
LSTATUS WriteProgId(const ServerClass& entry, const wchar_t* progId, const wchar_t* currentVersion) {
    const std::wstring clsidText = StringFromCLSID(entry.clsid);
    RegistryKey key, sub;
    LSTATUS status = WriteKey(progId, entry.description, key);
    if (status == ERROR_SUCCESS)
        status = WriteKey(std::wstring(progId) + L"\\CLSID", clsidText, sub);
    if (status == ERROR_SUCCESS && currentVersion) {
        status = WriteKey(std::wstring(progId) + L"\\CurVer", currentVersion, sub);
    }
    return status;
}

LSTATUS WriteClass(const ServerClass& entry, const std::wstring& libraryPath) {
    // A missing key is the normal case on a first registration, so it does not count as a failure
    // of the delete.
    const std::wstring classPath = ClassKeyPath(entry.clsid);
    // The class key is rewritten as a whole so that nothing of an older
    // registration stays behind.
    if (const LSTATUS status = RegDeleteTree(HKEY_CLASSES_ROOT, classPath.c_str());
        status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return status;
    }
    RegistryKey key, sub;
    LSTATUS status = WriteKey(classPath, entry.description, key);
    if (status == ERROR_SUCCESS)
        status = WriteKey(classPath + L"\\InprocServer32", libraryPath, sub);
    // This must directly follow the InprocServer32 write: sub still refers to that key here, and
    // the next WriteKey turns it to another one.
    if (status == ERROR_SUCCESS && entry.threadingModel)
        status = sub.SetString(L"ThreadingModel", entry.threadingModel);
    if (status == ERROR_SUCCESS && entry.progId)
        status = WriteKey(classPath + L"\\ProgID", entry.progId, sub);
    if (status == ERROR_SUCCESS && entry.versionIndependentProgId) {
        status = WriteKey(classPath + L"\\VersionIndependentProgID", entry.versionIndependentProgId, sub);
    }
    if (status == ERROR_SUCCESS && entry.progId)
        status = WriteProgId(entry, entry.progId, nullptr);
    // The row's ProgID is passed as the current version. When it is null, the version-independent
    // key is still written, but without CurVer.
    if (status == ERROR_SUCCESS && entry.versionIndependentProgId) {
        status = WriteProgId(entry, entry.versionIndependentProgId, entry.progId);
    }
    return status;
}

// Removes a ProgID key unless another class has taken the ProgID over since.
LSTATUS RemoveProgId(const wchar_t* progId, REFCLSID clsid) {
    if (!progId)
        return ERROR_SUCCESS;
    RegistryKey key;
    // A ProgID that is already gone counts as removed, so unregistering can be repeated.
    if (const LSTATUS status = key.Open(HKEY_CLASSES_ROOT, std::wstring(progId) + L"\\CLSID");
        status != ERROR_SUCCESS) {
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    const auto registered = key.QueryString(L"");
    // This handle is on a subkey of the tree deleted below, so it is closed first.
    key.Close();
    // A CLSID value that cannot be read, or that names another class, leaves the ProgID in place
    // and still reports success.
    if (!registered || ParseGuid(*registered) != clsid)
        return ERROR_SUCCESS;
    const LSTATUS status = RegDeleteTree(HKEY_CLASSES_ROOT, progId);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}
} // namespace

HRESULT GetClassObjectFromTable(std::span<const ServerClass> classes, REFCLSID clsid, REFIID iid,
                                void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The first row with the CLSID answers, so a later duplicate is never reached. The result of
    // its getClassObject is returned as it is, including a refusal of the iid.
    for (const auto& entry : classes) {
        if (entry.clsid == clsid)
            return entry.getClassObject(iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT RegisterServerClasses(std::span<const ServerClass> classes, const std::wstring& libraryPath) {
    // The emptiness test must come first, because front() needs at least one character.
    if (libraryPath.empty() || libraryPath.front() != L'/')
        return E_INVALIDARG;
    RegistryWriteBatch batch;
    for (const auto& entry : classes) {
        // The class must be written before its categories: WriteClass deletes the whole class key,
        // and categories written earlier would go with it.
        if (const LSTATUS status = WriteClass(entry, libraryPath); status != ERROR_SUCCESS)
            return FromStatus(status);
        if (const HRESULT hr = RegisterClassImplCategories(entry.clsid, entry.implementedCategories);
            FAILED(hr)) {
            return hr;
        }
    }
    // Reached only when every row was written; an empty table also ends here.
    return FromStatus(batch.End());
}

HRESULT UnregisterServerClasses(std::span<const ServerClass> classes) {
    RegistryWriteBatch batch;
    for (const auto& entry : classes) {
        // Both ProgIDs are checked against the CLSID in the row, not against the class key. The
        // class key goes last and takes its subkeys, including the implemented categories, with
        // it.
        LSTATUS status = RemoveProgId(entry.versionIndependentProgId, entry.clsid);
        if (status == ERROR_SUCCESS)
            status = RemoveProgId(entry.progId, entry.clsid);
        if (status == ERROR_SUCCESS)
            status = RegDeleteTree(HKEY_CLASSES_ROOT, ClassKeyPath(entry.clsid).c_str());
        // A class key that does not exist is accepted, and the loop goes on to the next row.
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            return FromStatus(status);
    }
    return FromStatus(batch.End());
}

// Each category is an empty key; its presence alone is the statement. An empty span writes nothing
// and returns S_OK.
HRESULT RegisterClassImplCategories(REFCLSID clsid, std::span<const CATID> categories) {
    for (const auto& category : categories) {
        RegistryKey key;
        const LSTATUS status =
            key.Create(HKEY_CLASSES_ROOT,
                       ClassKeyPath(clsid) + L"\\Implemented Categories\\" + StringFromCLSID(category));
        if (status != ERROR_SUCCESS)
            return FromStatus(status);
    }
    return S_OK;
}
