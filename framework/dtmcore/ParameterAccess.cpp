/*
 * Answers parameter calls either at once through the device model's UI service or by a request on
 * the core's queue. The describing calls and a typed value reach the service through UIService(),
 * which throws when there is none; the handlers closing those methods turn the throw into E_FAIL.
 * A read is queued after asking whether a queued one already covers it, and the cancels take
 * queued entries off again and reset what the reads had claimed. The class keeps no state but the
 * reference to the core, so locks, queue and ledger belong to the objects it calls.
 */
#include "framework/dtmcore/ParameterAccess.h"

#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/ICommunicationOptimizer.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "DeviceModel/uiservices/IUIService.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "framework/dtmcore/EditSessions.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/ErrorCodes.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/com/BstrText.h"
#include "ui/text/Conversions.h"

#include <memory>

namespace {

// SetEngineeringValue chooses its path by these two: 1 goes through the core's EnterOfflineValue,
// 2 is edited under the parameters' lock with the ledger told, and any other number goes to the UI
// service without either.
constexpr LONG kStoredParameterSet = 1;
constexpr LONG kOnlineParameterSet = 2;
// Binds the prefix `func` for the XPath in GetParameterSetId. The query matches by this namespace,
// so a call document may use another prefix for it.
constexpr const wchar_t* kFunctionNamespace = L"xmlns:func='x-schema:DTMFunctionsSchema.xml'";

// Function id → the parameter set of its user interface.
struct FunctionParameterSet {
    std::int32_t functionId;
    LONG parameterSet;
};
// A call of function 3 addresses set 2, one of function 2 set 1. Each id stands here once, so the
// order of the rows does not matter.
constexpr FunctionParameterSet kFunctionParameterSets[] = {{3, 2}, {2, 1}};

} // namespace

// Looks the service up on each call instead of keeping it, and throws rather than returning null,
// so callers need no test of their own but must call it inside a try block.
IUIService& CParameterAccess::UIService() {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    IUIService* service = model ? model->GetUIService() : nullptr;
    if (!service)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, L"UI service");
    return *service;
}

// A null `target` is refused before the service is asked. `describe` runs inside the try block, so
// a throw from it leaves *target as it was; on success the caller owns the BSTR and has to free
// it.
template <class Body> HRESULT CParameterAccess::Describe(const wchar_t* method, BSTR* target, Body describe) {
    if (!target)
        return E_POINTER;
    try {
        Bstr text(describe());
        *target = text.Detach();
        return S_OK;
    }
    ZELMAR_CATCH_AND_LOG(method, m_core.Callback_GetLogContext())
    return E_FAIL;
}

HRESULT CParameterAccess::GetLayoutDescription(BSTR controlProgId, LONG parameterSet, BSTR* layout) {
    return Describe(L"CDTMCoreImpl::_GetLayoutDescription", layout, [&] {
        return UIService().GetLayoutDescription(&m_core.GetUserInfo(), BstrText(controlProgId), parameterSet);
    });
}

HRESULT CParameterAccess::GetMenuLayoutDescription(BSTR controlProgId, LONG parameterSet, LONG menuId,
                                                   BSTR* layout) {
    return Describe(L"CDTMCoreImpl::_GetMenuLayoutDescription", layout, [&] {
        return UIService().GetMenuLayoutDescription(&m_core.GetUserInfo(), BstrText(controlProgId),
                                                    parameterSet, menuId);
    });
}

HRESULT CParameterAccess::GetMenuViewData(BSTR controlProgId, LONG parameterSet, LONG menuId,
                                          BSTR* viewData) {
    return Describe(L"CDTMCoreImpl::_GetMenuViewData", viewData, [&] {
        return UIService().GetViewData(&m_core.GetUserInfo(), BstrText(controlProgId), parameterSet, menuId);
    });
}

HRESULT CParameterAccess::GetViewData(LONG parameterSet, BSTR controlList, BSTR* viewData) {
    return Describe(L"CDTMCoreImpl::_GetViewData", viewData,
                    [&] { return UIService().GetViewData(parameterSet, BstrText(controlList)); });
}

HRESULT CParameterAccess::GetParameterDescription(LONG parameterSet, LONG parameterId, LONG* descriptorKind,
                                                  BSTR* description) {
    return Describe(L"CDTMCoreImpl::_GetParameterDescription", description, [&] {
        std::int32_t kind = 0;
        std::wstring text =
            UIService().GetParameterDescription(parameterSet, parameterId, descriptorKind ? &kind : nullptr);
        // Set only after the service has returned, so a throw from the service leaves the caller's
        // kind unchanged. A caller that passes null is not told the kind, and the service is then
        // not asked for it.
        if (descriptorKind)
            *descriptorKind = kind;
        return text;
    });
}

// Without a model or a communication service the answer is false, so SetEngineeringValue refuses a
// value for the online set instead of accepting one that nothing could send.
bool CParameterAccess::IsWrittenToDevice(LONG parameterId) {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    ICommunication* communication = model ? model->GetCommunicationService() : nullptr;
    return communication && communication->IsWrittenToDevice(parameterId);
}

// S_OK says only that the call ran; whether the value was taken is told by the text in `answer`,
// which is empty for an accepted one. `answer` may be null: the edit is made all the same.
HRESULT CParameterAccess::SetEngineeringValue(LONG parameterSet, LONG parameterId, BSTR value, BSTR* answer) {
    static constexpr const wchar_t* kMethod = L"CDTMCoreImpl::_SetEngineeringValue";
    try {
        // Comes first also because it throws without a device model, so the GetDeviceModel()
        // dereferenced further down is not null.
        IUIService& service = UIService();
        // A value of the online set is typed to be written: one that no
        // write sends is refused here, before it would be told as written.
        if (CEditSessions::IsOnlineParameterSet(parameterSet) && !IsWrittenToDevice(parameterId)) {
            if (answer)
                *answer = Bstr(GetLanguageText(L"UISERVICE_PARAMETER_NOT_WRITTEN")).Detach();
            return S_OK;
        }
        // A value of the stored data set is an entry of the edit copy's owner.
        if (parameterSet == kStoredParameterSet) {
            // The service call is handed to the core as a lambda, and the text that comes back is
            // the answer. This path returns before the ledger is reached, so a stored-set edit
            // leaves no entry there.
            Bstr text(m_core.EnterOfflineValue(parameterId, [&] {
                return service.SetEngineeringValue(parameterSet, parameterId, BstrText(value));
            }));
            if (answer)
                *answer = text.Detach();
            return S_OK;
        }
        IParameters* parameters =
            parameterSet == kOnlineParameterSet ? m_core.GetDeviceModel()->GetParameters() : nullptr;
        // What the online set held before an accepted edit is what the device
        // holds until the write that follows ends; read and replaced in one
        // hold, so that no write's end falls between.
        CAutoLock values(parameters ? parameters->GetCriticalSection() : nullptr);
        // Null for every set but the online one; the edit then runs without the lock and without
        // an entry in the ledger.
        COnlineValueLedger* ledger = parameters ? &parameters->GetOnlineValueLedger() : nullptr;
        // Has to be read before the service call, which replaces the bytes. If the set holds 5 and
        // the user types 7, `before` is 5, and 5 is what the ledger is given once 7 is accepted.
        COnlineValueLedger::Bytes before =
            ledger ? ledger->BytesInSet(parameterId) : COnlineValueLedger::Bytes();
        Bstr text(service.SetEngineeringValue(parameterSet, parameterId, BstrText(value)));
        // An empty text means the service accepted the value. A refused one changes nothing the
        // device would have to be compared with, so the ledger is not told.
        if (ledger && text.Str().empty())
            ledger->Edited(parameterId, std::move(before));
        values.Unlock();
        if (answer)
            *answer = text.Detach();
        return S_OK;
    }
    ZELMAR_CATCH_AND_LOG(kMethod, m_core.Callback_GetLogContext())
    return E_FAIL;
}

// The caller gets S_OK on each path: when device work is stopping, when a queued read covers this
// one, when the queue refuses it and when an exception was logged.
HRESULT CParameterAccess::RequestParameterRead(LONG parameterSet, BSTR viewId, LONG parameterId) {
    try {
        if (m_core.IsStoppingDeviceWork())
            return S_OK;
        // Built before ReadAsked is called, so that a failure to build it cannot leave the command
        // claimed with no read on its way. If the read turns out to be covered, the request is
        // simply dropped.
        auto request =
            std::make_unique<CommandRequest>(CommandRequest::kEditSession, parameterSet, CEditSessions::kRead,
                                             std::to_wstring(parameterId), BstrText(viewId), L"");
        IDTMDeviceModel* model = m_core.GetDeviceModel();
        ICommunicationOptimizer* claims = model ? model->GetReadOptimizer() : nullptr;
        if (m_core.ReadAsked(parameterId, claims) == CAskedReads::Goes::CoveredByQueued)
            return S_OK;
        // Only a read the queue took covers the command; a refused one
        // must not keep later reads of it out.
        if (!m_core.Push(std::move(request)) && claims)
            claims->ReleaseReadCommand(parameterId);
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::_RequestParameterRead", m_core.Callback_GetLogContext())
    return S_OK;
}

// Shared by the cancels of reads and writes; `editAction` tells them apart. Without a running
// worker the queue is not touched and the cancel counts as done.
HRESULT CParameterAccess::CancelQueued(std::int32_t editAction, BSTR viewId, VARIANT_BOOL allViews,
                                       VARIANT_BOOL* done) {
    if (done)
        *done = VARIANT_FALSE;
    bool allRemoved = true;
    if (m_core.IsWorkerRunning()) {
        const std::wstring view = BstrText(viewId);
        CManageEditSessionPredicate queued(editAction, view, allViews == VARIANT_TRUE);
        // Each write taken off ends as one not sent, cancelled, and the
        // online set gets back what the device holds.
        m_core.EndQueued(queued, CEditSessions::NotSent::Cancelled);
        // The reads just removed may still hold their claims. Left in place, these would make a
        // later read count as covered by one that is no longer queued. It runs after a cancel of
        // writes too.
        m_core.ResetReadOptimizer();
        // A write that names no view (edit action 5) may be the view's: one
        // left queued keeps the cancel from being done. So does a write of
        // the view on its way, which no cancel stops.
        CManageEditSessionPredicate unnamed(CEditSessions::kWrite, L"", false);
        // For an empty view name `queued` was built with the same arguments as `unnamed`, so those
        // writes are already taken off. Cancelling the writes of view "A" while a write without a
        // view waits removes A's own but answers VARIANT_FALSE.
        if (editAction == CEditSessions::kWrite && allViews != VARIANT_TRUE && !view.empty() &&
            (m_core.CountQueued(unnamed) > 0 || m_core.IsInHand(unnamed)))
            allRemoved = false;
        // Asked for writes only: a read already in hand does not keep a cancel of reads from being
        // done.
        if (editAction == CEditSessions::kWrite && m_core.IsInHand(queued))
            allRemoved = false;
    }
    if (done)
        *done = allRemoved ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CParameterAccess::CancelParameterReads(BSTR viewId, VARIANT_BOOL allViews, VARIANT_BOOL* done) {
    return CancelQueued(CEditSessions::kRead, viewId, allViews, done);
}

HRESULT CParameterAccess::CancelParameterWrites(BSTR viewId, VARIANT_BOOL allViews, VARIANT_BOOL* done) {
    return CancelQueued(CEditSessions::kWrite, viewId, allViews, done);
}

// Reads the function id from the call's XML and looks it up in kFunctionParameterSets: id 3 sets
// *parameterSet to 2. An id without a row leaves *parameterSet as the caller passed it, and the
// result is still S_OK.
HRESULT CParameterAccess::GetParameterSetId(BSTR functionCall, LONG* parameterSet) {
    if (!parameterSet)
        return E_POINTER;
    try {
        XmlDocument call =
            GetXMLLoader().LoadFromString(BstrText(functionCall), false, GetNullNamespaceManager());
        // Must come before the query below, which uses the prefix bound here.
        call.SetSelectionNamespaces(kFunctionNamespace);
        const std::int32_t functionId = CConversions::to_long(
            CXMLUtilities::GetNodeValue(call.Node(), L"//@func:functionId", true).c_str());
        for (const FunctionParameterSet& known : kFunctionParameterSets)
            if (known.functionId == functionId)
                *parameterSet = known.parameterSet;
        return S_OK;
    }
    ZELMAR_CATCH_AND_LOG(L"CDTMCoreImpl::_GetParameterSetId", m_core.Callback_GetLogContext())
    return E_FAIL;
}
