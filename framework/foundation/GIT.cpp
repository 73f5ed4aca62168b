/*
 * Passes interface pointers between threads as cookies of one table shared by the process:
 * registering yields a cookie, fetching turns it back into a pointer, revoking ends the
 * registration. Without a table, registering and fetching a nonzero cookie throw, while revoking
 * does nothing.
 */
#include "framework/foundation/GIT.h"

#include "framework/foundation/BaseException.h"
#include "framework/foundation/LocationTexts.h"
#include "platform/com/ComError.h"

CGIT::CGIT() {
    // A failure here goes unreported; Table tries again on each later use while m_table is null.
    Table();
}

CGIT& CGIT::GetInstance() {
    static CGIT instance;
    return instance;
}

CGIT& GetGIT() {
    return CGIT::GetInstance();
}

IGlobalInterfaceTable* CGIT::Table() {
    // Held over both test and creation, so that two first callers cannot each create a table.
    std::lock_guard guard(m_creationLock);
    if (!m_table)
        CoGetGlobalInterfaceTable(m_table.Put());
    return m_table.Get();
}

IGlobalInterfaceTable* CGIT::RequireTable() {
    IGlobalInterfaceTable* table = Table();
    if (!table)
        throw ComError(E_POINTER);
    return table;
}

DWORD CGIT::RegisterInterface(IUnknown* object, REFIID iid) {
    IGlobalInterfaceTable* table = RequireTable();
    DWORD cookie = 0;
    if (FAILED(table->RegisterInterfaceInGlobal(object, iid, &cookie)))
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCGIT_RegisterInterface),
                             ErrorCode::kGitRegistrationFailed, L"");
    return cookie;
}

ComPtr<IUnknown> CGIT::GetInterface(DWORD cookie, REFIID iid) {
    // Tested before RequireTable, so cookie 0 gives null even where a missing table would throw.
    if (cookie == 0)
        return nullptr;
    IGlobalInterfaceTable* table = RequireTable();
    ComPtr<IUnknown> object;
    if (FAILED(table->GetInterfaceFromGlobal(cookie, iid, object.PutVoid())))
        return nullptr; // a pointer delivered with the failure is released here
    return object;
}

void CGIT::RevokeInterface(DWORD cookie) {
    if (cookie == 0)
        return;
    if (IGlobalInterfaceTable* table = Table())
        table->RevokeInterfaceFromGlobal(cookie);
}
