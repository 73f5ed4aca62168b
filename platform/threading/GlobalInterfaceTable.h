#pragma once
// The process-wide global interface table: an interface registered on one
// thread can be fetched on any other. Fetched in the apartment that registered
// it (or when it was registered outside a single-threaded apartment), the
// object itself comes back; fetched in another apartment, a proxy whose calls
// run on the registering thread, or E_NOINTERFACE when its interface has none.
// An agile object (IAgileObject, Proxy.h) comes back as itself on every thread.
#include "platform/com/Unknown.h"

struct IGlobalInterfaceTable : IUnknown {
    static constexpr IID kIid = MakeGuid("00000146-0000-0000-C000-000000000046");
    // Keeps a reference and answers a nonzero cookie.
    virtual HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) = 0;
    // Drops the entry and its reference (released on the registering thread).
    virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
    virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** object) = 0;

protected:
    ~IGlobalInterfaceTable() = default;
};

inline constexpr const IID& IID_IGlobalInterfaceTable = IGlobalInterfaceTable::kIid;
inline constexpr CLSID CLSID_StdGlobalInterfaceTable = MakeGuid("00000323-0000-0000-C000-000000000046");

// The one table of the process; its reference counting has no effect.
HRESULT CoGetGlobalInterfaceTable(IGlobalInterfaceTable** table);
IGlobalInterfaceTable& GetGlobalInterfaceTable();
