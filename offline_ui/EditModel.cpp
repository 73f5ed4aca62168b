#include "offline_ui/EditModel.h"

#include "platform/com/Bstr.h"
#include "platform/com/BstrText.h"
#include "platform/com/ComError.h"
#include "platform/com/Variant.h"
#include "platform/satellite/IUserInteraction.h"
#include "platform/satellite/UserInterfaceCodes.h"
#include "platform/windowing/WindowApi.h"
#include "platform/xml/XmlDocument.h"
#include "ui/controls/BlockEvents.h"
#include "ui/descriptors/ParameterDescriptionFactory.h"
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
#include "ui/text/TransferOutcome.h"

#include <exception>
#include <utility>

namespace offline_ui {

namespace {

constexpr LONG kInvalidViewState = 2;
constexpr LONG kMessageBox = 1;
constexpr LONG kQuestionBox = 2;
constexpr LONG kYesNoButtons = 4;
constexpr LONG kYes = 6;
constexpr LONG kNo = 7;
constexpr LONG kDataSetLock = 1;
constexpr LONG kDataSetLockedElsewhere = 2;

// A notification is news to the window, never a reason to fail the DTM's
// call: what cannot be shown of it is left out.
template <class Work> void Quietly(Work&& work) {
    try {
        work();
    } catch (...) {
    }
}

// Whether the DTM's notice of dropped entries names the window among those
// whose entries went.
bool NamesWindow(const XmlDocument& notice, const std::wstring& window) {
    for (const XmlNode& view : notice.SelectNodes(L"/EditsDiscarded/EntriesOf/@view"))
        if (view.Text() == window)
            return true;
    return false;
}

bool IsValueEvent(LONG type) {
    switch (type) {
    case eTextDataSet:
    case eComboBoxSet:
    case eBitEnumSet:
    case eGenericSet:
    case eOptionSet:
        return true;
    default:
        return false;
    }
}

} // namespace

CEditModel::CEditModel() = default;
CEditModel::~CEditModel() = default;

std::wstring CEditModel::Text(const std::wstring& key) {
    return GetTextResource() ? GetTextResource()->GetText(key) : L"##" + key;
}

void CEditModel::ShowMessage(const std::wstring& key) {
    if (const ComPtr<IUserInteraction> user = QueryServices<IUserInteraction>())
        user->ShowMessage(kMessageBox, Bstr(Text(L"OFFLINEUI_MSGBOX_TITLE")).Get(), Bstr(Text(key)).Get());
}

bool CEditModel::ManageEditSession(IParameterAccess* access, EditAction action, const std::wstring& data) {
    VARIANT_BOOL accepted = VARIANT_FALSE;
    if (!access)
        return false;
    const HRESULT hr = access->ManageEditSession(m_parameterSet, ToCode(action), Bstr(data).Get(), &accepted);
    return SUCCEEDED(hr) && accepted == VARIANT_TRUE;
}

bool CEditModel::DiscardEdits(IParameterAccess* access) {
    return ManageEditSession(access, EditAction::DiscardEdits, GetInvokeId());
}

void CEditModel::EnableAction(UINT id, bool enable) {
    if (IActionArea* actions = GetController() ? GetController()->GetActionArea() : nullptr)
        actions->EnableButton(id, enable && TakesCommands());
}

bool CEditModel::TakesCommands() const {
    return m_dataSet == DataSet::Open && !MethodRuns();
}

// ---------------------------------------------------------------- start and stop

void CEditModel::Start() {
    m_parameterSet = kParameterSet;
    // Registered before it asks: the end of a transfer holding the data set now reaches it.
    AskWhetherHeld(DataSet::Open);
    try {
        StartEditing();
    } catch (...) {
        // The frame's Init must not fail through: a DTM that cannot give the
        // layout leaves the control without views, yet open and closable.
    }
    SetupToolbar();
    if (m_dataSet != DataSet::Open)
        EnableCommands(false);
}

void CEditModel::StartEditing() {
    IUIController* controller = GetController();
    MethodProxy().Initialize(controller, GetDTMBaseServices().Get());
    MethodProxy().SetCaller(GetMethodCaller());
    const ComPtr<IParameterAccess> access = QueryServices<IParameterAccess>();
    if (!access)
        return;
    m_descriptions = std::make_unique<CParameterDescriptionFactory>(access.Get());
    m_factoryRegistration.emplace(m_customFactory.Register());
    if (INavigationArea* navigation = controller ? controller->GetNavigationArea() : nullptr)
        navigation->ShowStateIcons(true);
    InitializeLayout();
    ManageEditSession(access.Get(), EditAction::StartSession);
}

void CEditModel::Stop() {
    if (MethodRuns())
        MethodProxy().CancelMethod();
    if (const ComPtr<IParameterAccess> access = QueryServices<IParameterAccess>()) {
        // A control closed without OK or Apply leaves nothing behind that a
        // later OK or Apply would store without having shown it as pending.
        // Edits only shown here, which another window entered, stay with that one.
        if (m_pending && m_entered)
            DiscardEdits(access.Get());
        ManageEditSession(access.Get(), EditAction::Cancel);
    }
    m_pending = false;
    m_entered = false;
    m_closeWhenApplied = false;
    m_factoryRegistration.reset();
    // Nothing of the DTM is held once the control has let it go.
    m_descriptions.reset();
    CEditModelBase::Stop();
}

bool CEditModel::CanClose() {
    if (!MethodRuns())
        return true;
    ShowMessage(L"OFFLINEUI_CANNOT_CLOSE_UI");
    return false;
}

void CEditModel::SetUserLevel(const std::wstring& userLevel) {
    CEditModelBase::SetUserLevel(userLevel);
    if (userLevel == L"observer" && GetController())
        EnableAction(kApplyAction, false);
}

bool CEditModel::IsEditable() {
    return CEditModelBase::IsEditable() && m_dataSet == DataSet::Open;
}

void CEditModel::OnViewStateChanged(ULONG) {
    INavigationArea* navigation = GetController() ? GetController()->GetNavigationArea() : nullptr;
    if (!navigation || m_dataSet != DataSet::Open)
        return;
    const bool invalid = navigation->GetHighestState() == kInvalidViewState;
    EnableAction(kApplyAction, !invalid && m_pending);
    EnableAction(kOkAction, !invalid);
}

// ---------------------------------------------------------------- layout

void CEditModel::InitializeLayout() {
    IUIController* controller = GetController();
    if (!controller)
        return;
    SetupActionArea();
    ShowLockState();
    CEditModelServices::SetIdentification(controller, GetDTMBaseServices().Get());
    LoadLayoutAndCollectViews();
    controller->SetNavigationPaneRatio(0.25);
    if (INavigationArea* navigation = controller->GetNavigationArea())
        navigation->RefreshItemStates();
}

void CEditModel::SetupActionArea() {
    IActionArea* actions = GetController()->GetActionArea();
    if (!actions)
        return;
    actions->AddButton(kOkAction, Text(L"BUTTON_LABEL_OK"), IActionArea::Alignment::Right);
    actions->AddButton(kCancelAction, Text(L"BUTTON_LABEL_CANCEL"), IActionArea::Alignment::Right);
    actions->AddButton(kApplyAction, Text(L"BUTTON_LABEL_APPLY"), IActionArea::Alignment::Right);
    if (GetUserLevel() == L"observer")
        actions->EnableButton(kOkAction, false);
    actions->EnableButton(kApplyAction, m_pending);
    if (!TakesCommands())
        actions->EnableAllButtons(false);
}

void CEditModel::ShowLockState() {
    IUIController* controller = GetController();
    if (IStatusArea* status = controller->GetStatusArea())
        status->SetLockState(controller->IsDataSetLocked() ? kDataSetLock : kDataSetLockedElsewhere);
}

void CEditModel::SetupToolbar() {
    IUIController* controller = GetController();
    CEditModelServices::AddToolbarButtons(controller ? controller->GetToolbarArea() : nullptr,
                                          GetTextResource());
}

void CEditModel::LoadLayoutAndCollectViews() {
    IUIController* controller = GetController();
    const ComPtr<IParameterAccess> access = QueryServices<IParameterAccess>();
    if (!controller || !access)
        return;
    Bstr layout;
    ThrowIfFailed(access->GetLayoutDescription(Bstr(GetControlName()).Get(), m_parameterSet, layout.Put()),
                  L"The DTM gave no layout");
    m_navigationViewIds.clear();
    if (const auto document = CGlobalUtilities::LoadXMLDocument(layout.Str())) {
        controller->LoadLayout(document->Xml());
        for (const XmlNode& id : document->SelectNodes(L"//Entry/@assignedApplicationViewId")) {
            try {
                m_navigationViewIds.push_back(CConversions::to_ulong(id.Text().c_str(), 10));
            } catch (const std::exception&) {
                // An entry without a view number has no view to refresh.
            }
        }
    }
    if (INavigationArea* navigation = controller->GetNavigationArea())
        navigation->ExpandAll();
}

void CEditModel::ShowViewById(LONG viewId) {
    IUIController* controller = GetController();
    const ComPtr<IParameterAccess> access = QueryServices<IParameterAccess>();
    if (!controller || !access)
        return;
    Bstr layout;
    const HRESULT hr =
        access->GetMenuLayoutDescription(Bstr(GetControlName()).Get(), m_parameterSet, viewId, layout.Put());
    if (SUCCEEDED(hr)) {
        if (const auto document = CGlobalUtilities::LoadXMLDocument(layout.Str())) {
            controller->LoadLayout(layout.Str());
            const std::wstring view = L"//GenericView[@viewId='" + std::to_wstring(viewId) + L"']";
            if (document->SelectSingleNode(view))
                controller->ShowView(viewId);
            else if (INavigationArea* navigation = controller->GetNavigationArea())
                navigation->ExpandAll();
        }
    }
    RefreshCurrentView();
}

void CEditModel::RefreshView(LONG viewId) {
    IUIController* controller = GetController();
    IApplicationView* view = controller ? controller->GetView(viewId) : nullptr;
    const ComPtr<IParameterAccess> access = QueryServices<IParameterAccess>();
    if (!view || !access)
        return;
    Bstr data;
    ThrowIfFailed(access->GetViewData(m_parameterSet, Bstr(view->GetControlList()).Get(), data.Put()),
                  L"The DTM gave no view data");
    controller->UpdateView(viewId, data.Str());
    AdoptSharedEdits(data.Str());
}

void CEditModel::AdoptSharedEdits(const std::wstring& viewData) {
    // Before this window's own apply is stored, its views still show what it applied.
    if (m_pending || m_appliesUnconfirmed > 0)
        return;
    const auto document = CGlobalUtilities::LoadXMLDocument(viewData);
    if (document && document->SelectSingleNode(L"//*[@modified='1']")) {
        m_pending = true;
        ShowPending();
    }
}

void CEditModel::RefreshCurrentView() {
    if (IUIController* controller = GetController())
        RefreshView(controller->GetCurrentViewId());
}

void CEditModel::ReloadCurrentView() {
    IUIController* controller = GetController();
    const ComPtr<IParameterAccess> access = QueryServices<IParameterAccess>();
    if (!controller || !access)
        return;
    const CBlockEvents rebuilding(m_rebuilding);
    const LONG viewId = controller->GetCurrentViewId();
    Bstr layout;
    ThrowIfFailed(
        access->GetMenuLayoutDescription(Bstr(GetControlName()).Get(), m_parameterSet, viewId, layout.Put()),
        L"The DTM gave no menu layout");
    // The new layout replaces the view of the same id.
    controller->LoadLayout(layout.Str());
    controller->ShowView(viewId);
    RefreshCurrentView();
}

void CEditModel::EnableCommands(bool enable) {
    IUIController* controller = GetController();
    if (!controller)
        return;
    enable = enable && TakesCommands();
    if (IActionArea* actions = controller->GetActionArea())
        actions->EnableAllButtons(enable);
    if (IToolbarArea* toolbar = controller->GetToolbarArea()) {
        toolbar->EnableButton(kNavigationTreeCommand, enable);
        toolbar->EnableButton(kPrintCommand, enable);
    }
}

void CEditModel::EnableApply() {
    EnableAction(kApplyAction, true);
}

void CEditModel::ShowPending() {
    EnableAction(kApplyAction, m_pending && m_dataSet == DataSet::Open);
}

void CEditModel::ShowCommands() {
    EnableCommands(m_dataSet == DataSet::Open);
    ShowPending();
}

void CEditModel::ShowOwnCommands() {
    ShowCommands();
    // OK and Apply as the views' states say.
    OnViewStateChanged(0);
}

// ---------------------------------------------------------------- notifications

void CEditModel::UpdateUI(LONG code, const std::wstring& text) {
    // A method page claims its notifications, yet the data set's own follow here as well.
    MethodProxy().UpdateUI(code, text);
    IUIController* controller = GetController();
    if (!controller)
        return;
    switch (code) {
    case ToCode(UINotificationCode::DTMStatus):
        Quietly([&] { OnStatusNotification(text); });
        break;
    case ToCode(UINotificationCode::ParameterWritten):
        Quietly([&] { ReloadCurrentView(); });
        break;
    case ToCode(UINotificationCode::ReloadLayout):
        Quietly([&] { RebuildLayout(); });
        break;
    case ToCode(UINotificationCode::UploadFinished):
        OnTransferEnded();
        Quietly([&] { RebuildLayout(); });
        OnUploadFinished(text);
        break;
    case ToCode(UINotificationCode::EditsDiscarded):
        Quietly([&] { OnEditsDiscarded(text); });
        break;
    case ToCode(UINotificationCode::EditsApplied):
        Quietly([&] { OnEditsApplied(text); });
        break;
    case ToCode(UINotificationCode::EditsNotApplied):
        Quietly([&] { OnEditsNotApplied(text); });
        break;
    case ToCode(UINotificationCode::DownloadStarted):
    case ToCode(UINotificationCode::UploadStarted):
        OnTransferStarted(code, text);
        ShowCommands();
        controller->RefreshAllViews();
        break;
    case ToCode(UINotificationCode::DownloadFinished): {
        OnTransferEnded();
        const CBlockEvents rebuilding(m_rebuilding);
        const LONG viewId = controller->GetCurrentViewId();
        ShowCommands();
        controller->RemoveAllViews();
        ShowViewById(viewId);
        if (INavigationArea* navigation = controller->GetNavigationArea())
            navigation->RefreshItemStates();
        break;
    }
    default:
        break;
    }
}

void CEditModel::OnTransferStarted(LONG code, const std::wstring& notice) {
    // The transfer took the data set as committed: the upload dropped the
    // unapplied edits on its own, the download after asking the user, and
    // the DTM names the windows whose entries went. This news may come after
    // the transfer has ended, and an entry this window took since is not
    // among them: it stays pending, this window's own. What another window
    // entered is shown here again when the views are read.
    const std::optional<XmlDocument> document = CGlobalUtilities::LoadXMLDocument(notice);
    const bool own = document && NamesWindow(*document, GetInvokeId());
    const bool anyDropped = document && document->SelectSingleNode(L"/EditsDiscarded/EntriesOf");
    const bool dropped = m_pending && (own || (!m_entered && anyDropped));
    if (own || !m_entered) {
        m_pending = false;
        m_entered = false;
    }
    if (dropped && code == ToCode(UINotificationCode::UploadStarted))
        m_uploadDiscardedEdits = true;
    // What was typed and not yet confirmed is no edit the transfer dropped:
    // the DTM answers it now, while the field can still say why.
    EndTyping();
    AskWhetherHeld(DataSet::HeldForTransfer);
}

void CEditModel::OnTransferEnded() {
    // Another transfer may hold the data set still; a window opened while one
    // was underway hears only its end.
    AskWhetherHeld(DataSet::Open);
}

void CEditModel::AskWhetherHeld(DataSet unanswered) {
    m_dataSet = unanswered;
    const ComPtr<IDTMBaseServices> services = GetDTMBaseServices();
    Variant value;
    if (!services || FAILED(services->GetItem(Bstr(kDataSetHeldForTransferItem).Get(), &value)) ||
        value.vt != VT_BSTR)
        return;
    const std::wstring held = BstrText(value.bstrVal);
    if (held == L"1")
        m_dataSet = DataSet::HeldForTransfer;
    else if (held == L"0")
        m_dataSet = DataSet::Open;
}

void CEditModel::EndTyping() {
    if (IUIController* controller = GetController())
        controller->EndTyping();
}

void CEditModel::OnUploadFinished(const std::wstring& outcome) {
    if (!std::exchange(m_uploadDiscardedEdits, false))
        return;
    // Only a successful upload replaced the data set; a failed or cancelled
    // one left it as stored, without the edits all the same.
    if (outcome == CTransferOutcome::kSuccess)
        ShowMessage(L"OFFLINEUI_UPLOAD_DISCARDED_EDITS");
    else if (outcome == CTransferOutcome::kCanceled)
        ShowMessage(L"OFFLINEUI_UPLOAD_CANCELED_DISCARDED_EDITS");
    else
        ShowMessage(L"OFFLINEUI_UPLOAD_FAILED_DISCARDED_EDITS");
}

void CEditModel::OnEditsDiscarded(const std::wstring& notice) {
    const auto document = CGlobalUtilities::LoadXMLDocument(notice);
    if (!document || !m_descriptions)
        return;
    // Its own discard is no news: the window closes, or shows what is stored already.
    if (CGlobalUtilities::GetNodeValue(document->Node(), L"/EditsDiscarded/@discardedBy", L"") ==
        GetInvokeId())
        return;
    // The DTM names the windows whose entries the discard dropped. An entry of
    // this window that an apply took, or typed after the discard was asked
    // for, is not among them: it stays this window's.
    const bool dropped = NamesWindow(*document, GetInvokeId());
    if (dropped || !m_entered) {
        m_pending = false;
        m_entered = false;
    }
    if (dropped)
        m_closeWhenApplied = false;
    ShowStoredValues();
    if (dropped)
        ShowMessage(L"OFFLINEUI_OTHER_WINDOW_DISCARDED_EDITS");
}

void CEditModel::OnEditsApplied(const std::wstring& appliedBy) {
    if (!m_descriptions)
        return;
    // The views were refreshed when Apply was pressed, maybe before the DTM
    // had stored the edits; they show the stored values once more. What this
    // window still counts as pending after its own apply stays so: an entry
    // taken since is in no apply yet. Another window's apply stored the edits
    // this one shared when it was asked for; an entry taken here since is in
    // no apply: the refresh shows it pending again, and it stays this
    // window's own, which its close discards.
    if (appliedBy != GetInvokeId())
        m_pending = false;
    else if (m_appliesUnconfirmed > 0)
        --m_appliesUnconfirmed;
    // An entry since OK keeps the window open for its own apply.
    if (m_closeWhenApplied && m_appliesUnconfirmed == 0 && !m_pending) {
        m_closeWhenApplied = false;
        RequestClose();
        return;
    }
    ShowStoredValues();
    if (!m_pending)
        m_entered = false;
}

void CEditModel::OnEditsNotApplied(const std::wstring& appliedBy) {
    if (appliedBy != GetInvokeId() || !m_descriptions)
        return;
    if (m_appliesUnconfirmed > 0)
        --m_appliesUnconfirmed;
    m_closeWhenApplied = false;
    ShowStoredValues();
    ShowMessage(L"OFFLINEUI_APPLY_NOT_STORED");
}

void CEditModel::RefreshViews() {
    for (ULONG viewId : std::vector<ULONG>(m_navigationViewIds))
        Quietly([&] { RefreshView(static_cast<LONG>(viewId)); });
    RefreshCurrentView();
}

void CEditModel::ShowStoredValues() {
    {
        const CBlockEvents rebuilding(m_rebuilding);
        RefreshViews();
    }
    ShowPending();
}

void CEditModel::RebuildLayout() {
    const CBlockEvents rebuilding(m_rebuilding);
    IUIController* controller = GetController();
    const LONG viewId = controller->GetCurrentViewId();
    controller->RemoveAllViews();
    LoadLayoutAndCollectViews();
    ShowViewById(viewId);
    ShowCommands();
}

void CEditModel::OnStatusNotification(const std::wstring& text) {
    const auto document = CGlobalUtilities::LoadXMLDocument(text);
    if (!document ||
        CGlobalUtilities::GetNodeValue(document->Node(), L"/DTMInfo/@languageChanged", L"0") != L"1")
        return;
    if (IActionArea* actions = GetController()->GetActionArea()) {
        actions->RemoveButton(kOkAction);
        actions->RemoveButton(kCancelAction);
        actions->RemoveButton(kApplyAction);
    }
    const CBlockEvents rebuilding(m_rebuilding);
    InitializeLayout();
}

// ---------------------------------------------------------------- events

bool CEditModel::HandleEvent(CUIEventBase* event) {
    // A field of a view that a rebuild takes away loses the focus: text the
    // user had not confirmed there is no entry.
    if (m_rebuilding && event && IsValueEvent(event->GetType()))
        return false;
    return HandleEventOfEditModel(event);
}

void CEditModel::OnEventHandled(CUIEventBase& event) {
    if (event.GetType() != eViewRequest)
        RefreshCurrentView();
}

bool CEditModel::OnAction(CActionEvent* event) {
    IUIController* controller = GetController();
    const ComPtr<IParameterAccess> access = QueryServices<IParameterAccess>();
    switch (event->GetActionId()) {
    case kOkAction:
        if (MethodRuns()) {
            ShowMessage(L"OFFLINEUI_CANNOT_APPLY_CLOSE_UI");
        } else {
            if (!ApplyChanges(access.Get()))
                break;
            // With edits sent, by this OK or an Apply or OK before it, the
            // window closes once the DTM says it stored them: an apply that
            // stored nothing leaves it open, saying so.
            if (m_appliesUnconfirmed > 0)
                m_closeWhenApplied = true;
            else
                RequestClose();
        }
        break;
    case kCancelAction:
        OnCancel(access.Get());
        break;
    case kApplyAction:
        if (MethodRuns())
            ShowMessage(L"OFFLINEUI_CANNOT_APPLY_DATA");
        else if (ApplyChanges(access.Get())) {
            EnableAction(kApplyAction, false);
            // Apply keeps the window open: the engineer went on working in it
            // after an OK whose apply still waits, so that OK closes it no more.
            m_closeWhenApplied = false;
        }
        break;
    case kNavigationTreeCommand:
        if (controller)
            controller->HideNavigationArea(event->GetCheckState() != 0);
        break;
    case kPrintCommand:
        CEditModelServices::RequestPrint(GetDTMBaseServices().Get(), kPrintKind);
        event->SetCheckState(2);
        break;
    default:
        break;
    }
    return true;
}

void CEditModel::OnCancel(IParameterAccess* access) {
    LONG answer = kNo;
    const ComPtr<IUserInteraction> user = QueryServices<IUserInteraction>();
    if (user && m_pending &&
        FAILED(user->ShowDialog(kQuestionBox, Bstr(Text(L"OFFLINEUI_MSGBOX_TITLE")).Get(),
                                Bstr(Text(L"OFFLINEUI_ASK_USER_CLOSE_UI")).Get(), kYesNoButtons, kYes,
                                &answer)))
        answer = kNo;
    if (answer != kYes && m_pending)
        return;
    if (MethodRuns()) {
        ShowMessage(L"OFFLINEUI_CANNOT_CLOSE_UI");
        return;
    }
    DiscardAndClose(access);
}

void CEditModel::DiscardAndClose(IParameterAccess* access) {
    if (!DiscardEdits(access)) {
        ShowMessage(L"OFFLINEUI_DISCARD_REFUSED");
        return;
    }
    RequestClose();
    m_pending = false;
    m_entered = false;
}

void CEditModel::RequestClose() {
    if (const ComPtr<IDTMBaseServices> services = GetDTMBaseServices())
        services->CloseRequest(Bstr(GetInvokeId()).Get());
}

bool CEditModel::ApplyChanges(IParameterAccess* access) {
    if (!m_pending)
        return true;
    if (!ManageEditSession(access, EditAction::ApplyEdits, GetInvokeId())) {
        ShowMessage(L"OFFLINEUI_APPLY_REFUSED");
        return false;
    }
    m_pending = false;
    m_entered = false;
    ++m_appliesUnconfirmed;
    RefreshViews();
    return true;
}

bool CEditModel::OnViewActivated(CViewActivatedEvent* event) {
    m_previousViewId = m_currentViewId;
    m_currentViewId = static_cast<ULONG>(event->GetViewId());
    m_services.RecordActivation(m_currentViewId);
    ReleaseOldViews();
    return true;
}

void CEditModel::ReleaseOldViews() {
    // A method page stays whatever its age.
    m_services.ReleaseOldViews(GetController(),
                               [](ULONG viewId) { return viewId == CMethodProxy::kMethodViewId; });
}

bool CEditModel::OnViewRequest(CViewRequestEvent* event) {
    IUIController* controller = GetController();
    const LONG viewId = event->GetViewId();
    const ComPtr<IParameterAccess> access = QueryServices<IParameterAccess>();
    if (!controller || controller->GetView(viewId) || !access)
        return true;
    Bstr layout;
    ThrowIfFailed(
        access->GetMenuLayoutDescription(Bstr(GetControlName()).Get(), m_parameterSet, viewId, layout.Put()),
        L"The DTM gave no menu layout");
    controller->LoadLayout(layout.Str());
    return true;
}

// ---------------------------------------------------------------- value writes

bool CEditModel::OnValueEntered(CUIEventBase& event,
                                const std::optional<CEditModelServices::EnteredValue>& entered, bool) {
    // Also while a transfer holds the data set: the DTM refuses the value
    // then, and the field shows why.
    const ComPtr<IParameterAccess> access = QueryServices<IParameterAccess>();
    if (CEditModelServices::WriteEnteredValue(access.Get(), m_parameterSet, event, entered, false) ==
        CEditModelServices::ValueAnswer::Accepted) {
        // The DTM keeps which window typed each entry, so that a discard tells only those whose entries went.
        const std::wstring parameterId = std::to_wstring(CConversions::to_ulong(entered->tag.c_str(), 10));
        ManageEditSession(access.Get(), EditAction::WriteParameter, parameterId + L";" + GetInvokeId());
        EnableApply();
        m_pending = true;
        m_entered = true;
    }
    return true;
}

bool CEditModel::OnTextDataSet(CTextDataSetEvent* event) {
    CEditModelBase::OnTextDataSet(event);
    // The view that was active before the last activation shows the value too.
    RefreshView(static_cast<LONG>(m_previousViewId));
    return true;
}

} // namespace offline_ui
