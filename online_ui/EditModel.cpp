/*
 * Connects the DTM with the views of the online control. Start obtains the DTM's interfaces, loads
 * the layout and then starts the checks the DTM still needs. Notifications enter through UpdateUI,
 * where the consistency and method proxies come before the model's own switch. Event handlers set
 * m_eventHandled, and OnEventHandled refreshes the current view while it is false. A typed value
 * goes through OnValueEntered into m_pendingWrites and the write queue; a failure comes back to
 * OnWriteFailed, whose mark at the field stays in m_keptRefusals until a read, transfer, view
 * change or new entry ends it.
 */
#include "online_ui/EditModel.h"

#include "online_ui/ConsistencyView.h"
#include "online_ui/GraphViews.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/com/Variant.h"
#include "platform/satellite/FailureCauseNames.h"
#include "platform/satellite/IUserInteraction.h"
#include "platform/satellite/UserInterfaceCodes.h"
#include "platform/threading/Messages.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlEscape.h"
#include "ui/descriptors/ParameterDescriptionFactory.h"
#include "ui/descriptors/ValueDescriptors.h"
#include "ui/framework/FdtActiveXImpl.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/IActionArea.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/INavigationArea.h"
#include "ui/framework/IStatusArea.h"
#include "ui/framework/ITextResource.h"
#include "ui/framework/IToolbarArea.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"
#include "ui/text/Conversions.h"
#include "ui/text/StringUtilities.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>
#include <utility>

namespace online_ui {

namespace {

constexpr ULONG kPrimaryValueId = CPVGraphView::kParameterId;
constexpr ULONG kLoopCurrentId = CCurrentGraphView::kParameterId;

// The length comes from the BSTR itself, so characters after an embedded null are kept. A null
// BSTR becomes an empty string.
std::wstring Str(BSTR text) {
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// Views of this window-thread model are found by id; a view of another kind under the id is none.
template <class View> View* FindView(IUIController* controller, LONG viewId) {
    return controller ? dynamic_cast<View*>(controller->GetView(viewId)) : nullptr;
}

} // namespace

CEditModel::CEditModel() = default;

// The timer view was made with a pointer to this model, so its timer must not outlive the model.
CEditModel::~CEditModel() {
    if (m_timerView)
        m_timerView->StopTimer();
}

// Without a text resource the key itself stays visible, for example ##BUTTON_LABEL_CLOSE.
std::wstring CEditModel::Text(const std::wstring& key) {
    return GetTextResource() ? GetTextResource()->GetText(key) : L"##" + key;
}

// VARIANT_FALSE stands for three cases alike: no parameter access, a failed call and the DTM's own
// no. Callers that depend on the action therefore compare with VARIANT_TRUE.
VARIANT_BOOL CEditModel::ManageEditSession(EditAction action, const std::wstring& data) {
    VARIANT_BOOL result = VARIANT_FALSE;
    if (!m_parameterAccess)
        return result;
    const HRESULT hr =
        m_parameterAccess->ManageEditSession(m_parameterSet, ToCode(action), Bstr(data).Get(), &result);
    return SUCCEEDED(hr) ? result : VARIANT_FALSE;
}

// ---------------------------------------------------------------- start and stop

void CEditModel::Start() {
    m_parameterSet = kParameterSet;
    IUIController* controller = GetController();
    const ComPtr<IDTMBaseServices> services = GetDTMBaseServices();
    MethodProxy().Initialize(controller, services.Get());
    MethodProxy().SetCaller(GetMethodCaller());
    if (services) {
        m_consistencyProxy.Initialize(controller, services.Get(), GetTextResource(), GetControlName());
        services->QueryInterface(IParameterAccess::kIid, reinterpret_cast<void**>(m_parameterAccess.Put()));
    }
    // The description factory works on the parameter access, so it can be made only after the
    // query above has succeeded. Without it HeldValue gives an empty text and NumericDescription
    // gives null.
    if (m_parameterAccess) {
        m_descriptions = std::make_unique<CParameterDescriptionFactory>(m_parameterAccess.Get());
        m_factoryRegistration.emplace(m_customFactory.Register());
    }
    if (controller)
        controller->SetNavigationPaneRatio(0.25);
    // The progress view has to be registered before StartConsistencyChecks at the end of Start
    // asks for the progress layout.
    CreateConsistencyView();
    ReadCyclicInterval();
    const HWND applicationArea = controller ? controller->GetApplicationAreaWindow() : nullptr;
    m_timerView = std::make_unique<CTimerView>(this);
    if (applicationArea)
        m_timerView->Create(applicationArea);
    m_timerView->SetController(controller);
    LoadLayout();
    StartConsistencyChecks();
}

void CEditModel::CreateConsistencyView() {
    IUIController* controller = GetController();
    if (!controller)
        return;
    auto view = std::make_unique<CConsistencyView>();
    view->SetViewId(static_cast<ULONG>(kConsistencyViewId));
    if (const HWND parent = controller->GetApplicationAreaWindow())
        view->Create(parent);
    view->SetController(controller);
    view->SetTextResource(GetTextResource());
    // The controller owns the view once AddView has returned true. Otherwise the unique_ptr keeps
    // it and destroys it at the end of this method.
    if (controller->AddView(kConsistencyViewId, view.get()))
        view.release();
}

// The order matters: dropping the queued reads and cancelling the upload both go through
// m_parameterAccess, so they come before it is released. After that ManageEditSession answers
// VARIANT_FALSE without a call.
void CEditModel::Stop() {
    StopCyclicTimer();
    if (MethodRuns())
        MethodProxy().CancelMethod();
    ManageEditSession(EditAction::DropQueuedReads, L"");
    if (m_parameterAccess && m_consistencyProxy.GetState() == CConsistencyUploaderProxy::kStateRunning)
        ManageEditSession(EditAction::Cancel, L"CancelConsistencyUpload");
    m_factoryRegistration.reset();
    m_parameterAccess = nullptr;
    CEditModelBase::Stop();
}

bool CEditModel::IsEditable() {
    // Editing needs all three: the base class allows it, the DTM last reported the state Online,
    // and it does not report the communication as missing.
    return CEditModelBase::IsEditable() && m_online && !AsWithoutConnection();
}

bool CEditModel::AsWithoutConnection() {
    const ComPtr<IDTMBaseServices> services = GetDTMBaseServices();
    Variant value;
    // A DTM that does not say leaves the window as the connection's state says.
    return services && SUCCEEDED(services->GetItem(Bstr(kCommunicationMissingItem).Get(), &value)) &&
           value.vt == VT_BSTR && Str(value.bstrVal) == L"1";
}

// While a method runs the answer is no, even when there is no user interaction through which to
// say why.
bool CEditModel::CanClose() {
    if (!MethodRuns())
        return true;
    if (const ComPtr<IUserInteraction> user = QueryServices<IUserInteraction>())
        user->ShowMessage(1, Bstr(Text(L"ONLINEUI_MSGBOX_TITLE")).Get(),
                          Bstr(Text(L"ONLINEUI_CANNOT_CLOSE_UI")).Get());
    return false;
}

void CEditModel::StartConsistencyChecks() {
    const ComPtr<IDTMBaseServices> services = GetDTMBaseServices();
    // In doubt a check counts as needed: an item that cannot be read, cannot be turned into text
    // or is empty gives true. A check is skipped only when its item holds a text that converts to
    // false.
    const auto needed = [&](const wchar_t* key) {
        Variant value;
        if (!services || FAILED(services->GetItem(Bstr(key).Get(), &value)))
            return true;
        Variant text;
        if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)) || Str(text.bstrVal).empty())
            return true;
        return CConversions::to_bool(Str(text.bstrVal));
    };
    const bool identityNeeded = needed(L"IsIdentityCheckNeeded");
    const bool consistencyNeeded = needed(L"IsConsistencyUploadNeeded");
    IUIController* controller = GetController();
    if (!identityNeeded && !consistencyNeeded) {
        RestoreNormalLayout();
        return;
    }
    if (controller) {
        controller->HideNavigationArea(true);
        controller->HideToolbar(true);
    }
    // The progress layout goes up before the session is started; if the start fails,
    // RestoreNormalLayout below takes it down again.
    m_consistencyProxy.HandleNotification(CConsistencyUploaderProxy::kShowProgress, L"");
    // A session that is not started would leave the progress layout up for good.
    const bool started =
        m_parameterAccess && ManageEditSession(EditAction::StartSession, L"") == VARIANT_TRUE;
    if (!started)
        RestoreNormalLayout();
}

void CEditModel::RestoreNormalLayout() {
    // The state goes back to idle before the layout is fetched, so it is idle even when
    // RestoreLayout throws. The lines after the catch run only in that case and bring back the
    // navigation area and the toolbar hidden by StartConsistencyChecks.
    m_consistencyProxy.ResetState();
    try {
        m_consistencyProxy.RestoreLayout();
        return;
    } catch (const std::exception&) {
        // Without the DTM's layout the frame still comes back.
    }
    if (IUIController* controller = GetController()) {
        controller->HideNavigationArea(false);
        controller->HideToolbar(false);
    }
}

void CEditModel::ReadCyclicInterval() {
    const ComPtr<IDTMBaseServices> services = GetDTMBaseServices();
    Variant value;
    // Without an answer from the DTM the method leaves m_cyclicPeriod as it is.
    if (!services || FAILED(services->GetItem(Bstr(L"CyclicTimeInterval").Get(), &value)))
        return;
    // An unsigned number or its decimal text; a period of 0 or one that is
    // negative as a signed number would flood the worker with reads.
    LONG period = 0;
    try {
        // An unsigned 3000000000 is above the LONG maximum of 2147483647 and would turn negative
        // in the cast, so it becomes 0. A value of another type than these two leaves the period
        // at 0 as well.
        if (value.vt == VT_UINT)
            period = value.uintVal > static_cast<UINT>(std::numeric_limits<LONG>::max())
                         ? 0
                         : static_cast<LONG>(value.uintVal);
        else if (value.vt == VT_BSTR)
            period = CConversions::to_long(Str(value.bstrVal).c_str(), 10);
    } catch (const std::exception&) {
        period = 0;
    }
    // A period of 0, a negative one such as a text of -5, and a text that failed to convert all
    // end in the default here.
    m_cyclicPeriod = period > 0 ? period : kDefaultCyclicPeriod;
}

// ---------------------------------------------------------------- layout

void CEditModel::SetupFrame() {
    // The controller is used without a test; LoadLayout, the caller, has already returned when
    // there is none.
    IUIController* controller = GetController();
    if (IActionArea* actions = controller->GetActionArea()) {
        // SetupFrame runs again with every LoadLayout. Removing the button first keeps it from
        // being there twice and gives it the label in the language now set.
        actions->RemoveButton(kCloseAction);
        actions->AddButton(kCloseAction, Text(L"BUTTON_LABEL_CLOSE"), IActionArea::Alignment::Right);
        // Made anew, Close waits for a method as the one before did, also when the layout then fails.
        ShowOwnCommands();
    }
    if (IStatusArea* status = controller->GetStatusArea()) {
        status->SetLockState(3);
        status->SetDirectMode(true);
    }
    const ComPtr<IDTMBaseServices> services = GetDTMBaseServices();
    CEditModelServices::SetIdentification(controller, services.Get());
    if (IToolbarArea* toolbar = controller->GetToolbarArea()) {
        // Removed for the same reason as Close: AddToolbarButtons adds the buttons anew on every
        // call.
        toolbar->RemoveButton(kNavigationTreeCommand);
        toolbar->RemoveButton(kPrintCommand);
        CEditModelServices::AddToolbarButtons(toolbar, GetTextResource());
    }
}

void CEditModel::LoadLayout() {
    IUIController* controller = GetController();
    if (!controller)
        return;
    // The frame comes first because the layout call below can throw; the buttons, the status area
    // and the identification are then already in place.
    SetupFrame();
    const ComPtr<IDTMBaseServices> services = GetDTMBaseServices();
    Bstr info;
    if (services && SUCCEEDED(services->GetDTMInfo(info.Put()))) {
        // The state is compared exactly, so any other text, or none, counts as not online. If the
        // information cannot be fetched or parsed, m_online keeps its last value.
        if (const auto document = CGlobalUtilities::LoadXMLDocument(Str(info.Get())))
            m_online = CGlobalUtilities::GetNodeValue(document->Node(), L"//@state", L"") == L"Online";
    }
    if (!m_parameterAccess)
        return;
    Bstr layout;
    ThrowIfFailed(
        m_parameterAccess->GetLayoutDescription(Bstr(GetControlName()).Get(), m_parameterSet, layout.Put()),
        L"The DTM gave no layout");
    if (const auto document = CGlobalUtilities::LoadXMLDocument(Str(layout.Get())))
        controller->LoadLayout(document->Xml());
}

// ---------------------------------------------------------------- notifications

void CEditModel::UpdateUI(LONG code, const std::wstring& text) {
    try {
        // The consistency proxy is asked first, and the method proxy only when that one has not
        // consumed the notification. What either of them consumes does not reach the switch below.
        if (m_consistencyProxy.HandleNotification(code, text) || MethodProxy().UpdateUI(code, text))
            return;
        switch (code) {
        case ToCode(UINotificationCode::DTMStatus):
            OnStatusNotification(text);
            break;
        case ToCode(UINotificationCode::ParameterRead):
            OnValueNotification(text);
            break;
        case ToCode(UINotificationCode::ParameterUpdate):
            UpdateParameterInView(text);
            break;
        case ToCode(UINotificationCode::ParameterWritten):
            // A written parameter rebuilds the whole current view from its menu layout, while
            // ParameterUpdate above only shows one description again.
            ReloadCurrentView();
            break;
        case ToCode(UINotificationCode::ReloadLayout):
            LoadLayout();
            break;
        case ToCode(UINotificationCode::DownloadFinished):
        case ToCode(UINotificationCode::UploadFinished):
            EndWriteStatusAtTransfer();
            // The kept refusals go before the refresh, because a field marked as refused keeps its
            // text over values that are shown later.
            ReleaseAllRefusals();
            RefreshCurrentView(true);
            break;
        case ToCode(UINotificationCode::ResponseCode):
            NoteResponseCode(text);
            break;
        case ToCode(UINotificationCode::WriteFailed):
            OnWriteFailed(text);
            break;
        case ToCode(UINotificationCode::WriteDone):
            OnWriteDone();
            break;
        default:
            break;
        }
    } catch (...) {
        // A failing notification ends here; the next one is handled as usual.
    }
}

void CEditModel::OnStatusNotification(const std::wstring& text) {
    const auto document = CGlobalUtilities::LoadXMLDocument(text);
    if (!document)
        return;
    IUIController* controller = GetController();
    const std::wstring state = CGlobalUtilities::GetNodeValue(document->Node(), L"//@state", L"");
    // A status text without a state leaves m_online unchanged, so a notice of a changed language
    // alone does not set the control offline.
    if (!state.empty()) {
        m_online = state == L"Online";
        if (IApplicationView* view =
                controller ? controller->GetView(controller->GetCurrentViewId()) : nullptr)
            view->RefreshControlStates();
    }
    if (CGlobalUtilities::GetNodeValue(document->Node(), L"/DTMInfo/@languageChanged", L"0") == L"1" &&
        controller) {
        if (IActionArea* actions = controller->GetActionArea())
            actions->RemoveButton(kCloseAction);
        // LoadLayout asks the DTM for the layout again and sets up the frame, with Close in the
        // new language. Should it throw, the navigation refresh below is skipped and UpdateUI ends
        // the notification.
        LoadLayout();
        if (INavigationArea* navigation = controller->GetNavigationArea())
            navigation->RefreshItemStates();
    }
}

// Null when there is no factory or when the parameter's descriptor is not numeric. The descriptor
// is not the caller's to delete.
const CNumericParameterDescriptor* CEditModel::NumericDescription(LONG parameterId) {
    if (!m_descriptions)
        return nullptr;
    // The factory reads the description again on every request.
    return dynamic_cast<CNumericParameterDescriptor*>(
        m_descriptions->GetParameterDescription(m_parameterSet, parameterId));
}

void CEditModel::OnValueNotification(const std::wstring& text) {
    if (!m_parameterAccess)
        return;
    const auto parameterId = static_cast<LONG>(CConversions::to_uint(text.c_str(), 10));
    // The notification tells of a value received from the device, or of one
    // the DTM no longer knows (a reply that failed, a command that may have
    // changed it): the value's description, as the first reader here fetches
    // it, says which, and only a value received is the device's answer. A
    // graph that plots the value reads it first (for the primary value the
    // view's field reads it again); any other value is read for the field.
    CPVGraphView* primaryGraph =
        parameterId == static_cast<LONG>(kPrimaryValueId) ? GetPVGraphView() : nullptr;
    CCurrentGraphView* currentGraph =
        parameterId == static_cast<LONG>(kLoopCurrentId) ? GetCurrentGraphView() : nullptr;
    if (!primaryGraph && !currentGraph) {
        const std::wstring description = Description(parameterId);
        const auto document = CGlobalUtilities::LoadXMLDocument(description);
        const XmlNode controlData = document ? document->SelectSingleNode(L"//ControlData") : XmlNode();
        if (controlData && CParameterDescriptor::DescribesAvailableValue(controlData))
            OnValueReceived(parameterId);
        // The description is shown also when the value is not available, so that the field can
        // tell so; only the bookkeeping of a device answer above is left out.
        ShowInView(description);
        return;
    }
    const CNumericParameterDescriptor* numeric = NumericDescription(parameterId);
    // An unavailable value adds no point to the graph, neither its old number nor a zero.
    if (numeric && numeric->IsAvailable()) {
        OnValueReceived(parameterId);
        const double value = CConversions::to_double(numeric->GetValue().c_str());
        if (primaryGraph)
            primaryGraph->AddValue(value, numeric->GetUnit());
        else
            currentGraph->AddValue(value);
    }
    if (primaryGraph)
        UpdateParameterInView(text);
}

void CEditModel::OnValueReceived(LONG parameterId) {
    NoteDeviceAnswers();
    // A refusal is released only by a read asked after it came. Take a refusal for parameter 12: a
    // value still under way from an earlier read finds readAsked false and leaves the mark; once
    // NoteReadsAsked has set it, the next value for 12 releases it.
    if (const auto kept = m_keptRefusals.find(parameterId);
        kept != m_keptRefusals.end() && kept->second.readAsked)
        ReleaseRefusal(kept->first);
    // The value an answer-lost text asked to read again has been read.
    if (m_writeStatus && m_writeStatus->awaitsRead && m_writeStatus->parameterId == parameterId)
        ClearWriteStatus();
}

void CEditModel::UpdateParameterInView(const std::wstring& text) {
    if (GetController() && m_parameterAccess)
        ShowInView(Description(CConversions::to_long(text.c_str(), 10)));
}

// The description goes to the view that is current now, whichever view was current when the value
// was asked for.
void CEditModel::ShowInView(const std::wstring& description) {
    if (IUIController* controller = GetController())
        controller->UpdateView(controller->GetCurrentViewId(), description);
}

// Callers test m_parameterAccess first, as it is used here without a test. A failed call raises an
// error instead of giving an empty description.
std::wstring CEditModel::Description(LONG parameterId) {
    LONG kind = 0;
    Bstr description;
    ThrowIfFailed(
        m_parameterAccess->GetParameterDescription(m_parameterSet, parameterId, &kind, description.Put()),
        L"The DTM gave no description");
    return Str(description.Get());
}

void CEditModel::ReloadCurrentView() {
    IUIController* controller = GetController();
    if (!controller || !m_parameterAccess)
        return;
    // The id is taken before the view is removed, because the new layout is asked for and shown
    // under the same id.
    const LONG viewId = controller->GetCurrentViewId();
    controller->RemoveView(viewId);
    Bstr layout;
    ThrowIfFailed(m_parameterAccess->GetMenuLayoutDescription(Bstr(GetControlName()).Get(), m_parameterSet,
                                                              viewId, layout.Put()),
                  L"The DTM gave no menu layout");
    controller->LoadLayout(Str(layout.Get()));
    controller->ShowView(viewId);
    // A false flag lets OnEventHandled refresh the view that was just rebuilt.
    m_eventHandled = false;
}

// ---------------------------------------------------------------- view refresh

void CEditModel::ApplyHandlingRules(XmlDocument& viewData) {
    for (const XmlNode& element : viewData.SelectNodes(L"//ControlData")) {
        // The handling must match this text exactly; a missing attribute counts as another
        // handling. Elements of another handling are disabled, but only where they already have
        // the enabled attribute. Those with this handling keep theirs and are marked as not
        // available.
        if (element.GetAttribute(L"handling").value_or(L"") != L"ParameterHandlingWrite") {
            if (element.GetAttribute(L"enabled"))
                element.SetAttribute(L"enabled", L"0");
            continue;
        }
        CGlobalUtilities::SetAttributeValue(element, L"", L"available", L"0");
    }
}

void CEditModel::RefreshCurrentView(bool readAll) {
    IUIController* controller = GetController();
    if (!controller || !m_parameterAccess)
        return;
    const LONG viewId = controller->GetCurrentViewId();
    IApplicationView* view = controller->GetView(viewId);
    if (!view)
        return;
    // The view names its own controls, and the DTM is asked for the data of just these. The same
    // list goes with the pre-edit action below.
    const std::wstring controlList = view->GetControlList();
    Bstr data;
    ThrowIfFailed(m_parameterAccess->GetViewData(m_parameterSet, Bstr(controlList).Get(), data.Put()),
                  L"The DTM gave no view data");
    // Parsed once: the view, the cyclic list and the reads all take this document.
    std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(Str(data.Get()));
    if (document) {
        ApplyHandlingRules(*document);
        controller->UpdateView(viewId, *document);
    }
    // The pre-edit action is not asked for while a method runs. VARIANT_TRUE makes the method
    // proxy expect a page for the action.
    if (!MethodRuns() && ManageEditSession(EditAction::PreEditAction, controlList) == VARIANT_TRUE)
        MethodProxy().ExpectEditActionPage();
    CollectCyclicParameters(document);
    if (readAll && document) {
        std::vector<ULONG> ids;
        for (const XmlNode& attribute : document->SelectNodes(L"//@parameterID")) {
            // An id that does not convert is skipped on its own, so the other parameters of the
            // view are still read.
            try {
                ids.push_back(CConversions::to_ulong(attribute.Text().c_str(), 10));
            } catch (const std::exception&) {
            }
        }
        AskReads(ids);
    }
    if (!m_cyclicParameters.empty()) {
        // Stopped and started again so that the next cyclic read is a full period away from the
        // reads just asked.
        StopCyclicTimer();
        StartCyclicTimer();
    }
}

void CEditModel::CollectCyclicParameters(const std::optional<XmlDocument>& viewData) {
    // Cleared before the test for a document, so that without view data the ids of an earlier view
    // are not read on.
    m_cyclicParameters.clear();
    if (!viewData)
        return;
    for (const XmlNode& attribute : viewData->SelectNodes(L"//*[@refreshing='1']/@parameterID")) {
        try {
            m_cyclicParameters.push_back(CConversions::to_ulong(attribute.Text().c_str(), 10));
        } catch (const std::exception&) {
        }
    }
}

void CEditModel::StartCyclicTimer() {
    if (m_timerView)
        m_timerView->StartTimer(static_cast<UINT>(m_cyclicPeriod));
}

void CEditModel::StopCyclicTimer() {
    if (m_timerView)
        m_timerView->StopTimer();
}

// The cyclic reads also cover values the view shows as not available, and no id is added that is
// already in the list. Cyclic ids 5 and 7 with unavailable 7 and 9 give 5, 7, 9.
void CEditModel::RefreshCyclicParameters() {
    // Copied: a read may be answered at once and rebuild the list.
    std::vector<ULONG> ids = m_cyclicParameters;
    for (const ULONG id : NotAvailableInView())
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    AskReads(ids);
}

void CEditModel::AskReads(const std::vector<ULONG>& parameterIds) {
    // As without connection, no read is queued and no refusal is marked as asked again, so kept
    // refusals stay in their fields.
    if (parameterIds.empty() || AsWithoutConnection())
        return;
    for (const ULONG id : parameterIds)
        ManageEditSession(EditAction::ReadParameter, CConversions::to_string(id));
    NoteReadsAsked(parameterIds);
}

std::vector<ULONG> CEditModel::NotAvailableInView() {
    std::vector<ULONG> ids;
    IUIController* controller = GetController();
    IApplicationView* view = controller ? controller->GetView(controller->GetCurrentViewId()) : nullptr;
    if (!view || !m_parameterAccess)
        return ids;
    Bstr data;
    // Unlike RefreshCurrentView this does not raise an error: the cyclic parameters can still be
    // read when the view's data cannot be had.
    if (FAILED(
            m_parameterAccess->GetViewData(m_parameterSet, Bstr(view->GetControlList()).Get(), data.Put())))
        return ids;
    const std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(Str(data.Get()));
    if (!document)
        return ids;
    for (const XmlNode& element : document->SelectNodes(L"//ControlData")) {
        // A value no read reaches stays as it is shown.
        if (CParameterDescriptor::DescribesAvailableValue(element) ||
            element.GetAttribute(L"handling").value_or(L"") == L"ParameterHandlingWrite")
            continue;
        try {
            ids.push_back(
                CConversions::to_ulong(element.GetAttribute(L"parameterID").value_or(L"").c_str(), 10));
        } catch (const std::exception&) {
        }
    }
    return ids;
}

// ---------------------------------------------------------------- events

bool CEditModel::HandleEvent(CUIEventBase* event) {
    return HandleEventOfEditModel(event);
}

void CEditModel::OnEventHandled(CUIEventBase&) {
    // A handler that sets the flag keeps this refresh away, for example after a refused entry.
    // Otherwise the view's data is fetched again and a read is asked for each of its parameters.
    if (!m_eventHandled)
        RefreshCurrentView(true);
}

bool CEditModel::OnAction(CActionEvent* event) {
    m_eventHandled = false;
    IUIController* controller = GetController();
    switch (event->GetActionId()) {
    case kCloseAction: {
        // Disabled at once, so that Close cannot be pressed a second time while this request is
        // being handled.
        if (IActionArea* actions = controller ? controller->GetActionArea() : nullptr)
            actions->EnableButton(kCloseAction, false);
        m_eventHandled = true;
        bool close = !MethodRuns();
        if (!close) {
            if (const ComPtr<IUserInteraction> user = QueryServices<IUserInteraction>()) {
                // While a method runs, only the answer 6 closes. Starting from 0, a dialog that
                // gives no answer leaves the window open.
                LONG pressed = 0;
                user->ShowDialog(2, Bstr(Text(L"ONLINEUI_MSGBOX_TITLE")).Get(),
                                 Bstr(Text(L"ONLINEUI_CANNOT_CLOSE_UI")).Get(), 4, 6, &pressed);
                close = pressed == 6;
            }
        }
        // The window is not closed here: the DTM is asked to close the control that has this
        // invoke id.
        if (const ComPtr<IDTMBaseServices> services = GetDTMBaseServices(); close && services)
            services->CloseRequest(Bstr(GetInvokeId()).Get());
        break;
    }
    case kNavigationTreeCommand:
        if (controller)
            controller->HideNavigationArea(event->GetCheckState() != 0);
        m_eventHandled = true;
        break;
    case kPrintCommand:
        // Posted, not sent, so the parent of the application area handles the request after this
        // event has ended.
        if (const HWND area = controller ? controller->GetApplicationAreaWindow() : nullptr)
            ::PostMessage(::GetParent(area), UM_PRINT_REQUEST, 0, 0);
        event->SetCheckState(2);
        m_eventHandled = true;
        break;
    default:
        break;
    }
    return true;
}

bool CEditModel::OnCommand(CCommandEvent* event) {
    m_eventHandled = false;
    return CEditModelBase::OnCommand(event);
}

bool CEditModel::OnViewActivated(CViewActivatedEvent* event) {
    const LONG viewId = event->GetViewId();
    // Recorded before ReleaseOldViews, so that the view now activated is already known when old
    // ones are released.
    m_services.RecordActivation(static_cast<ULONG>(viewId));
    ReleaseOldViews();
    // Reads still queued for the view that was left are dropped and its timer is stopped. The flag
    // set to false below brings the refresh, which collects the new view's cyclic parameters and
    // starts the timer again.
    ManageEditSession(EditAction::DropQueuedReads, L"");
    StopCyclicTimer();
    // A view shown again shows what the device holds.
    ReleaseAllRefusals();
    m_eventHandled = false;
    if (IApplicationView* view = GetController() ? GetController()->GetView(viewId) : nullptr)
        view->RefreshControlStates();
    return true;
}

bool CEditModel::OnViewRequest(CViewRequestEvent* event) {
    const LONG viewId = event->GetViewId();
    // The two graph views are built by this control; the layout of any other view comes from the
    // DTM.
    if (viewId == CPVGraphView::kViewId || viewId == CCurrentGraphView::kViewId) {
        CreateGraphView(viewId);
    } else if (m_parameterAccess && GetController()) {
        Bstr layout;
        ThrowIfFailed(m_parameterAccess->GetMenuLayoutDescription(Bstr(GetControlName()).Get(),
                                                                  m_parameterSet, viewId, layout.Put()),
                      L"The DTM gave no menu layout");
        GetController()->LoadLayout(Str(layout.Get()));
    }
    // No refresh follows a request. It comes with the view's activation, which sets the flag to
    // false.
    m_eventHandled = true;
    return true;
}

void CEditModel::CreateGraphView(LONG viewId) {
    IUIController* controller = GetController();
    // A graph view that already exists is kept, and with it the values it has plotted.
    if (!controller || controller->GetView(viewId))
        return;
    const HWND parent = controller->GetApplicationAreaWindow();
    std::unique_ptr<CGraphViewBase> view;
    if (viewId == CPVGraphView::kViewId)
        view = std::make_unique<CPVGraphView>(m_parameterAccess);
    else
        view = std::make_unique<CCurrentGraphView>(m_parameterAccess);
    view->SetViewId(static_cast<ULONG>(viewId));
    view->Create(parent);
    view->SetController(controller);
    // The plain pointer is kept because view is empty after release, while the limits below are
    // set on the view the controller now owns. If AddView refuses, the unique_ptr destroys the
    // view on return.
    CGraphViewBase* added = view.get();
    if (!controller->AddView(viewId, view.get()))
        return;
    view.release();
    if (viewId == CPVGraphView::kViewId) {
        added->SetLowerLimit(0.0);
        added->SetUpperLimit(100.0);
    }
}

CPVGraphView* CEditModel::GetPVGraphView() {
    return FindView<CPVGraphView>(GetController(), CPVGraphView::kViewId);
}

CCurrentGraphView* CEditModel::GetCurrentGraphView() {
    return FindView<CCurrentGraphView>(GetController(), CCurrentGraphView::kViewId);
}

void CEditModel::ReleaseOldViews() {
    // The views the model still uses stay, whatever their age.
    m_services.ReleaseOldViews(GetController(), [](ULONG viewId) {
        return viewId == kConsistencyViewId || viewId == kMethodViewId || viewId == CPVGraphView::kViewId ||
               viewId == CCurrentGraphView::kViewId;
    });
}

void CEditModel::RequestPrint() {
    const ComPtr<IDTMBaseServices> services = GetDTMBaseServices();
    CEditModelServices::RequestPrint(services.Get(), kPrintKind);
}

// ---------------------------------------------------------------- value writes

std::wstring CEditModel::HeldValue(LONG parameterId) {
    // The value as the online set holds it now, or an empty text when there is no factory or no
    // description.
    const IParameterDescription* description =
        m_descriptions ? m_descriptions->GetParameterDescription(m_parameterSet, parameterId) : nullptr;
    return description ? description->GetValue() : std::wstring();
}

// The text is not looked at: that a response code came at all shows that the device answers.
void CEditModel::NoteResponseCode(const std::wstring& /*text*/) {
    NoteDeviceAnswers();
}

void CEditModel::NoteDeviceAnswers() {
    // The flag is taken and cleared in one step, so only the first answer after a lost connection
    // resets the status bar. Later answers leave the text alone, which may by then tell of a newer
    // write.
    if (!std::exchange(m_connectionLost, false))
        return;
    m_writeStatus.reset();
    if (IStatusArea* status = GetController() ? GetController()->GetStatusArea() : nullptr) {
        status->SetOnlineState(0);
        status->SetText(L"");
    }
}

void CEditModel::EndWriteStatusAtTransfer() {
    // A write not sent stays so, whatever the transfer read or wrote.
    if (m_writeStatus && m_writeStatus->fate != RequestFate::NotSent)
        ClearWriteStatus();
}

void CEditModel::ClearWriteStatus() {
    // The status text is emptied only when a write status was kept, so a message that came from
    // elsewhere stays.
    if (!std::exchange(m_writeStatus, std::nullopt))
        return;
    if (IStatusArea* status = GetController() ? GetController()->GetStatusArea() : nullptr)
        status->SetText(L"");
}

namespace {

// What the field shows after the failure's words: what the online set holds
// (the device's value, or an entry kept to be written again), the value read
// back, or a request to read it; nothing for a refusal, whose field keeps
// the entry.
const wchar_t* ShownKey(const FailureCauseRow& row, bool readBack) {
    // A null key means that nothing is added to the failure's words.
    switch (row.fate) {
    case RequestFate::NotSent:
        return row.cause == FailureCause::ValuesNotRead ? L"ONLINEUI_SHOWN_KEPT" : L"ONLINEUI_SHOWN_HELD";
    case RequestFate::OutcomeUnknown:
        return readBack ? L"ONLINEUI_SHOWN_READ_BACK" : L"ONLINEUI_SHOWN_NOT_READ";
    case RequestFate::Unsaid:
    case RequestFate::CarriedOut: // what the device made of it was not read
        return L"ONLINEUI_SHOWN_NOT_READ";
    case RequestFate::Answered:
        return nullptr;
    }
    return nullptr;
}

} // namespace

void CEditModel::OnWriteFailed(const std::wstring& text) {
    IUIController* controller = GetController();
    const auto document = CGlobalUtilities::LoadXMLDocument(text);
    if (!controller || !document || !m_parameterAccess)
        return;
    const XmlNode outcome = document->Node();
    const std::wstring id = CGlobalUtilities::GetNodeValue(outcome, L"//@parameterId", L"");
    const bool lost = CGlobalUtilities::GetNodeValue(outcome, L"//@connectionLost", L"0") == L"1";
    // The cause the DTM decided, from the table both share; the flags tell
    // what became of the write when the cause is one this control does not know.
    const std::optional<FailureCause> cause =
        CauseNamed(CGlobalUtilities::GetNodeValue(outcome, L"//@cause", L""));
    // Any text in this attribute counts as not sent, whereas the flags beside it must be exactly
    // 1.
    const bool notSent = !CGlobalUtilities::GetNodeValue(outcome, L"//@notSent", L"").empty();
    const bool unknown = CGlobalUtilities::GetNodeValue(outcome, L"//@answerLost", L"0") == L"1";
    // A value read back matters only when the answer was lost; without that flag the attribute is
    // ignored.
    const bool readBack = unknown && CGlobalUtilities::GetNodeValue(outcome, L"//@readBack", L"0") == L"1";
    const std::wstring reason = CGlobalUtilities::GetNodeValue(outcome, L"//@reason", L"");
    // An id that does not convert raises its error here, before the status bar, the pending writes
    // or the refusals have been touched.
    const LONG parameterId = CConversions::to_long(id.c_str(), 10);
    IStatusArea* status = controller->GetStatusArea();
    // The online state shown changes with the connection alone.
    if (lost && status)
        status->SetOnlineState(1);
    // Stays set over further failures until NoteDeviceAnswers clears it, so a later failure
    // without the flag does not hide the lost connection.
    m_connectionLost = m_connectionLost || lost;
    // The DTM has put back in the online set what the device holds. A window
    // that did not write the value has no outcome of its own to show: its
    // field shows that value.
    const auto pending = m_pendingWrites.find(parameterId);
    if (pending == m_pendingWrites.end()) {
        UpdateParameterInView(id);
        return;
    }
    // Copied before the erase, which ends the life of the text that the iterator points to.
    const std::wstring typed = pending->second;
    m_pendingWrites.erase(pending);
    // The field's mark says it in full, in the words the DTM tells the frame;
    // the status bar's narrow pane in a short form. A cause this control has
    // no words of is told by the reason it came with and the flags, never
    // as a refusal.
    const auto textOf = [this](const wchar_t* key) { return Text(key); };
    std::wstring words;
    std::wstring statusText;
    if (cause) {
        const FailureCauseRow& row = RowOf(*cause);
        words = FailureWords(FailureRoad::Write, *cause, reason, textOf);
        if (const wchar_t* shown = ShownKey(row, readBack))
            words += L' ' + Text(shown);
        // A row with a status text of its own gets the reason put in place of its marker. A row
        // without one tells whether the value was read back.
        statusText = row.statusKey ? CStringUtilities::Replace(Text(row.statusKey), L"{reason}", reason)
                     : readBack    ? Text(L"ONLINEUI_STATUS_OUTCOME_UNKNOWN_READ_BACK")
                                   : Text(L"ONLINEUI_STATUS_OUTCOME_UNKNOWN_NOT_READ");
    } else {
        words = reason.empty() ? Text(L"ONLINEUI_WRITE_FAILED") : reason;
        words += L' ' + Text(notSent   ? L"FAILURE_WRITE_NOT_SENT"
                             : unknown ? L"FAILURE_WRITE_OUTCOME_UNKNOWN"
                                       : L"ONLINEUI_SHOWN_NOT_READ");
        if (notSent)
            words += L' ' + Text(L"ONLINEUI_SHOWN_HELD");
        statusText = Text(notSent ? L"ONLINEUI_STATUS_NOT_SENT" : L"ONLINEUI_STATUS_WRITE_FAILED");
    }
    if (status)
        status->SetText(statusText);
    // The cause decides when it is known. Otherwise notSent comes before unknown, so a write
    // carrying both flags counts as not sent.
    const RequestFate fate = cause     ? RowOf(*cause).fate
                             : notSent ? RequestFate::NotSent
                             : unknown ? RequestFate::OutcomeUnknown
                                       : RequestFate::Unsaid;
    // The second member makes the status wait for a read: with a lost answer and nothing read
    // back, the next value received for this parameter clears the status text. In the other cases
    // it stays until something else ends it.
    m_writeStatus = WriteStatus{parameterId, unknown && !readBack, fate};
    // The field names the reason and keeps its text over the reads asked
    // before this outcome came: a refused entry over the held value; for a
    // write never sent or one whose outcome is unknown, what the online set
    // holds: what the device holds, or an entry the DTM keeps to be written
    // again (a fault without a value would empty a numeric field).
    const std::wstring shown = notSent || readBack ? HeldValue(parameterId) : typed;
    // The reason and the value can hold quotes or angle brackets, so both are escaped; otherwise
    // one such character would make the whole document unreadable and the fault would not be
    // shown.
    const std::wstring fault = L"<ViewData><ControlData tag=\"" + id + L"\" semanticError=\"" +
                               EscapeXmlAttribute(words) + L"\" value=\"" + EscapeXmlAttribute(shown) +
                               L"\" refused=\"1\"/></ViewData>";
    const LONG viewId = controller->GetCurrentViewId();
    controller->UpdateView(viewId, fault);
    // The view is kept with the refusal because another one may be current when it is released.
    // The false says that no read has been asked since.
    m_keptRefusals.insert_or_assign(parameterId, KeptRefusal{viewId, false});
    // This comes after the fault: the field is already marked as refused, so it keeps its text
    // while the rest of the description is brought up to date.
    UpdateParameterInView(id);
}

void CEditModel::ReleaseRefusal(LONG parameterId) {
    const auto kept = m_keptRefusals.find(parameterId);
    if (kept == m_keptRefusals.end())
        return;
    const LONG viewId = kept->second.viewId;
    // Erased before anything that can return early or throw. ReleaseAllRefusals relies on this:
    // its loop ends because each call makes the map smaller, also when the view is gone.
    m_keptRefusals.erase(kept);
    IUIController* controller = GetController();
    if (!controller || !m_parameterAccess || !controller->GetView(viewId))
        return;
    std::optional<XmlDocument> data = CGlobalUtilities::LoadXMLDocument(Description(parameterId));
    if (!data)
        return;
    // The description is sent with refused set to 0, which takes the mark away and lets the field
    // show the held value again.
    for (const XmlNode& element : data->SelectNodes(L"//ControlData"))
        element.SetAttribute(L"refused", L"0");
    controller->UpdateView(viewId, data->Xml());
}

void CEditModel::ReleaseAllRefusals() {
    while (!m_keptRefusals.empty())
        ReleaseRefusal(m_keptRefusals.begin()->first);
}

// Marks the kept refusals among these parameters, so that OnValueReceived may release them when
// the value comes.
void CEditModel::NoteReadsAsked(const std::vector<ULONG>& parameterIds) {
    for (const ULONG id : parameterIds)
        if (const auto kept = m_keptRefusals.find(static_cast<LONG>(id)); kept != m_keptRefusals.end())
            kept->second.readAsked = true;
}

void CEditModel::OnWriteDone() {
    // Called first for the online state: after a lost connection a finished write is an answer
    // too. The text is then emptied whether or not the connection had been lost.
    NoteDeviceAnswers();
    m_writeStatus.reset();
    if (IStatusArea* status = GetController() ? GetController()->GetStatusArea() : nullptr)
        status->SetText(L"");
}

void CEditModel::QueueDeviceWrite(CUIEventBase& event, const std::wstring& tag) {
    // A write the worker refuses never reaches the device: say so at the control.
    if (ManageEditSession(EditAction::WriteParameter, tag) != VARIANT_TRUE) {
        event.SetErrorMessage(Text(L"ONLINEUI_WRITE_NOT_QUEUED"));
        // Keeps the refresh after the event away, so that fresh view data does not replace the
        // entry the message is about.
        m_eventHandled = true;
        return;
    }
    // Asked for only once the write is queued and while no method runs, in the same way as the
    // pre-edit action in RefreshCurrentView.
    if (!MethodRuns() && ManageEditSession(EditAction::PostEditAction, tag) == VARIANT_TRUE)
        MethodProxy().ExpectEditActionPage();
}

std::optional<LONG>
CEditModel::EnteredParameter(CUIEventBase& event,
                             const std::optional<CEditModelServices::EnteredValue>& entered) {
    // A value the field's own check refused comes without its tag.
    auto* control = dynamic_cast<CControlEvent*>(&event);
    // The tag of the entered value comes first, then that of the control event. An event that has
    // neither gives no parameter.
    const std::wstring tag = entered ? entered->tag : control ? control->GetTag() : std::wstring();
    if (tag.empty())
        return std::nullopt;
    try {
        return CConversions::to_long(tag.c_str(), 10);
    } catch (const std::exception&) {
        // A tag that is no parameter id writes nothing either.
        return std::nullopt;
    }
}

bool CEditModel::OnValueEntered(CUIEventBase& event,
                                const std::optional<CEditModelServices::EnteredValue>& entered,
                                bool signedTag) {
    m_eventHandled = false;
    // The field shows this entry now, whatever becomes of it: the device's
    // refusal it kept is over, and so is what the status bar said of an earlier write.
    const std::optional<LONG> parameterId = EnteredParameter(event, entered);
    // Erased directly and not through ReleaseRefusal, which would send the held value to the field
    // and overwrite what the user has just typed.
    if (parameterId)
        m_keptRefusals.erase(*parameterId);
    ClearWriteStatus();
    switch (CEditModelServices::WriteEnteredValue(m_parameterAccess.Get(), m_parameterSet, event, entered,
                                                  signedTag)) {
    case CEditModelServices::ValueAnswer::Refused:
        m_eventHandled = true;
        break;
    case CEditModelServices::ValueAnswer::Accepted:
        // The typed text is noted before the write is queued, so that a failure reported while the
        // call still runs finds it in OnWriteFailed. A second entry for the same parameter
        // replaces the first. This branch relies on entered holding a value.
        if (parameterId)
            m_pendingWrites.insert_or_assign(*parameterId, entered->value);
        QueueDeviceWrite(event, entered->tag);
        break;
    // The flag is still false here, so the refresh after the event puts the value from the DTM's
    // view data back in the field.
    case CEditModelServices::ValueAnswer::NotWritten:
        break;
    }
    return true;
}

} // namespace online_ui
