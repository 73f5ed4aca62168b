// The window frame of the control shell: the child windows, their layout on
// every size change, the splitter position, and the registrations that the
// control window's destruction gives back.
#include "ui/framework/FdtActiveXImpl.h"

#include "platform/windowing/controls/ToolTipControl.h"
#include "platform/windowing/controls/TreeViewControl.h"
#include "ui/framework/SharedIcons.h"
#include "ui/framework/ToolTipManager.h"

#include <algorithm>

namespace {

constexpr DWORD kFrameChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kTreeStyles = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
constexpr int kNavigationSlot = 0;
constexpr int kActionSlot = 2;

} // namespace

void CFdtActiveXImpl::OnInitDialog() {
    CSharedIcons::LoadIcons();
    m_controller.SetFocusCycle(&m_focusCycle);
    m_controller.SetSplitter(&m_splitter);
    m_controller.SetActionArea(&m_actionArea);
    m_controller.SetIdentificationArea(&m_identificationArea);
    m_controller.SetStatusArea(&m_statusArea);
    m_controller.SetToolbarArea(&m_toolbarArea);
    m_controller.SetNavigationArea(&m_navigationArea);
    m_navigationArea.SetController(&m_controller);
    m_actionArea.SetEventReceiver(&m_controller);
    m_toolbarArea.SetEventReceiver(&m_controller);
    CreateChildWindows();
}

void CFdtActiveXImpl::CreateChildWindows() {
    const HWND control = GetControlWindow();
    m_splitter.Create(control, {}, nullptr, kFrameChild, WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, 0);
    m_splitter.SetFullDrag(false);
    m_navigationArea.Create(m_splitter.Hwnd());
    m_navigationArea.ModifyStyle(0, kTreeStyles);
    m_statusArea.Create(control);
    m_statusArea.SetTextResource(&m_texts);
    if (m_toolbarArea.Create(control))
        m_toolbarArea.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    m_toolbarArea.SetTextResource(&m_texts);
    m_identificationArea.Create(control);
    if (m_actionArea.Create(control))
        m_actionArea.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    m_focusCycle.RegisterWindow(kActionSlot, m_actionArea.Hwnd());
    m_focusCycle.RegisterWindow(kNavigationSlot, m_navigationArea.Hwnd());
    m_splitter.SetSplitterPane(SPLIT_PANE_LEFT, m_navigationArea.Hwnd(), true);
    m_childrenCreated = true;
    ::PostMessage(control, WM_SIZE, 0, 0);
}

void CFdtActiveXImpl::OnSize() {
    if (!m_childrenCreated)
        return;
    RECT client;
    GetClientRect(GetControlWindow(), &client);
    const LONG width = Width(client);
    const LONG height = Height(client);
    LONG remaining = height;
    const LONG status = std::min<LONG>(height, m_statusArea.GetHeight());
    remaining -= status;
    const LONG toolbar = m_toolbarArea.IsVisible() ? std::min<LONG>(remaining, m_toolbarArea.GetHeight()) : 0;
    remaining -= toolbar;
    const LONG actions = m_actionArea.IsVisible() ? std::min<LONG>(remaining, m_actionArea.GetHeight()) : 0;
    remaining -= actions;
    const LONG identification = std::min<LONG>(remaining, m_identificationArea.GetHeight());
    remaining -= identification;
    const LONG panes = remaining;

    m_identificationArea.MoveWindow(0, 0, width, identification);
    m_toolbarArea.MoveWindow(0, identification, width, toolbar);
    m_splitter.MoveWindow(0, identification + toolbar, width, panes);
    m_statusArea.Move(0, height - status, width, status, true);
    m_actionArea.MoveWindow(0, identification + toolbar + panes, width, actions);
    m_actionArea.Invalidate();
    m_actionArea.UpdateWindow();
    // Hiding and showing the splitter repaints it and the current view whole.
    m_splitter.ShowWindow(SW_HIDE);
    m_splitter.ShowWindow(SW_SHOW);
}

void CFdtActiveXImpl::SetNavigationPanePosition() {
    if (!m_splitter.IsWindow())
        return;
    const double ratio = m_controller.GetNavigationPaneRatio();
    if (ratio == 0.0) {
        m_splitter.SetSplitterPos(m_controller.GetNavigationPaneWidth(), true);
        return;
    }
    RECT client;
    GetClientRect(GetControlWindow(), &client);
    m_splitter.SetSplitterPos(static_cast<int>(Width(client) * ratio), true);
}

void CFdtActiveXImpl::OnDestroy() {
    // However the window goes (Close, its host destroyed, an in-place
    // deactivation), nobody is left to show its pages or answer them: the DTM
    // is let go of as Close does, before the views go. A failure on the way
    // (the model's stop) ends here: the window still goes whole, and nothing
    // leaves the window's message.
    try {
        LetGoOfDtm();
    } catch (...) {
    }
    m_focusCycle.UnregisterWindow(kActionSlot);
    m_focusCycle.UnregisterWindow(kNavigationSlot);
    m_controller.DestroyAllViews();
    if (m_childrenCreated) {
        CSharedIcons::ReleaseIcons();
        m_childrenCreated = false;
    }
    // Only a reference this control took is given back.
    ReleaseToolTipHook();
}

bool CFdtActiveXImpl::OnToolTipText(NMHDR* header) {
    if (!header || header->code != TTN_GETDISPINFOW || !m_toolbarArea.IsWindow())
        return false;
    return m_toolbarArea.GetToolTipText(static_cast<UINT>(header->idFrom),
                                        reinterpret_cast<NMTTDISPINFOW*>(header)) != 0;
}
