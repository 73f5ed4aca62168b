/*
 * Holds the views by id, shows one of them at a time in the splitter's right pane, and passes
 * events to the edit model and updates to the areas and views. Methods that can change the layout
 * run inside a Call, which counts nesting so that the edit model hears of a new layout once, when
 * the outermost call ends. ShowView and HandleEvent lead into each other through the edit model,
 * so code here must expect to be re-entered. DestroyAllViews ends the work: it destroys the views
 * and then lets go of the splitter, areas and edit model.
 */
#include "ui/framework/UIController.h"

#include "platform/satellite/UserInterfaceCodes.h"
#include "platform/windowing/Window.h"
#include "platform/windowing/controls/SplitterWindow.h"
#include "ui/framework/FocusCycle.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/INavigationArea.h"
#include "ui/framework/IUIEditModel.h"
#include "ui/framework/IWindowVisibility.h"
#include "ui/framework/RestoringFlag.h"
#include "ui/framework/UIEvents.h"

#include "platform/com/ComError.h"

#include <utility>

namespace {
constexpr int kCurrentViewSlot = 1;
} // namespace

// Marks a controller call as under way for as long as the object lives. When LoadLayout runs
// inside HandleEvent the count is 2: the inner Call ends without a word and leaves m_layout set,
// and the outer one, at count 1, resets it and tells the edit model.
class CUIController::Call {
public:
    explicit Call(CUIController& controller) : m_controller(controller) { ++m_controller.m_callsUnderWay; }
    ~Call() {
        // The edit model's answer runs as part of this call: what it loads
        // in turn is no news to tell it again.
        if (m_controller.m_callsUnderWay == 1 &&
            std::exchange(m_controller.m_layout, Layout::AsItWas) == Layout::BuiltAnew &&
            m_controller.m_editModel) {
            try {
                m_controller.m_editModel->OnLayoutLoaded();
            } catch (...) {
                // The call that built the layout has ended; its caller is not to fail for the answer.
            }
            // The count is still 1 during the answer, so a LoadLayout made from it runs at 2 and
            // only sets the flag. Clearing it here keeps that from being reported by the next
            // call.
            m_controller.m_layout = Layout::AsItWas;
        }
        --m_controller.m_callsUnderWay;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    CUIController& m_controller;
};

CUIController::CUIController() = default;

CUIController::~CUIController() {
    // Views whose windows are gone already; only the objects remain.
    m_views.clear();
}

bool CUIController::HandleEvent(CUIEventBase* event) {
    // Declared first, so it runs after the flag is back to its previous value.
    struct EndNotice {
        CUIController& controller;
        ~EndNotice() {
            if (!controller.m_inEvent && controller.m_eventEnded)
                controller.m_eventEnded();
        }
    } endNotice{*this};
    // Locals are destroyed in reverse order: the flag is restored, then the Call ends and may
    // report a new layout, then m_eventEnded runs. In a nested event the flag goes back to true,
    // so only the outermost one gives the notice.
    const Call call(*this);
    CRestoringFlag inEvent(&m_inEvent);
    return m_editModel ? m_editModel->HandleEvent(event) : false;
}

void CUIController::ShowView(LONG viewId) {
    if (!m_splitter)
        return;
    const Call call(*this);
    IApplicationView* view = GetView(viewId);
    // The edit model may answer the request by adding the view, so the map is searched again. If
    // the id is still unknown, the pane keeps what it shows.
    if (!view && m_editModel) {
        // Straight to the edit model: asking for a view is no user event.
        CViewRequestEventImpl request(viewId);
        m_editModel->HandleEvent(&request);
        view = GetView(viewId);
    }
    if (!view)
        return;

    // The outgoing view is found by the window in the pane, not by m_currentViewId. Showing the
    // current view again takes the same path: it is deactivated and hidden, then shown and
    // activated.
    Window shown(m_splitter->GetSplitterPane(SPLIT_PANE_RIGHT));
    if (shown.IsWindow()) {
        if (IApplicationView* previous = FindViewByWindow(shown))
            previous->Deactivate();
        shown.ShowWindow(SW_HIDE);
    }
    Window window(view->GetWindow());
    if (!window.IsWindow())
        return;
    m_splitter->SetSplitterPane(SPLIT_PANE_RIGHT, window, true);
    window.ShowWindow(SW_SHOW);
    if (m_focusCycle)
        m_focusCycle->RegisterWindow(kCurrentViewSlot, window);
    view->Activate();
    // Set before the event goes out, so calls made while it is handled, such as UpdateUI, already
    // work on the new view.
    m_currentViewId = viewId;

    CViewActivatedEventImpl activated(viewId);
    // Unlike the view request above, this goes through HandleEvent and so counts as an event with
    // its end notice.
    HandleEvent(&activated);
}

void CUIController::UpdateView(LONG viewId, const std::wstring& controlData) {
    if (IApplicationView* view = GetView(viewId))
        view->UpdateControlData(controlData);
}

void CUIController::UpdateView(LONG viewId, const XmlDocument& viewData) {
    if (IApplicationView* view = GetView(viewId))
        view->UpdateControlData(viewData);
}

void CUIController::LoadLayout(const std::wstring& layoutDescription) {
    if (layoutDescription.empty() || !m_navigationArea || !m_layoutLoader)
        return;
    const Call call(*this);
    // Told also when the load fails part way: what it changed before stays.
    m_layout = Layout::BuiltAnew;
    m_layoutLoader(layoutDescription);
}

// Takes ownership only when it answers true. For a null view or an id already in use the caller
// keeps the pointer, and the view registered earlier stays.
bool CUIController::AddView(LONG viewId, IApplicationView* view) {
    if (!view || m_views.contains(viewId))
        return false;
    m_views.emplace(viewId, std::unique_ptr<IApplicationView>(view));
    return true;
}

HWND CUIController::GetApplicationAreaWindow() {
    return m_splitter ? m_splitter->Hwnd() : nullptr;
}

// Moves the focus only if no window of this thread has it, or if it is on the control or inside
// it; a focus elsewhere, such as in a host window, stays. Without a splitter only a missing focus
// is replaced.
void CUIController::TakeFocus(HWND window) {
    // The splitter holding the tree and the views sits in the control's own window.
    const HWND control = m_splitter ? ::GetParent(m_splitter->Hwnd()) : nullptr;
    const HWND focus = ::GetFocus();
    if (focus && focus != control && !(control && ::IsChild(control, focus)))
        return;
    ::SetFocus(window);
}

// Moves the focus from a field inside the current view to the view's own window, so the field
// loses it. IsChild is false for the view's window itself, so nothing happens when the focus is
// already there.
void CUIController::EndTyping() {
    if (IApplicationView* view = GetView(m_currentViewId)) {
        const HWND window = view->GetWindow();
        const HWND focus = ::GetFocus();
        if (window && focus && ::IsChild(window, focus))
            TakeFocus(window);
    }
}

void CUIController::RemoveAllViews() {
    const Call call(*this);
    m_layout = Layout::BuiltAnew;
    // Each entry leaves the map before its window is destroyed, so calls made during destruction
    // no longer find the view. Starting from begin() each time also copes with a map that changed
    // meanwhile.
    while (!m_views.empty()) {
        auto first = m_views.begin();
        std::unique_ptr<IApplicationView> view = std::move(first->second);
        m_views.erase(first);
        DestroyView(view.release());
    }
}

void CUIController::DestroyView(IApplicationView* view) {
    if (!view)
        return;
    // Deleted only on return, after DestroyWindow, so messages sent while the window is destroyed
    // still reach a living object.
    std::unique_ptr<IApplicationView> owned(view);
    Window window(owned->GetWindow());
    if (window.IsWindow())
        window.DestroyWindow();
}

// An unknown id does not count as a layout change. m_currentViewId is left alone, and GetView
// answers null for it once that view is gone.
void CUIController::RemoveView(LONG viewId) {
    auto entry = m_views.find(viewId);
    if (entry == m_views.end())
        return;
    const Call call(*this);
    m_layout = Layout::BuiltAnew;
    std::unique_ptr<IApplicationView> view = std::move(entry->second);
    m_views.erase(entry);
    DestroyView(view.release());
}

IApplicationView* CUIController::GetView(LONG viewId) {
    auto entry = m_views.find(viewId);
    return entry == m_views.end() ? nullptr : entry->second.get();
}

void CUIController::HideActionArea(bool hide) {
    if (m_actionWindow && m_actionWindow->IsWindow())
        m_actionWindow->ShowWindow(hide ? SW_HIDE : SW_SHOW);
    if (m_actionVisibility)
        m_actionVisibility->SetVisible(!hide);
    PostLayoutToControlWindow();
}

void CUIController::HideToolbar(bool hide) {
    if (m_toolbarVisibility)
        m_toolbarVisibility->SetVisible(!hide);
    PostLayoutToControlWindow();
}

// Hiding means showing the right pane alone; IsNavigationAreaHidden reads the same mode back.
void CUIController::HideNavigationArea(bool hide) {
    if (m_splitter)
        m_splitter->SetSinglePaneMode(hide ? SPLIT_PANE_RIGHT : SPLIT_PANE_NONE);
}

bool CUIController::IsNavigationAreaHidden() {
    return m_splitter && m_splitter->GetSinglePaneMode() == SPLIT_PANE_RIGHT;
}

void CUIController::ShowHelp(LONG viewId, LONG helpContextId) {
    if (m_editModel)
        m_editModel->ShowHelp(static_cast<ULONG>(viewId), helpContextId);
}

void CUIController::SetUserLevel(const std::wstring& userLevel) {
    if (userLevel == m_userLevel)
        return;
    // Stored before the refresh, so views that ask for the level get the new one. An unchanged
    // level returns earlier and costs no refresh.
    m_userLevel = userLevel;
    RefreshAllViews();
}

// Without an edit model nothing restricts input, so this and AcceptsInput answer true.
bool CUIController::IsEditable() {
    return m_editModel ? m_editModel->IsEditable() : true;
}

bool CUIController::AcceptsInput(LONG viewId) {
    return m_editModel ? m_editModel->AcceptsInput(viewId) : true;
}

void CUIController::RefreshAllViews() {
    // Walks the map itself, so a view must not be removed from it during its own refresh.
    for (auto& [id, view] : m_views)
        view->RefreshControlStates();
}

void CUIController::SetViewState(LONG viewId, LONG state) {
    if (m_navigationArea)
        m_navigationArea->SetItemState(viewId, state);
    if (m_editModel)
        m_editModel->OnViewStateChanged(static_cast<ULONG>(viewId));
}

void CUIController::UpdateUI(LONG code, const std::wstring& text) {
    const Call call(*this);
    // Applied before anyone is told, so receivers already find the new user level. A status that
    // is not XML throws here, and then no receiver hears of the update.
    if (code == ToCode(UINotificationCode::DTMStatus))
        ApplyStatus(text);
    // Areas that are not set stay in the list as null and are skipped. The cast gives the list a
    // single element type.
    for (IInternalUpdateUI* receiver : {m_actionUpdates, static_cast<IInternalUpdateUI*>(m_editModel),
                                        m_identificationUpdates, m_statusUpdates, m_toolbarUpdates}) {
        if (receiver)
            receiver->UpdateUI(code, text);
    }
    if (m_notifyAllViews) {
        for (auto& [id, view] : m_views)
            view->OnUpdateUI(code, text);
    } else if (IApplicationView* current = GetView(m_currentViewId)) {
        current->OnUpdateUI(code, text);
    }
}

void CUIController::SetActionArea(IActionArea* area, IInternalUpdateUI* updates,
                                  IWindowVisibility* visibility, Window* window) {
    m_actionArea = area;
    m_actionUpdates = updates;
    m_actionVisibility = visibility;
    m_actionWindow = window;
}

void CUIController::SetIdentificationArea(IIdentificationArea* area, IInternalUpdateUI* updates) {
    m_identificationArea = area;
    m_identificationUpdates = updates;
}

void CUIController::SetStatusArea(IStatusArea* area, IInternalUpdateUI* updates) {
    m_statusArea = area;
    m_statusUpdates = updates;
}

void CUIController::SetToolbarArea(IToolbarArea* area, IInternalUpdateUI* updates,
                                   IWindowVisibility* visibility) {
    m_toolbarArea = area;
    m_toolbarUpdates = updates;
    m_toolbarVisibility = visibility;
}

// The last match wins. A null argument would match a view without a window, so ShowView asks only
// after checking that the pane's window exists.
IApplicationView* CUIController::FindViewByWindow(HWND window) {
    IApplicationView* found = nullptr;
    for (auto& [id, view] : m_views) {
        if (view->GetWindow() == window)
            found = view.get();
    }
    return found;
}

// Unlike RemoveAllViews it opens no Call and sets no layout flag, so the edit model is not told.
// Active views are deactivated before they are destroyed.
void CUIController::DestroyAllViews() {
    if (m_focusCycle)
        m_focusCycle->UnregisterWindow(kCurrentViewSlot);
    while (!m_views.empty()) {
        auto first = m_views.begin();
        std::unique_ptr<IApplicationView> view = std::move(first->second);
        m_views.erase(first);
        try {
            if (view->IsActive())
                view->Deactivate();
            DestroyView(view.release());
        } catch (...) {
            // One failing view must not keep the others alive.
        }
    }
    // Cleared only after the loop, because a view may still call back while it is deactivated or
    // destroyed. Afterwards ShowView returns at once and HandleEvent answers false.
    m_splitter = nullptr;
    SetActionArea(nullptr, nullptr, nullptr, nullptr);
    SetIdentificationArea(nullptr, nullptr);
    SetStatusArea(nullptr, nullptr);
    SetToolbarArea(nullptr, nullptr, nullptr);
    m_navigationArea = nullptr;
    m_editModel = nullptr;
}

void CUIController::ApplyStatus(const std::wstring& text) {
    const std::optional<XmlDocument> status = CGlobalUtilities::LoadXMLDocument(text);
    if (!status)
        throw ComError(E_FAIL, L"The DTM status is no XML document");
    const std::wstring privateDialog =
        CGlobalUtilities::GetNodeValue(status->Node(), L"//@isPrivateDialogEnabled", L"");
    // A missing or empty attribute keeps the earlier setting. Only "1" turns it on; "0" and "true"
    // both turn it off.
    if (!privateDialog.empty())
        m_privateDialogEnabled = privateDialog == L"1";
    const std::wstring userLevel = CGlobalUtilities::GetNodeValue(status->Node(), L"//@userLevel", L"");
    if (!userLevel.empty())
        SetUserLevel(userLevel);
}

void CUIController::PostLayoutToControlWindow() {
    // Posted, not sent, so the control window lays itself out from the message loop after the
    // current call and not in the middle of it.
    if (m_splitter && m_splitter->IsWindow())
        ::PostMessage(m_splitter->GetParent(), WM_SIZE, 0, 0);
}
