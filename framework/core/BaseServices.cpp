/*
 * Answers the calls that a DTM's user interface controls make, by passing them to the managers and
 * hooks of the DTM object. Calls with an out argument refuse a null pointer first and, with the
 * exception of GetItem, preset it before the work starts. Failures take one of two ways: some are
 * logged and leave the preset answer with S_OK, others are held, logged and returned as an HRESULT
 * with error information. Registration and unregistration share the list of lock holders, so that
 * a control gives back just the lock its own registration took.
 */
#include "framework/core/BaseServices.h"

#include "framework/core/DTMBase.h"
#include "framework/core/DTMStateMachine.h"
#include "framework/core/UIManager.h"
#include "framework/dtmdata/DeviceType.h"
#include "framework/dtmdata/PersistenceManager.h"
#include "framework/dtmdata/UserInfo.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/XMLLoader.h"
#include "platform/com/Bstr.h"
#include "platform/com/BstrText.h"
#include "platform/fdt/IDtmActiveXControl.h"
#include "platform/system/CaseFolding.h"
#include "ui/text/FdtEnumerations.h"

#include <algorithm>
#include <utility>

namespace {

// Serves twice: as the empty root that BuildStatusDocument fills and as the answer of GetDTMInfo
// when that fails.
constexpr const wchar_t* kEmptyStatus = L"<DTMInfo/>";

// A new BSTR for the out argument; E_OUTOFMEMORY when it cannot be made.
HRESULT CopyOut(const std::wstring& text, BSTR* target) {
    Bstr copy(text);
    // A null BSTR stands for an empty string in COM, so a null copy is a failure just for a text
    // that has characters.
    if (!copy.Get() && !text.empty())
        return E_OUTOFMEMORY;
    *target = copy.Detach();
    return S_OK;
}

} // namespace

void CBaseServices::LogEntry(const wchar_t* method) {
    GetLogger().Log(LogLevel::LibraryTrace, m_dtm.GetLogContext(), ZELMAR_LOCATION(method), L"", L"");
}

// The held form: the failure is logged after the body and handed to the
// caller as error information with its own HRESULT.
#define ZELMAR_HELD_FAILURE(function, error)                                                                 \
    if (error.HasError()) {                                                                                  \
        GetLogger().Log(LogLevel::Error, m_dtm.GetLogContext(), error.GetLocation(), error.GetText(),        \
                        error.GetDetails());                                                                 \
        return error.SetComErrorInfo(GUID_NULL, GUID_NULL);                                                  \
    }

// A failure in the UI manager is logged and the control still gets S_OK.
HRESULT CBaseServices::CloseRequest(BSTR invokeId) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_CloseRequest";
    LogEntry(kMethod);
    try {
        m_dtm.GetUIManager().CloseActiveXRequest(BstrText(invokeId));
    }
    ZELMAR_CATCH_AND_LOG(kMethod, m_dtm.GetLogContext())
    return S_OK;
}

HRESULT CBaseServices::GetText(BSTR key, BSTR* text) {
    if (!text)
        return E_POINTER;
    *text = nullptr;
    return CopyOut(GetLanguageText(BstrText(key)), text);
}

// VARIANT_FALSE with S_OK covers both a refused lock and a logged failure. This lock is not
// entered in m_lockHolders, so unregistering a control does not give it back; the caller pairs it
// with UnlockDataSet.
HRESULT CBaseServices::LockDataSet(VARIANT_BOOL* locked) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_LockDataSet";
    LogEntry(kMethod);
    if (!locked)
        return E_POINTER;
    *locked = VARIANT_FALSE;
    try {
        if (m_dtm.GetPersistenceManager().LockDataSet())
            *locked = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_LOG(kMethod, m_dtm.GetLogContext())
    return S_OK;
}

HRESULT CBaseServices::UnlockDataSet(VARIANT_BOOL* unlocked) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_UnlockDataSet";
    LogEntry(kMethod);
    if (!unlocked)
        return E_POINTER;
    *unlocked = VARIANT_FALSE;
    try {
        if (m_dtm.GetPersistenceManager().UnlockDataSet())
            *unlocked = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_LOG(kMethod, m_dtm.GetLogContext())
    return S_OK;
}

HRESULT CBaseServices::GetVersionInfo(BSTR* version) {
    LogEntry(L"CDTMBase::_GetVersionInfo");
    if (!version)
        return E_POINTER;
    *version = nullptr;
    return CopyOut(m_dtm.GetVersionInfo(), version);
}

// The values are read before the document is made, and the first one that raises ends the whole
// build; GetDTMInfo then answers with the empty document instead of a half-filled one.
std::wstring CBaseServices::BuildStatusDocument() {
    const std::wstring tag = m_dtm.GetLogContext();
    const std::wstring state = CDTMStateMachine::GetStateName(m_dtm.GetState());
    const std::wstring dataSetState = DataSetStateToString(m_dtm.GetDataSetState());
    const std::wstring name = m_dtm.GetDeviceType().GetVerInfo_Name();
    const std::wstring userLevel = UserLevelToString(m_dtm.GetUserInfo().GetUserLevel());
    const XmlDocument document =
        GetXMLLoader().LoadFromString(kEmptyStatus, false, GetNullNamespaceManager());
    const XmlNode root = document.DocumentElement();
    // The DOM escapes the values: a tag or name may hold any character.
    root.SetAttribute(L"state", state);
    root.SetAttribute(L"dataSetState", dataSetState);
    root.SetAttribute(L"tag", tag);
    root.SetAttribute(L"name", name);
    root.SetAttribute(L"userLevel", userLevel);
    root.SetAttribute(L"isPrivateDialogEnabled", m_dtm.IsPrivateDialogEnabled() ? L"1" : L"0");
    root.SetAttribute(L"modifiedInDevice", m_dtm.IsModifiedInDevice() ? L"1" : L"0");
    return document.Xml();
}

HRESULT CBaseServices::GetDTMInfo(BSTR* document) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_GetDTMInfo";
    LogEntry(kMethod);
    if (!document)
        return E_POINTER;
    *document = nullptr;
    std::wstring answer = kEmptyStatus;
    CBaseException failure;
    try {
        answer = BuildStatusDocument();
    }
    ZELMAR_CATCH_AND_STORE(kMethod, failure)
    if (failure.HasError()) {
        // Copied before the macro below, which returns the failure: the caller gets a readable
        // document together with the failed HRESULT.
        CopyOut(kEmptyStatus, document);
        ZELMAR_HELD_FAILURE(kMethod, failure)
    }
    return CopyOut(answer, document);
}

HRESULT CBaseServices::GetItem(BSTR name, VARIANT* value) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_GetItem";
    if (!value)
        return E_POINTER;
    // The hook writes to a local value, so a failure leaves the caller's VARIANT untouched.
    Variant answer;
    CBaseException failure;
    try {
        m_dtm.Callback_GetItem(BstrText(name), answer);
    }
    ZELMAR_CATCH_AND_STORE(kMethod, failure)
    ZELMAR_HELD_FAILURE(kMethod, failure)
    VariantInit(value);
    // VariantCopy clears its target first, so the caller's possibly uninitialised VARIANT had to
    // be made empty by VariantInit.
    return VariantCopy(value, &answer);
}

// A hook that returns false leaves VARIANT_FALSE with S_OK; a hook that raises gives a failed
// HRESULT.
HRESULT CBaseServices::SetItem(BSTR name, const VARIANT& value, VARIANT_BOOL* accepted) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_SetItem";
    if (!accepted)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    CBaseException failure;
    try {
        const Variant copy(value);
        if (m_dtm.Callback_SetItem(BstrText(name), copy))
            *accepted = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_STORE(kMethod, failure)
    ZELMAR_HELD_FAILURE(kMethod, failure)
    return S_OK;
}

// Runs in two steps that fail in different ways: a failed registration returns its HRESULT, while
// a failed lock is logged and answered with S_OK and VARIANT_FALSE. In the second case the control
// stays registered and has to be unregistered all the same.
HRESULT CBaseServices::RegisterActiveXControl(BSTR controlName, BSTR invokeId, IUnknown* control,
                                              VARIANT_BOOL lock, VARIANT_BOOL* result) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_RegisterActiveXControl";
    LogEntry(kMethod);
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    const std::wstring id = BstrText(invokeId);
    // Not registered (a window holds the invoke id, or the interface was
    // refused): the control is told so, and takes no lock.
    CBaseException refused;
    try {
        ComPtr<IDtmActiveXControl> activeX;
        if (control)
            control->QueryInterface(IidOf<IDtmActiveXControl>(), activeX.PutVoid());
        m_dtm.GetUIManager().RegisterControl(BstrText(controlName), id, activeX.Get());
    }
    ZELMAR_CATCH_AND_STORE(kMethod, refused)
    ZELMAR_HELD_FAILURE(kMethod, refused)
    try {
        bool granted = true;
        // Compared with VARIANT_TRUE, which is -1: a caller that passes 1 gets no lock.
        if (lock == VARIANT_TRUE) {
            granted = m_dtm.GetPersistenceManager().LockDataSet();
            if (granted)
                m_lockHolders.push_back(id);
        }
        if (granted)
            *result = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_LOG(kMethod, m_dtm.GetLogContext())
    return S_OK;
}

// Erases one entry per call, so the list works as a count for an id that took several locks.
bool CBaseServices::ForgetLock(const std::wstring& invokeId) {
    const auto holder = std::ranges::find_if(
        m_lockHolders, [&](const std::wstring& held) { return EqualsIgnoringCase(held, invokeId); });
    if (holder == m_lockHolders.end())
        return false;
    m_lockHolders.erase(holder);
    return true;
}

HRESULT CBaseServices::UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlock, VARIANT_BOOL* result) {
    static constexpr const wchar_t* kMethod = L"CDTMBase::_UnregisterActiveXControl";
    LogEntry(kMethod);
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try {
        const std::wstring id = BstrText(invokeId);
        m_dtm.GetUIManager().UnregisterControl(id);
        // Only a lock this registration took is given back: another party's
        // lock, or an upload's, is not the control's to release.
        bool released = true;
        // The entry is taken out before the unlock, so one entry leads to at most one unlock. With
        // no entry, as after a refused lock, nothing is unlocked and the answer is VARIANT_TRUE.
        if (unlock == VARIANT_TRUE && ForgetLock(id))
            released = m_dtm.GetPersistenceManager().UnlockDataSet();
        if (released)
            *result = VARIANT_TRUE;
    }
    ZELMAR_CATCH_AND_LOG(kMethod, m_dtm.GetLogContext())
    return S_OK;
}
