/*
 * Shows a progress page while the DTM checks identity or builds consistency, then puts the
 * control's normal layout back. The DTM's notifications drive it: the first one of a run swaps the
 * layout, later ones change the text and bar of the consistency view, and a finishing one restores
 * the layout and resets the state. Initialize has to come first, as it supplies the controller,
 * the texts and the DTM interface that the other steps use. The state tells whether the page is
 * already up, so overlapping start codes do not load it twice.
 */
#include "online_ui/ConsistencyUploaderProxy.h"

#include "online_ui/ConsistencyView.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/satellite/IParameterAccess.h"
#include "platform/satellite/UserInterfaceCodes.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/TreeViewControl.h"
#include "ui/framework/INavigationArea.h"
#include "ui/framework/IStatusArea.h"
#include "ui/framework/ITextResource.h"
#include "ui/framework/IUIController.h"
#include "ui/text/Conversions.h"

#include <utility>

namespace online_ui {

namespace {
constexpr LONG kOnlineParameterSet = 2;
// Sent through ManageEditSession after a failed run, with the failure message as its data.
constexpr LONG kRepeatCheckAction = 11;
constexpr LONG kExclamation = 0;
constexpr wchar_t kProgressLayout[] =
    L"<UILayoutDescription><NavigationArea/><ApplicationArea enableIconTooltip='1' /></UILayoutDescription>";
} // namespace

CConsistencyUploaderProxy::CConsistencyUploaderProxy() = default;
CConsistencyUploaderProxy::~CConsistencyUploaderProxy() = default;

// Throws on a null DTM or one without IUserInteraction. The old interface is released first, so
// after a failure no earlier DTM stays in use; the control name is taken over only on success.
void CConsistencyUploaderProxy::Initialize(IUIController* controller, IUnknown* dtm, ITextResource* texts,
                                           const std::wstring& controlName) {
    m_controller = controller;
    m_texts = texts;
    m_userInteraction = nullptr;
    if (!dtm)
        throw ComError(E_POINTER, L"No DTM to show messages with");
    ThrowIfFailed(
        dtm->QueryInterface(IUserInteraction::kIid, reinterpret_cast<void**>(m_userInteraction.Put())),
        L"The DTM refused its user interaction");
    m_controlName = controlName;
}

// Returns true when the code was dealt with here, false to leave it to the caller.
bool CConsistencyUploaderProxy::HandleNotification(LONG code, const std::wstring& text) {
    switch (code) {
    case kShowProgress:
        if (m_state == kStateIdle) {
            m_state = kStateShown;
            ShowProgressLayout();
            SetStatus(L"ONLINE_CONSISTENCY_LOADING");
        }
        return true;
    case ToCode(UINotificationCode::IdentityCheckStarted):
        if (m_state == kStateIdle) {
            ShowProgressLayout();
            m_state = kStateShown;
        }
        m_state = kStateRunning;
        SetStatus(L"ONLINE_CHECKING_IDENTITY_START");
        SetProgress(0);
        return true;
    case ToCode(UINotificationCode::IdentityCheckFinished):
        SetStatus(L"ONLINE_CHECKING_IDENTITY_END");
        SetProgress(100);
        Finish();
        return true;
    case ToCode(UINotificationCode::ConsistencyStarted):
        // When the page is already up, from kShowProgress for instance, only the text and bar
        // start again.
        if (m_state == kStateIdle) {
            ShowProgressLayout();
            m_state = kStateShown;
        }
        SetStatus(L"ONLINE_CONSISTENCY_START");
        SetProgress(0);
        return true;
    case ToCode(UINotificationCode::ConsistencyProgress): {
        m_state = kStateRunning;
        const std::uint32_t percent = CConversions::to_uint(text.c_str(), 10);
        SetStatus(L"ONLINE_CONSISTENCY_INPROGRESS");
        // Limited before the cast, so the bar gets 0 to 100: a parsed 250 becomes 100, 42 stays
        // 42.
        SetProgress(static_cast<int>(percent > 100 ? 100 : percent));
        return true;
    }
    case ToCode(UINotificationCode::ConsistencyFinished):
        m_state = kStateShown;
        // Any other text closes the page without a result message. The result is set before
        // Finish, which lets go of the view.
        if (text == L"success")
            SetStatus(L"ONLINE_CONSISTENCY_SUCCESS");
        else if (text == L"error")
            ReportFailure();
        Finish();
        return true;
    case ToCode(UINotificationCode::ParameterWritten):
        // Claimed only while a run is in progress or its page is shown; when idle the caller gets
        // it.
        return m_state != kStateIdle;
    default:
        return false;
    }
}

// The view shows the failure even when no message box can be raised.
void CConsistencyUploaderProxy::ReportFailure() {
    SetStatus(L"ONLINE_CONSISTENCY_FAILURE");
    if (!m_texts || !m_userInteraction)
        return;
    const std::wstring title = m_texts->GetText(L"ONLINEUI_MSGBOX_TITLE");
    const std::wstring message = m_texts->GetText(L"ERROR_CREATING_ONLINE_CONSISTENCY");
    m_userInteraction->ShowMessage(kExclamation, Bstr(title).Get(), Bstr(message).Get());
    ComPtr<IParameterAccess> parameters;
    // Parameter access is optional here: without it the request is skipped, whereas RestoreLayout
    // throws.
    if (SUCCEEDED(m_userInteraction->QueryInterface(IParameterAccess::kIid,
                                                    reinterpret_cast<void**>(parameters.Put())))) {
        VARIANT_BOOL queued = VARIANT_FALSE;
        parameters->ManageEditSession(kOnlineParameterSet, kRepeatCheckAction, Bstr(message).Get(), &queued);
    }
}

void CConsistencyUploaderProxy::ShowProgressLayout() {
    if (!m_controller)
        return;
    // Read before the layout changes, so that RestoreLayout can write the same message back.
    if (IStatusArea* status = m_controller->GetStatusArea())
        m_messageBefore = status->GetText();
    m_controller->HideNavigationArea(true);
    m_controller->HideToolbar(true);
    m_controller->LoadLayout(kProgressLayout);
    m_controller->ShowView(CConsistencyView::kViewId);
    // Null when the controller has no such view; SetStatus and SetProgress then do nothing.
    m_view = dynamic_cast<CConsistencyView*>(m_controller->GetView(CConsistencyView::kViewId));
}

// Fetches the layout anew from the DTM by control name, so nothing of the old one is kept except
// the status message. Throws when the DTM refuses.
void CConsistencyUploaderProxy::RestoreLayout() {
    if (!m_controller || !m_userInteraction)
        return;
    ComPtr<IParameterAccess> parameters;
    ThrowIfFailed(
        m_userInteraction->QueryInterface(IParameterAccess::kIid, reinterpret_cast<void**>(parameters.Put())),
        L"The DTM refused its parameter access");
    Bstr layout;
    ThrowIfFailed(
        parameters->GetLayoutDescription(Bstr(m_controlName).Get(), kOnlineParameterSet, layout.Put()),
        L"The DTM gave no layout");
    m_controller->LoadLayout(layout.Str());
    INavigationArea* navigation = m_controller->GetNavigationArea();
    if (navigation)
        navigation->ExpandAll();
    m_controller->HideNavigationArea(false);
    m_controller->HideToolbar(false);
    m_view = nullptr;
    // The tree selects the view shown, so that it never marks another page.
    const auto* tree = dynamic_cast<const Window*>(navigation);
    // Without a navigation area, a window behind it or a root entry, this ends in null and no view
    // is selected.
    const HTREEITEM first = tree ? TreeViewControl(tree->Hwnd()).GetRootItem() : nullptr;
    if (const NavigationItem* item = first ? navigation->GetItemData(first) : nullptr) {
        const LONG viewId = item->viewId;
        m_controller->ShowView(viewId);
        navigation->SelectView(viewId);
    }
    // After the view it told of has gone, as that clears it.
    const std::wstring message = std::exchange(m_messageBefore, {});
    if (IStatusArea* status = m_controller->GetStatusArea(); status && !message.empty())
        status->SetText(message);
}

void CConsistencyUploaderProxy::Finish() {
    RestoreLayout();
    ResetState();
}

// Compares the remembered pointer with the controller's current view and never dereferences it, so
// a view already destroyed yields null.
CConsistencyView* CConsistencyUploaderProxy::View() const {
    // The controller may have dropped the view since the layout was shown.
    return m_view && m_controller && m_controller->GetView(CConsistencyView::kViewId) == m_view ? m_view
                                                                                                : nullptr;
}

void CConsistencyUploaderProxy::SetStatus(const wchar_t* key) {
    if (CConsistencyView* view = View(); view && m_texts)
        view->SetText(m_texts->GetText(key));
}

void CConsistencyUploaderProxy::SetProgress(int position) {
    if (CConsistencyView* view = View())
        view->SetProgress(position);
}

} // namespace online_ui
