#include "framework/dtmcore/EditSessions.h"

#include "DeviceModel/commands/CommunicationRequest.h"
#include "DeviceModel/commands/ICommunication.h"
#include "DeviceModel/commands/ICommunicationOptimizer.h"
#include "DeviceModel/commands/IIdentificationService.h"
#include "DeviceModel/commands/Transaction.h"
#include "DeviceModel/commands/TransactionItem.h"
#include "DeviceModel/methods/BuiltInUIBase.h"
#include "DeviceModel/parameters/IParameterBufferAdministration.h"
#include "DeviceModel/parameters/IParameters.h"
#include "DeviceModel/parameters/IVirtualMemory.h"
#include "DeviceModel/parameters/OnlineValueLedger.h"
#include "DeviceModel/parameters/PrimitiveParameter.h"
#include "DeviceModel/services/IAuditService.h"
#include "DeviceModel/services/IOnlineConsistencyService.h"
#include "DeviceModel/uidescription/LayoutDescriptionWriter.h"
#include "DeviceModel/uiservices/IDocumentationService.h"
#include "DeviceModel/uiservices/IUIService.h"
#include "framework/core/DTMStateMachine.h"
#include "framework/core/UIManager.h"
#include "framework/dtmcore/CommandRequest.h"
#include "framework/dtmcore/DTMCoreImpl.h"
#include "framework/dtmcore/ValueTexts.h"
#include "framework/dtmdata/PersistenceManager.h"
#include "framework/foundation/AuditTrailEvent.h"
#include "framework/foundation/AutoLock.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/ErrorCodes.h"
#include "framework/foundation/ExceptionHandlers.h"
#include "framework/foundation/FailureCause.h"
#include "framework/foundation/LanguageSupport.h"
#include "framework/foundation/LocationTexts.h"
#include "framework/foundation/Logger.h"
#include "framework/foundation/NamespaceManager.h"
#include "framework/foundation/SourceLocation.h"
#include "framework/foundation/XMLLoader.h"
#include "framework/foundation/XMLUtilities.h"
#include "platform/com/BstrText.h"
#include "platform/satellite/UserInterfaceCodes.h"
#include "platform/xml/XmlEscape.h"
#include "ui/text/Conversions.h"
#include "ui/text/StringUtilities.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Ends the write in hand when the request that began it has run, as failed
// unless its outcome ended it already.
class WriteEnds {
public:
    explicit WriteEnds(std::optional<COnlineValueLedger::WriteInHand>& write) : m_write(write) {}
    ~WriteEnds() { m_write.reset(); }
    WriteEnds(const WriteEnds&) = delete;
    WriteEnds& operator=(const WriteEnds&) = delete;

private:
    std::optional<COnlineValueLedger::WriteInHand>& m_write;
};

constexpr std::int32_t kOfflineParameterSet = 1;
constexpr std::int32_t kOnlineParameterSet = 2;
constexpr std::int32_t kValidModified = 1;

template <class Service> Service& Require(Service* service, const wchar_t* name) {
    if (!service)
        throw CBaseException(ZELMAR_LOCATION(LocationText::kCEditSessions), ErrorCode::kClassNotInitialized,
                             name);
    return *service;
}

std::int32_t SignedNumber(const std::wstring& text) {
    return CConversions::to_long(text.c_str());
}
std::uint32_t UnsignedNumber(const std::wstring& text) {
    return CConversions::to_ulong(text.c_str());
}

// The notice naming the windows whose entries went, as the offline windows
// read it; `attributes` are the notice's own.
std::wstring EditsDiscardedNotice(const std::wstring& attributes, const std::vector<std::wstring>& windows) {
    std::wstring notice = L"<EditsDiscarded" + attributes + L">";
    for (const std::wstring& view : windows)
        notice += L"<EntriesOf view=\"" + EscapeXmlAttribute(view) + L"\"/>";
    return notice + L"</EditsDiscarded>";
}

} // namespace

// ---------------------------------------------------------------------------
// Entry, on the frame's thread

HRESULT CEditSessions::ManageEditSession(LONG parameterSet, LONG editAction, BSTR data,
                                         VARIANT_BOOL* accepted) {
    if (!accepted)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    if (editAction != kWrite || !IsOnlineParameterSet(parameterSet))
        return Enter(parameterSet, editAction, data, accepted);
    return EnterWrite(parameterSet, data, L"", accepted);
}

HRESULT CEditSessions::RequestWrite(LONG parameterSet, BSTR viewId, LONG parameterId,
                                    VARIANT_BOOL* accepted) {
    *accepted = VARIANT_FALSE;
    if (!IsOnlineParameterSet(parameterSet))
        return S_OK;
    const Bstr data(std::to_wstring(static_cast<std::uint32_t>(parameterId)));
    return EnterWrite(parameterSet, data.Get(), BstrText(viewId), accepted);
}

HRESULT CEditSessions::EnterWrite(LONG parameterSet, BSTR data, const std::wstring& viewId,
                                  VARIANT_BOOL* accepted) {
    // Announced before the queue may hand it to the worker; the write sends
    // the edit the online set holds now, with its bytes. A pending edit whose
    // write the queue did not take keeps nothing.
    const auto parameterId = [&] { return static_cast<std::int32_t>(UnsignedNumber(BstrText(data))); };
    // A write that would send nothing is no write: it is refused, never told done.
    if (IsNeverWrittenToDevice(data))
        return S_OK;
    TypedEdit typed;
    UpdateHeldValues(L"CEditSessions::ManageEditSession",
                     [&](COnlineValueLedger& ledger) { typed = ledger.WriteQueued(parameterId()); });
    const HRESULT result = Enter(parameterSet, kWrite, data, accepted, viewId, typed);
    if (*accepted != VARIANT_TRUE)
        UpdateHeldValues(L"CEditSessions::ManageEditSession",
                         [&](COnlineValueLedger& ledger) { ledger.NotSent(parameterId(), typed); });
    return result;
}

HRESULT CEditSessions::Enter(LONG parameterSet, LONG editAction, BSTR data, VARIANT_BOOL* accepted,
                             const std::wstring& viewId, const TypedEdit& typed) {
    static constexpr const wchar_t* kMethod = L"CDTMCoreImpl::_ManageEditSession";
    try {
        const bool stopping = m_core.IsStoppingDeviceWork();
        if (!stopping)
            m_core.StartWorkerUnlessRunning();
        if (m_core.IsShuttingDown()) {
            GetLogger().Log(LogLevel::LibraryTrace, m_core.Callback_GetLogContext(),
                            ZELMAR_LOCATION(LocationText::kCDTMCoreImpl__ManageEditSession_shutting_down),
                            L"", L"");
            return S_OK;
        }
        const std::wstring text = BstrText(data);
        if (editAction == kCancel && text == kCancelConsistencyUpload) {
            IDTMDeviceModel* model = m_core.GetDeviceModel();
            // The upload stops and the data set counts as not consistent, so the
            // next online action uploads again. The device's confirmation
            // stays: a write or method running now keeps its connection.
            if (IOnlineConsistencyService* consistency =
                    model ? model->GetOnlineConsistencyService() : nullptr)
                consistency->Cancel();
            return S_OK;
        }
        // A discard of the stored data set's edits is never refused: a control
        // closed without applying them leaves nothing for a later apply.
        // An entry into the stored data set names the window that typed it;
        // nothing waits for the worker.
        if (!IsOnlineParameterSet(parameterSet) && editAction == kWrite) {
            *accepted = RecordOfflineEntry(text) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
        const bool discard = !IsOnlineParameterSet(parameterSet) && editAction == kDiscardEdits;
        if (!discard && m_core.GetQueuedRequestCount() >= m_core.GetMaxQueuedRequests())
            return S_OK;
        if (stopping && IsOnlineParameterSet(parameterSet) && editAction != kDropReads &&
            editAction != kDropWrites)
            return S_OK;
        *accepted = VARIANT_TRUE;
        if (!Accept(parameterSet, editAction, text, viewId, typed))
            *accepted = VARIANT_FALSE;
        return S_OK;
    }
    ZELMAR_CATCH_AND_LOG(kMethod, m_core.Callback_GetLogContext())
    // Nothing failed after the queue took a request.
    *accepted = VARIANT_FALSE;
    return E_FAIL;
}

bool CEditSessions::Queue(std::unique_ptr<CommandRequest>& request) {
    return m_core.Push(std::move(request));
}

bool CEditSessions::Accept(std::int32_t parameterSet, std::int32_t editAction, const std::wstring& data,
                           const std::wstring& viewId, const TypedEdit& typed) {
    auto request = std::make_unique<CommandRequest>(CommandRequest::kEditSession, parameterSet, editAction,
                                                    data, viewId, L"");
    request->typed = typed;
    const bool online = IsOnlineParameterSet(parameterSet);
    if (online && (editAction == kDropReads || editAction == kDropWrites)) {
        CManageEditSessionPredicate queued(editAction == kDropReads ? kRead : kWrite);
        // A dropped write ends as one not sent, so that it has an outcome.
        m_core.EndQueued(queued, FailureCause::Cancelled);
        if (editAction == kDropReads)
            m_core.ResetReadOptimizer();
        return true;
    }
    if (!online && editAction == kApplyEdits)
        return QueueApply(request);
    if (!online && editAction == kDiscardEdits)
        return QueueDiscard(request);
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    ICommunicationOptimizer* optimizer = model ? model->GetReadOptimizer() : nullptr;
    switch (editAction) {
    case kWrite:
        if (optimizer)
            optimizer->ReleaseReadCommand(SignedNumber(data));
        return Queue(request);
    case kRead: {
        const std::int32_t parameterId = SignedNumber(data);
        // A read the device is not asked for must not stand for the other
        // values of its command: they would never be read.
        ICommunicationOptimizer* claims =
            optimizer && !IsNeverReadFromDevice(parameterSet, parameterId) ? optimizer : nullptr;
        if (m_core.ReadAsked(parameterId, claims) == CAskedReads::Goes::CoveredByQueued)
            return true;
        if (!claims)
            break;
        // Only a read the queue took covers the command.
        if (!Queue(request)) {
            claims->ReleaseReadCommand(parameterId);
            return false;
        }
        return true;
    }
    case kHartCommand:
        // A command the device's table lacks would send nothing: it is refused, never taken silently.
        if (online && IsNeverSentToDevice(data))
            return false;
        break;
    case kStartSession:
        m_core.ResetReadOptimizer();
        break;
    case kPreEditAction:
        if (!ViewHasPreEditAction(parameterSet, data))
            return false;
        ShowPage(*request);
        break;
    case kPostEditAction:
        if (!ParameterHasPostEditAction(parameterSet, data))
            return false;
        ShowPage(*request);
        break;
    default:
        break;
    }
    if (!Queue(request)) {
        ClosePage(*request);
        return false;
    }
    return true;
}

IVirtualMemory& CEditSessions::OfflineStore(IParameters& parameters) {
    return Require(parameters.GetMemory(kOfflineParameterSet), L"store");
}

bool CEditSessions::QueueApply(std::unique_ptr<CommandRequest>& request) {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    IParameters& parameters = Require(model ? model->GetParameters() : nullptr, L"parameters");
    if (request->parameterSetId == kOfflineParameterSet)
        request->offlineValues = m_offlineEdits.Take(parameters, OfflineStore(parameters));
    const COfflineEditCopy::Taken taken = request->offlineValues;
    if (Queue(request))
        return true;
    m_offlineEdits.Return(&parameters, &OfflineStore(parameters), taken);
    return false;
}

bool CEditSessions::QueueDiscard(std::unique_ptr<CommandRequest>& request) {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    IParameters& parameters = Require(model ? model->GetParameters() : nullptr, L"parameters");
    if (request->parameterSetId == kOfflineParameterSet) {
        COfflineEditCopy::Dropped dropped = m_offlineEdits.Discard(parameters, OfflineStore(parameters));
        request->droppedEdits = dropped.any;
        request->droppedEntriesOf = std::move(dropped.entriesOf);
    }
    // The edits are gone already; a queue that takes nothing more leaves the
    // rest of the discard to this thread.
    if (!Queue(request))
        ExecuteOffline(*request);
    return true;
}

bool CEditSessions::ViewHasPreEditAction(std::int32_t parameterSet, const std::wstring& controlList) {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    return Require(model ? model->GetUIService() : nullptr, L"UI service")
        .HasPreEditAction(parameterSet, controlList);
}

bool CEditSessions::IsNeverReadFromDevice(std::int32_t parameterSet, std::int32_t parameterId) {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    IParameters& parameters = Require(model ? model->GetParameters() : nullptr, L"parameters");
    IVirtualMemory& store = Require(parameters.GetMemory(static_cast<std::uint32_t>(parameterSet)), L"store");
    const CPrimitiveParameter* parameter = nullptr;
    try {
        parameter = dynamic_cast<CPrimitiveParameter*>(store.GetParameter(parameterId));
    } catch (...) {
        return false; // no such parameter: the worker reports it
    }
    if (!parameter)
        return false;
    const std::int32_t handling = parameter->GetHandling();
    return !parameter->IsVisible() ||
           (handling != CPrimitiveParameter::kReadOnly && handling != CPrimitiveParameter::kReadWrite);
}

bool CEditSessions::IsNeverWrittenToDevice(BSTR data) {
    try {
        IDTMDeviceModel* model = m_core.GetDeviceModel();
        ICommunication* communication = model ? model->GetCommunicationService() : nullptr;
        return communication && !communication->IsWrittenToDevice(SignedNumber(BstrText(data)));
    } catch (...) {
        return false; // no such parameter: the worker reports it
    }
}

bool CEditSessions::IsNeverSentToDevice(const std::wstring& commandText) {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    ICommunication* communication = model ? model->GetCommunicationService() : nullptr;
    return !communication || !communication->IsDeviceCommand(commandText);
}

bool CEditSessions::ParameterHasPostEditAction(std::int32_t parameterSet, const std::wstring& parameterId) {
    const std::int32_t id = SignedNumber(parameterId);
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    IParameters& parameters = Require(model ? model->GetParameters() : nullptr, L"parameters");
    IVirtualMemory& store = Require(parameters.GetMemory(static_cast<std::uint32_t>(parameterSet)), L"store");
    const auto* parameter = dynamic_cast<CPrimitiveParameter*>(store.GetParameter(id));
    return parameter && parameter->GetPostEditAction() != 0;
}

void CEditSessions::ShowPage(CommandRequest& request) {
    XmlDocument page;
    page.LoadXml(CBuiltInUIBase::kPageTemplate);
    CLayoutDescriptionWriter writer(page);
    writer.AddGenericView(1, 0, false, 0);
    writer.AddCaptionControl(1, CStringUtilities::Trim(GetLanguageText(L"DTMCOREIMPL_EDITACTION_RUN")));
    request.editPageShown = true;
    m_core.GetUIManager().NotifyAll(ToCode(UINotificationCode::EditActionPage), page.Xml());
}

void CEditSessions::ClosePage(CommandRequest& request) {
    if (!request.editPageShown)
        return;
    request.editPageShown = false;
    m_core.GetUIManager().NotifyAll(ToCode(UINotificationCode::EditActionDone), L"");
}

void CEditSessions::EndFlushed(CommandRequest& request, NotSent why) {
    const bool online = IsOnlineParameterSet(request.parameterSetId);
    switch (request.editAction) {
    case kPreEditAction:
    case kPostEditAction:
        // The page shown since it was queued closes.
        ClosePage(request);
        break;
    case kWrite:
    case kHartCommand:
        // An entry into the stored data set is never queued, and it runs no raw command.
        if (online)
            EndNotSent(request, Failure{why, {}});
        break;
    case kPrint:
        m_core.EndPrintNotStarted(why);
        break;
    case kApplyEdits:
        // Its entries are pending again, and its window hears it stored nothing.
        EndUnstoredApply(request);
        break;
    case kRead:
        // Nobody waits for a read's end but the values it shows; each road
        // that drops reads lets their commands go (ResetReadOptimizer).
    case kDiscardEdits:
    case kUserDocumentation:
    case kAuditEvent:
        // Kept by every flush but the one at the DTM's end without the
        // release hooks, when no window is left to hear (MustFinishBeforeRelease).
    case kStartSession:
    case kCancel:
    case kDropReads:
    case kDropWrites:
        // Nothing of theirs is awaited: a session starts again with the next
        // communication, and the cancels act when they are asked for.
        break;
    default:
        // An action no user interface knows does nothing when it runs.
        break;
    }
}

void CEditSessions::EndNotSent(const CommandRequest& request, const Failure& why) {
    if (request.editAction == kWrite) {
        NotifyWriteNotSent(request, why);
    } else if (request.editAction == kHartCommand) {
        // The frame hears of a raw command's end, as when it fails.
        TellCommandNotSent(request, why);
    } else if (request.editAction == kRead) {
        ReleaseReadNotSent(request);
        // In the frame's message a read that fails with the device tells.
        IDTMDeviceModel* model = m_core.GetDeviceModel();
        ICommunication* communication = model ? model->GetCommunicationService() : nullptr;
        const std::wstring text =
            communication ? communication->ReadFailureText(SignedNumber(request.data), why) : std::wstring();
        if (!text.empty())
            m_core.SignalError(text);
    }
}

void CEditSessions::EndNotSentAfterCheck(const CommandRequest& request, const Failure& why) {
    // The check told its failure once for its episode (CIdentityCheck): a
    // read behind it, which asks nothing the check did not, says no more.
    if (request.editAction == kRead)
        ReleaseReadNotSent(request);
    else
        EndNotSent(request, why);
}

void CEditSessions::TellCommandNotSent(const CommandRequest& request, const Failure& why) {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    m_core.SignalError(Require(model ? model->GetCommunicationService() : nullptr, L"communication service")
                           .CommandFailureText(request.data, why));
}

bool CEditSessions::UnappliedOffline::Any() {
    IDTMDeviceModel* model = m_sessions.m_core.GetDeviceModel();
    IParameters& parameters = Require(model ? model->GetParameters() : nullptr, L"parameters");
    return m_sessions.m_offlineEdits.HasUnapplied(parameters, m_sessions.OfflineStore(parameters));
}

bool CEditSessions::UnappliedOffline::Drop() {
    IDTMDeviceModel* model = m_sessions.m_core.GetDeviceModel();
    IParameters& parameters = Require(model ? model->GetParameters() : nullptr, L"parameters");
    COfflineEditCopy::Dropped dropped =
        m_sessions.m_offlineEdits.Discard(parameters, m_sessions.OfflineStore(parameters));
    m_dropped = std::move(dropped.windows);
    return dropped.any;
}

std::wstring CEditSessions::UnappliedOffline::StartNotice() const {
    return m_dropped.empty() ? std::wstring() : EditsDiscardedNotice(L"", m_dropped);
}

bool CEditSessions::RecordOfflineEntry(const std::wstring& data) {
    const std::size_t separator = data.find(L';');
    if (separator == std::wstring::npos || separator == 0)
        return false;
    try {
        (void)UnsignedNumber(data.substr(0, separator));
    } catch (...) {
        return false;
    }
    // The window names the entries its value made, taken right before.
    m_offlineEdits.Name(data.substr(separator + 1));
    return true;
}

std::wstring CEditSessions::EnterOfflineValue(std::int32_t parameterId,
                                              const std::function<std::wstring()>& set) {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    IParameters& parameters = Require(model ? model->GetParameters() : nullptr, L"parameters");
    return m_offlineEdits.Type(parameters, OfflineStore(parameters), parameterId, set);
}

COfflineEditCopy::TransferHold CEditSessions::HoldOfflineEditsForTransfer() {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    IParameters& parameters = Require(model ? model->GetParameters() : nullptr, L"parameters");
    // The model may be gone when a transfer ends with the core: the hold then only ends.
    return m_offlineEdits.HoldForTransfer(parameters, [this] {
        IDTMDeviceModel* current = m_core.GetDeviceModel();
        IParameters* held = current ? current->GetParameters() : nullptr;
        m_offlineEdits.TransferEnded(held, held ? held->GetMemory(kOfflineParameterSet) : nullptr);
    });
}

void CEditSessions::EndUnstoredApply(CommandRequest& request) {
    if (request.kind != CommandRequest::kEditSession || request.editAction != kApplyEdits ||
        !request.offlineValues)
        return;
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    IParameters* parameters = model ? model->GetParameters() : nullptr;
    m_offlineEdits.Return(parameters, parameters ? parameters->GetMemory(kOfflineParameterSet) : nullptr,
                          std::exchange(request.offlineValues, nullptr));
    NotifyOfflineControls(ToCode(UINotificationCode::EditsNotApplied), request.data);
}

bool CEditSessions::MustFinishBeforeRelease(const CommandRequest& request) {
    if (request.kind != CommandRequest::kEditSession || IsOnlineParameterSet(request.parameterSetId))
        return false;
    switch (request.editAction) {
    case kApplyEdits:
    case kDiscardEdits:
    case kUserDocumentation:
    case kAuditEvent:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Worker

void CEditSessions::Execute(CommandRequest& request) {
    static constexpr const wchar_t* kMethod = L"CDTMCoreImpl::ExecuteManageEditSession";
    try {
        if (m_core.GetDeviceModel()) {
            if (IsOnlineParameterSet(request.parameterSetId))
                ExecuteOnline(request, m_core.MissingCommunication());
            else
                ExecuteOffline(request);
        }
    }
    ZELMAR_CATCH_AND_LOG(kMethod, m_core.Callback_GetLogContext())
    // Whatever happened, a shown page does not stay open, and an apply that
    // stored nothing says so.
    try {
        ClosePage(request);
        EndUnstoredApply(request);
    }
    ZELMAR_CATCH_AND_LOG(kMethod, m_core.Callback_GetLogContext())
}

void CEditSessions::ExecuteOnline(CommandRequest& request, std::optional<FailureCause> missing) {
    if (missing) {
        if (request.editAction == kPrint)
            m_core.RequestPrint(SignedNumber(request.data));
        else
            EndNotSent(request, Failure{*missing, {}});
        return;
    }
    if (request.editAction == kPreEditAction)
        RunPreEditAction(request);
    else if (request.editAction == kPostEditAction)
        RunPostEditAction(request);
    ExecuteFromOnlineView(request);
}

void CEditSessions::NotifyOfflineControls(std::int32_t kind, const std::wstring& text) {
    // The online control is sent only the kinds made for it.
    m_core.GetUIManager().NotifyAllNamed(CDTMCoreImpl::kOfflineProgId, kind, text);
}

std::wstring CEditSessions::DiscardNotice(const CommandRequest& request) {
    return EditsDiscardedNotice(L" discardedBy=\"" + EscapeXmlAttribute(request.data) + L"\"",
                                request.droppedEntriesOf);
}

void CEditSessions::ExecuteOffline(CommandRequest& request) {
    switch (request.editAction) {
    case kPrint:
        m_core.RequestPrint(SignedNumber(request.data));
        break;
    case kApplyEdits:
        // A window shows a value as modified until it learns that it is stored;
        // the windows share the edits, and the one that asked knows itself by the data.
        // One that stored nothing is told so by Execute (EndUnstoredApply).
        if (ApplyOfflineEdits(request))
            NotifyOfflineControls(ToCode(UINotificationCode::EditsApplied), request.data);
        break;
    case kDiscardEdits:
        // The entries went when the discard was asked for (QueueDiscard). It
        // stored nothing: the audit trail has nothing of it, and it drops
        // nothing an apply or a write recorded. Every offline window shares
        // the edits: each shows the stored values again; the one that asked
        // for the discard, and those whose entries it dropped, know
        // themselves by the notice. A discard that dropped nothing is no
        // news to any.
        if (request.droppedEdits)
            NotifyOfflineControls(ToCode(UINotificationCode::EditsDiscarded), DiscardNotice(request));
        break;
    case kUserDocumentation:
        KeepUserDocumentation(request.data);
        break;
    case kAuditEvent:
        LogAuditEvent(request.data);
        break;
    default:
        break;
    }
}

bool CEditSessions::ExecuteFromOnlineView(const CommandRequest& request) {
    const std::int32_t parameterSet = request.parameterSetId;
    const std::int32_t editAction = request.editAction;
    const std::wstring& data = request.data;
    if (editAction == kCancel)
        return true;
    if (editAction == kPrint) {
        m_core.RequestPrint(SignedNumber(data));
        return true;
    }
    Failure unchecked;
    try {
        unchecked = m_core.EnsureIdentityAndConsistency();
    } catch (...) {
        // The check itself failed: the write or raw command was not sent, and says why.
        EndNotSentAfterCheck(request, m_core.GetIdentityCheckFailure());
        throw;
    }
    // The check's failure, as it decided it. A connection that ends after a
    // check that passed fails the exchange at the access, for that.
    if (unchecked.cause != FailureCause::None) {
        EndNotSentAfterCheck(request, unchecked);
        return false;
    }
    // What the read would store is known since it was asked: no read goes out for it.
    if (editAction == kRead && m_core.ReadAtItsTurn(SignedNumber(data)) == CAskedReads::Goes::ServedSince) {
        ReleaseReadNotSent(request);
        TellServedRead(SignedNumber(data));
        return true;
    }
    std::unique_ptr<CommunicationRequest> exchange;
    if (editAction == kRead || editAction == kWrite)
        exchange = std::make_unique<CommunicationRequest>(
            editAction == kRead ? CommunicationRequest::kRead : CommunicationRequest::kWrite,
            static_cast<std::int32_t>(UnsignedNumber(data)), L"");
    else if (editAction == kHartCommand)
        exchange = std::make_unique<CommunicationRequest>(CommunicationRequest::kCommand, data, L"");
    if (!exchange)
        return true;
    // Whether the write left the queue, so that its end leaves a newer edit
    // alone. Its life ends here, however this ends: failed unless told otherwise.
    const WriteEnds ends(m_write);
    const bool sent = editAction == kWrite && IsOnlineParameterSet(parameterSet) && BeginWrite(request);
    // The communication service has told the user interfaces of the device's
    // response codes itself; a write that failed is told as well, so that the
    // control shows why beside the value.
    CBaseException failure;
    try {
        IDTMDeviceModel* model = m_core.GetDeviceModel();
        Require(model->GetCommunicationService(), L"communication service")
            .HandleCommunicationRequest(exchange.get());
    }
    ZELMAR_CATCH_AND_STORE(L"CDTMCoreImpl::ExecuteManageEditSessionFromOnlineView", failure)
    if (failure.HasError()) {
        GetLogger().Log(LogLevel::Error, m_core.Callback_GetLogContext(), failure.GetLocation(),
                        failure.GetText(), failure.GetDetails());
        if (editAction == kWrite)
            EndFailedWrite(parameterSet, exchange->parameterId, FailureOf(failure), sent, request.typed);
    } else if (editAction == kWrite) {
        // The write came back without a failure only after its command went
        // out: an action that stops it fails it, and a value no command writes
        // is refused before it is queued.
        NotifyWriteDone(exchange->parameterId);
    }
    return true;
}

void CEditSessions::ReleaseReadNotSent(const CommandRequest& request) {
    if (request.editAction != kRead)
        return;
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    if (ICommunicationOptimizer* optimizer = model ? model->GetReadOptimizer() : nullptr)
        optimizer->ReleaseReadCommand(SignedNumber(request.data));
}

void CEditSessions::TellServedRead(std::int32_t parameterId) {
    IDTMDeviceModel* model = m_core.GetDeviceModel();
    ICommunication* communication = model ? model->GetCommunicationService() : nullptr;
    IParameters* parameters = model ? model->GetParameters() : nullptr;
    IVirtualMemory* online = parameters ? parameters->GetMemory(kOnlineParameterSet) : nullptr;
    COnlineValueLedger* ledger = m_core.GetOnlineValueLedger();
    if (!communication || !online || !ledger)
        return;
    const std::uint32_t connection = communication->CurrentConnection();
    const std::vector<std::int32_t> stores = communication->ValuesReadWith(parameterId);
    CAutoLock values(parameters->GetCriticalSection());
    for (const std::int32_t id : stores)
        if (ledger->IsDevicesAnswer(id, connection))
            online->NotifyControls(ToCode(UINotificationCode::ParameterRead),
                                   std::to_wstring(static_cast<std::uint32_t>(id)));
}

void CEditSessions::EndFailedWrite(std::int32_t parameterSet, std::int32_t parameterId,
                                   const Failure& failure, bool sent, const TypedEdit& typed) {
    NotifyWriteFailed(parameterSet, parameterId, failure, sent, typed);
    // The connection is lost: the writes queued behind it were taken for it.
    if (TraitsOf(failure.cause).connectionLost)
        FailQueuedWrites();
}

bool CEditSessions::BeginWrite(const CommandRequest& request) {
    UpdateHeldValues(L"CEditSessions::BeginWrite", [&](COnlineValueLedger& ledger) {
        m_write.reset();
        if (std::optional<COnlineValueLedger::WriteInHand> write =
                ledger.BeginWrite(static_cast<std::int32_t>(UnsignedNumber(request.data)), request.typed,
                                  COnlineValueLedger::Before::Recorded))
            m_write.emplace(std::move(*write));
    });
    return m_write.has_value();
}

bool CEditSessions::ReadBack(std::int32_t parameterId) {
    CBaseException failure;
    try {
        IDTMDeviceModel* model = m_core.GetDeviceModel();
        // A newer edit than the write's waits for its own write: the device
        // is not asked over it. One typed while the read is on its way is
        // kept by the stamp of the write's work, which the read-back serves.
        if (!Ledger().MayReadBack(parameterId))
            return false;
        return Require(model->GetCommunicationService(), L"communication service").ReadBack(parameterId);
    }
    ZELMAR_CATCH_AND_STORE(L"CEditSessions::ReadBack", failure)
    GetLogger().Log(LogLevel::Error, m_core.Callback_GetLogContext(), failure.GetLocation(),
                    failure.GetText(), failure.GetDetails());
    return false;
}

std::optional<COnlineValueLedger::TakenWrite> CEditSessions::KeepWhatTheDeviceHolds(std::int32_t parameterId,
                                                                                    bool readBack, bool sent,
                                                                                    const TypedEdit& typed) {
    std::optional<COnlineValueLedger::TakenWrite> taken;
    UpdateHeldValues(L"CEditSessions::KeepWhatTheDeviceHolds", [&](COnlineValueLedger& ledger) {
        // The value read back is what the device holds now.
        if (sent && m_write && readBack)
            taken = m_write->ReadBack();
        else if (sent && m_write)
            m_write->Failed();
        else if (!sent)
            ledger.NotSent(parameterId, typed);
    });
    return taken;
}

COnlineValueLedger& CEditSessions::Ledger() {
    return Require(m_core.GetOnlineValueLedger(), L"online values");
}

void CEditSessions::UpdateHeldValues(const wchar_t* function,
                                     const std::function<void(COnlineValueLedger&)>& update) {
    CBaseException failure;
    try {
        if (COnlineValueLedger* ledger = m_core.GetOnlineValueLedger())
            update(*ledger);
    }
    ZELMAR_CATCH_AND_STORE(function, failure)
    if (failure.HasError())
        GetLogger().Log(LogLevel::Error, m_core.Callback_GetLogContext(), failure.GetLocation(),
                        failure.GetText(), failure.GetDetails());
}

void CEditSessions::NotifyWriteFailed(std::int32_t parameterSet, std::int32_t parameterId,
                                      const Failure& failure, bool sent, const TypedEdit& typed) {
    const FailureCauseRow& traits = TraitsOf(failure.cause);
    if (traits.fate == RequestFate::NotSent) {
        NotifyWriteNotSent(parameterSet, parameterId, failure, sent, typed);
        return;
    }
    const bool unknown = traits.fate == RequestFate::OutcomeUnknown;
    // While the device can be reached, what it holds now is asked before the
    // user interfaces hear of the failure, so that they show it: the write
    // may have reached it, and the value the DTM knew may be older.
    const bool readBack = !traits.connectionLost && sent && ReadBack(parameterId);
    std::wstring outcome = OutcomeAttributes(failure);
    if (unknown) {
        // The reply came without the value the device set: as unknown as after a lost answer.
        const wchar_t* incomplete =
            failure.cause == FailureCause::IncompleteReply ? L" incomplete=\"1\"" : L"";
        outcome += std::wstring(L" answerLost=\"1\"") + incomplete + L" readBack=\"" +
                   (readBack ? L"1" : L"0") + L"\"";
    }
    std::optional<COnlineValueLedger::TakenWrite> taken;
    if (IsOnlineParameterSet(parameterSet))
        taken = KeepWhatTheDeviceHolds(parameterId, readBack, sent, typed);
    m_core.GetUIManager().NotifyAll(ToCode(UINotificationCode::WriteFailed),
                                    L"<WriteFailed parameterId=\"" + std::to_wstring(parameterId) + L"\"" +
                                        outcome + ReasonAttribute(failure) + L"/>");
    // Its answer was cut or lost, and the value read back is the one it
    // carried. A device that refused took nothing, whatever it holds.
    if (taken && unknown)
        RecordDeviceWrite(parameterId, *taken);
}

std::wstring CEditSessions::OutcomeAttributes(const Failure& failure) {
    // The cause's name for every failure; the flags say what it means.
    return L" cause=\"" + std::wstring(NameOf(failure.cause)) + L"\" connectionLost=\"" +
           (TraitsOf(failure.cause).connectionLost ? L"1" : L"0") + L"\"";
}

std::wstring CEditSessions::ReasonAttribute(const Failure& failure) {
    return failure.reason.empty() ? std::wstring()
                                  : L" reason=\"" + EscapeXmlAttribute(failure.reason) + L"\"";
}

// A write dropped before it reached the device: the online set gets back
// what the device still holds, and the user interfaces hear why. Only a
// device out of reach is told as a lost connection. Not sent for want of the
// other values' reading, the typed value stays the engineer's edit, as one
// nobody asked to write.
void CEditSessions::NotifyWriteNotSent(std::int32_t parameterSet, std::int32_t parameterId,
                                       const Failure& why, bool sent, const TypedEdit& typed) {
    if (IsOnlineParameterSet(parameterSet) && sent && m_write)
        m_write->NotSent(why.cause == FailureCause::ValuesNotRead
                             ? COnlineValueLedger::WriteInHand::ItsEdit::StaysUnwritten
                             : COnlineValueLedger::WriteInHand::ItsEdit::Ends);
    else if (IsOnlineParameterSet(parameterSet))
        KeepWhatTheDeviceHolds(parameterId, false, sent, typed);
    m_core.GetUIManager().NotifyAll(ToCode(UINotificationCode::WriteFailed),
                                    L"<WriteFailed parameterId=\"" + std::to_wstring(parameterId) + L"\"" +
                                        OutcomeAttributes(why) + L" notSent=\"" + NameOf(why.cause) + L"\"" +
                                        ReasonAttribute(why) + L"/>");
}

void CEditSessions::NotifyWriteNotSent(const CommandRequest& request, const Failure& why) {
    NotifyWriteNotSent(request.parameterSetId, static_cast<std::int32_t>(UnsignedNumber(request.data)), why,
                       false, request.typed);
}

void CEditSessions::FailQueuedWrites() {
    CManageEditSessionPredicate writes(kWrite);
    // Nothing more is sent to a device out of reach.
    m_core.EndQueued(writes, FailureCause::ConnectionLost);
}

void CEditSessions::NotifyWriteDone(std::int32_t parameterId) {
    std::optional<COnlineValueLedger::TakenWrite> taken;
    UpdateHeldValues(L"CEditSessions::NotifyWriteDone", [&](COnlineValueLedger&) {
        if (m_write)
            taken = m_write->Took();
    });
    m_core.GetUIManager().NotifyAll(ToCode(UINotificationCode::WriteDone),
                                    L"<WriteDone parameterId=\"" + std::to_wstring(parameterId) + L"\"/>");
    if (taken)
        RecordDeviceWrite(parameterId, *taken);
}

// Sent at once in a transaction of its own: no offline apply commits it, and no discard drops it.
void CEditSessions::RecordDeviceWrite(std::int32_t parameterId, const COnlineValueLedger::TakenWrite& taken) {
    if (taken.before == taken.after)
        return;
    CBaseException failure;
    try {
        IDTMDeviceModel* model = m_core.GetDeviceModel();
        IAuditService* audit = model ? model->GetAuditService() : nullptr;
        IParameters* parameters = model ? model->GetParameters() : nullptr;
        if (!audit || !parameters)
            return;
        CAuditTrailEvent event;
        {
            CAutoLock lock(parameters->GetCriticalSection());
            IVirtualMemory& online = Require(parameters->GetMemory(kOnlineParameterSet), L"store");
            const std::wstring name = CValueTexts::NameOf(online, parameterId);
            const std::wstring after = CValueTexts::Of(online, parameterId, taken.after);
            // Not known when the write was carried (its read failed, or no command reads it).
            if (taken.before)
                event.InitVariableEvent(name, CValueTexts::Of(online, parameterId, *taken.before), after);
            else
                event.InitVariableEventFromUnknown(name, after);
        }
        if (!audit->StartTransaction())
            return;
        audit->LogEvent(event.GetXML(), false);
        audit->StopTransaction();
    }
    ZELMAR_CATCH_AND_STORE(L"CEditSessions::RecordDeviceWrite", failure)
    if (failure.HasError())
        GetLogger().Log(LogLevel::Error, m_core.Callback_GetLogContext(), failure.GetLocation(),
                        failure.GetText(), failure.GetDetails());
}

void CEditSessions::RunPreEditAction(CommandRequest& request) {
    IDTMDeviceModel& model = *m_core.GetDeviceModel();
    IIdentificationService* identification = model.GetIdentificationService();
    if (identification && identification->IsExpectedDeviceTypeConnected()) {
        const CUserInteraction::EditActionRuns runs(m_core.GetUserInteraction());
        Require(model.GetUIService(), L"UI service")
            .ExecutePreEditActions(request.parameterSetId, request.data);
    } else {
        m_core.SignalError(GetLanguageText(L"PREEDIT_ACTION_DEVICE_DISCONNECT"));
    }
    ClosePage(request);
}

void CEditSessions::RunPostEditAction(CommandRequest& request) {
    IDTMDeviceModel& model = *m_core.GetDeviceModel();
    const auto parameterId = static_cast<std::int32_t>(UnsignedNumber(request.data));
    IIdentificationService* identification = model.GetIdentificationService();
    if (identification && identification->IsExpectedDeviceTypeConnected()) {
        const CUserInteraction::EditActionRuns runs(m_core.GetUserInteraction());
        Require(model.GetUIService(), L"UI service")
            .ExecutePostEditAction(request.parameterSetId, parameterId);
    } else {
        m_core.SignalError(GetLanguageText(L"POSTEDIT_ACTION_DEVICE_DISCONNECT"));
    }
    ClosePage(request);
}

bool CEditSessions::ApplyOfflineEdits(CommandRequest& request) {
    if (request.parameterSetId != kOfflineParameterSet)
        return true;
    IDTMDeviceModel& model = *m_core.GetDeviceModel();
    IParameters& parameters = Require(model.GetParameters(), L"parameters");
    // Exactly what was pending when the apply was asked for.
    const std::optional<COfflineEditCopy::Stored> stored =
        m_offlineEdits.Store(parameters, OfflineStore(parameters), request.offlineValues);
    // Asked for what a transfer dropped: it stays unstored.
    if (!stored)
        return false;
    request.offlineValues.reset();
    // The values are stored: what fails from here on is logged, and the window learns that they are.
    CBaseException failure;
    try {
        if (IAuditService* audit = model.GetAuditService()) {
            RecordStoredChanges(*audit, stored->changes);
            if (audit->StartTransaction()) {
                audit->CommitCachedEvents();
                audit->StopTransaction();
            }
        }
        if (stored->changed) {
            m_core.SetDataSetState(kValidModified);
            m_core.GetPersistenceManager().SetDirty();
            m_core.GetPersistenceManager().RequestSave();
        }
    }
    ZELMAR_CATCH_AND_STORE(L"CEditSessions::ApplyOfflineEdits", failure)
    if (failure.HasError())
        GetLogger().Log(LogLevel::Error, m_core.Callback_GetLogContext(), failure.GetLocation(),
                        failure.GetText(), failure.GetDetails());
    return true;
}

// Cached, so that a transaction that cannot be opened now leaves them for the next apply.
void CEditSessions::RecordStoredChanges(IAuditService& audit, const std::vector<StoredChange>& changes) {
    for (const StoredChange& change : changes) {
        CBaseException failure;
        try {
            CAuditTrailEvent event;
            event.InitVariableEvent(change.name, change.from, change.to);
            audit.LogEvent(event.GetXML(), true);
        }
        ZELMAR_CATCH_AND_STORE(L"CEditSessions::RecordStoredChanges", failure)
        if (failure.HasError())
            GetLogger().Log(LogLevel::Error, m_core.Callback_GetLogContext(), failure.GetLocation(),
                            failure.GetText(), failure.GetDetails());
    }
}

void CEditSessions::KeepUserDocumentation(const std::wstring& data) {
    const XmlDocument document = GetXMLLoader().LoadFromString(data, true, GetFdtNamespaceManager());
    const std::uint32_t functionId = UnsignedNumber(
        CXMLUtilities::GetAttributeValue(document.Node(), L"//UserDocumentation", L"functionId", true));
    const XmlNode text = document.SelectSingleNode(L"//UserDocumentation/DocumentationData");
    if (!text)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kInvalidArgument, L"DocumentationData");
    IDocumentationService& documentation =
        Require(m_core.GetDeviceModel()->GetDocumentationService(), L"documentation service");
    // The latest text replaces an earlier one of the function.
    documentation.RemoveUserDocumentation(static_cast<std::int32_t>(functionId));
    documentation.RegisterUserDocumentation(static_cast<std::int32_t>(functionId), text.Text());
}

void CEditSessions::LogAuditEvent(const std::wstring& data) {
    IAuditService* audit = m_core.GetDeviceModel()->GetAuditService();
    if (!audit || !audit->StartTransaction())
        return;
    audit->LogStandardEvent(data);
    audit->StopTransaction();
}
