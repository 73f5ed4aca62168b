#pragma once
// CBaseServices: what the DTM's user interfaces call through
// IDTMBaseServices: registration with the UI manager (with a counted data-set
// lock per control that asks for one), close requests, data-set locks,
// language texts, the version, the status document and the named items. The
// items are the device hooks' (IDTMBaseCallback).
// A registration whose lock was refused holds none, so its unregistration
// releases none: the registrations that hold a lock are kept here by invoke
// id (compared ignoring case, as the UI manager compares them).
// Thread: the frame's apartment thread (the controls live there); no lock.
// Owner: the framework base object, by value.
#include "platform/com/Variant.h"

#include <string>
#include <vector>

class CDTMBase;
struct IUnknown;

class CBaseServices {
public:
    explicit CBaseServices(CDTMBase& dtm) : m_dtm(dtm) {}

    HRESULT CloseRequest(BSTR invokeId);
    HRESULT GetText(BSTR key, BSTR* text);
    HRESULT LockDataSet(VARIANT_BOOL* locked);
    HRESULT UnlockDataSet(VARIANT_BOOL* unlocked);
    HRESULT GetVersionInfo(BSTR* version);
    HRESULT GetDTMInfo(BSTR* document);
    HRESULT GetItem(BSTR name, VARIANT* value);
    HRESULT SetItem(BSTR name, const VARIANT& value, VARIANT_BOOL* accepted);
    HRESULT RegisterActiveXControl(BSTR controlName, BSTR invokeId, IUnknown* control, VARIANT_BOOL lock,
                                   VARIANT_BOOL* result);
    HRESULT UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlock, VARIANT_BOOL* result);

private:
    void LogEntry(const wchar_t* method);
    // The status document's text; raises what its sources raise.
    std::wstring BuildStatusDocument();
    // Takes the registration's lock out of the list; false when it held none.
    bool ForgetLock(const std::wstring& invokeId);

    CDTMBase& m_dtm;
    std::vector<std::wstring> m_lockHolders; // invoke ids whose registration took a lock
};
