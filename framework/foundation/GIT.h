#pragma once
#include "platform/com/ComPtr.h"
#include "platform/threading/GlobalInterfaceTable.h"

#include <mutex>

// CGIT: the process-wide wrapper of the runtime's global interface table,
// through which interface pointers cross threads.
// Thread: any; the table is free-threaded and its lazy creation is guarded by
// m_creationLock. Owner: the process (one instance, GetGIT).
class CGIT {
public:
    CGIT();
    CGIT(const CGIT&) = delete;
    CGIT& operator=(const CGIT&) = delete;
    virtual ~CGIT() = default;

    static CGIT& GetInstance();

    // The cookie of the registered interface; CBaseException 548 when the
    // table refuses it, ComError E_POINTER without a table.
    DWORD RegisterInterface(IUnknown* object, REFIID iid);
    // A new reference the caller owns; null for cookie 0 or a failed fetch.
    ComPtr<IUnknown> GetInterface(DWORD cookie, REFIID iid);
    template <class T> ComPtr<T> GetInterface(DWORD cookie) {
        return ComPtr<T>::Adopt(static_cast<T*>(GetInterface(cookie, IidOf<T>()).Detach()));
    }
    // Nothing for cookie 0 or without a table; the table's answer is ignored.
    void RevokeInterface(DWORD cookie);

private:
    // The table, created on first need; null when it cannot be created.
    IGlobalInterfaceTable* Table();
    IGlobalInterfaceTable* RequireTable();

    std::mutex m_creationLock;
    ComPtr<IGlobalInterfaceTable> m_table; // written once under m_creationLock
};

CGIT& GetGIT();
