/*
 * Shows one page at a time beneath a tab strip and passes the work of a tabbed view on to that
 * page. A page's index is also its tab's index, and m_current must follow both. A click arrives as
 * a reflected TCN_SELCHANGE: SelectPage swaps the windows, the handler deactivates the old page,
 * activates the new one and tells the controller, and the new page is then moved into place.
 * Selecting by program swaps the windows without calling the handler. A tabbed view needs its
 * dialog created before pages are added, because WM_INITDIALOG creates the tab control.
 */
#include "ui/framework/TabbedViews.h"

#include "platform/windowing/MessageMap.h"
#include "platform/windowing/controls/TabControl.h"
#include "ui/framework/FrameDialogs.h"
#include "ui/framework/GlobalUtilities.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/UIEvents.h"

RECT TabDisplayRect(const RECT& client, DWORD style, int rows, const RECT& firstTab) {
    // An empty client area is returned unchanged, as the margins would turn it inside out.
    if (client.right <= client.left || client.bottom <= client.top)
        return client;
    RECT rect{client.left + CTabbedControl::kMargin, client.top + CTabbedControl::kMargin,
              client.right - CTabbedControl::kMargin, client.bottom - CTabbedControl::kMargin};
    const bool vertical = (style & TCS_VERTICAL) != 0;
    // The strip's thickness is its rows times one tab, measured across the strip: the width for
    // vertical tabs, the height otherwise. Two rows of tabs 20 high give 40 plus the spacing.
    const int strip = rows * (vertical ? firstTab.right - firstTab.left : firstTab.bottom - firstTab.top) +
                      CTabbedControl::kStripSpacing;
    // TCS_RIGHT and TCS_BOTTOM are the same bit, so vertical has to be settled before that bit can
    // be read.
    if (vertical && (style & TCS_RIGHT))
        rect.right = client.right - strip;
    else if (vertical)
        rect.left = client.left + strip;
    else if (style & TCS_BOTTOM)
        rect.bottom = client.bottom - strip;
    else
        rect.top = client.top + strip;
    return rect;
}

CTabbedControl::~CTabbedControl() {
    // After WM_DESTROY the list is already empty and this does nothing.
    DestroyPages();
}

WindowClassInfo CTabbedControl::GetWindowClassInfo() const {
    WindowClassInfo info;
    info.name = L"ZelmarTabbedControl";
    info.baseName = kTabControlClass;
    return info;
}

void CTabbedControl::DestroyPages() {
    for (std::unique_ptr<IApplicationView>& page : m_pages) {
        // The window goes before its page object, so the object still exists while the window is
        // being destroyed. The check skips windows that have already gone.
        if (::IsWindow(page->GetWindow()))
            ::DestroyWindow(page->GetWindow());
        page.reset();
    }
    m_pages.clear();
    m_current = -1;
}

void CTabbedControl::AddTab(const std::wstring& title, std::unique_ptr<IApplicationView> page, bool select,
                            int image, LPARAM data) {
    if (!page)
        return;
    // The window is taken now because page is null once it has moved into the list.
    Window window(page->GetWindow());
    window.ShowWindow(SW_HIDE);
    window.EnableWindow(FALSE);
    m_pages.push_back(std::move(page));
    ::TabControl(Hwnd()).InsertItem(static_cast<int>(m_pages.size()) - 1, title.c_str(), image, data);
    // Measured after the insertion: the first tab's rectangle needs a tab, and the new one may
    // have started another row. The result is mapped to the parent's coordinates, in which the
    // page windows are placed.
    RECT display = DisplayRect();
    ::MapWindowPoints(Hwnd(), GetParent(), &display);
    window.SetWindowPos(nullptr, display.left, display.top, display.right - display.left,
                        display.bottom - display.top, SWP_NOZORDER | SWP_SHOWWINDOW);
    // The first page is selected even if not asked for, so that a control with pages has a current
    // one.
    if (select || m_pages.size() == 1)
        SelectPage(static_cast<int>(m_pages.size()) - 1);
    else
        window.ShowWindow(SW_HIDE);
}

void CTabbedControl::SelectPage(int index) {
    // Selecting the current page again changes nothing, and an index without a page is ignored.
    if (index < 0 || index >= static_cast<int>(m_pages.size()) || index == m_current)
        return;
    bool focusInside = false;
    if (IApplicationView* old = CurrentPage()) {
        Window window(old->GetWindow());
        // The focus must be looked up before the old page is disabled and hidden, since it may not
        // stay there afterwards.
        const HWND focus = ::GetFocus();
        focusInside = focus && (focus == window.Hwnd() || ::IsChild(window.Hwnd(), focus));
        window.EnableWindow(FALSE);
        window.ShowWindow(SW_HIDE);
    }
    m_current = index;
    ::TabControl tabs(Hwnd());
    // After a click the control has already moved its selection; after a call by program it has
    // not.
    if (tabs.GetCurSel() != index)
        tabs.SetCurSel(index);
    Window window(m_pages[index]->GetWindow());
    window.EnableWindow(TRUE);
    window.ShowWindow(SW_SHOW);
    if (focusInside) {
        // The focus moves on only if it was in the old page: to the new page's first tab stop or,
        // without one, to the tab control.
        const HWND first = ::GetNextDlgTabItem(window.Hwnd(), nullptr, FALSE);
        ::SetFocus(first ? first : Hwnd());
    }
    window.Invalidate();
}

IApplicationView* CTabbedControl::CurrentPage() const {
    return m_current >= 0 ? m_pages[m_current].get() : nullptr;
}

RECT CTabbedControl::DisplayRect() const {
    // Without tabs the rectangle stays zero, and the strip shrinks to its spacing.
    RECT firstTab{0, 0, 0, 0};
    ::TabControl tabs(Hwnd());
    tabs.GetItemRect(0, &firstTab);
    return TabDisplayRect(ClientRect(), GetStyle(), tabs.GetRowCount(), firstTab);
}

void CTabbedControl::MoveCurrentPage() {
    // Hidden pages are not moved along; the selection handler calls this again once a page is
    // shown.
    IApplicationView* page = CurrentPage();
    if (!page)
        return;
    RECT display = DisplayRect();
    ::MapWindowPoints(Hwnd(), GetParent(), &display);
    Window window(page->GetWindow());
    window.MoveWindow(display, TRUE);
    window.Invalidate();
}

void CTabbedControl::CreateFonts() {
    NONCLIENTMETRICS metrics;
    if (!SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return;
    // The control uses a font without owning it, so the fonts are kept in members that outlive the
    // call.
    LOGFONT font = metrics.lfMessageFont;
    m_upright.reset(CreateFontIndirect(&font));
    // Angles are in tenths of a degree, counterclockwise: 900 makes text read upwards for tabs on
    // the left, 2700 downwards for tabs on the right.
    font.lfEscapement = font.lfOrientation = 900;
    m_turnedLeft.reset(CreateFontIndirect(&font));
    font.lfEscapement = font.lfOrientation = 2700;
    m_turnedRight.reset(CreateFontIndirect(&font));
    const DWORD style = GetStyle();
    HFONT__* shown = !(style & TCS_VERTICAL) ? m_upright.get()
                     : (style & TCS_RIGHT)   ? m_turnedRight.get()
                                             : m_turnedLeft.get();
    SetFont(shown, FALSE);
}

void CTabbedControl::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                          bool& handled) {
    switch (message) {
    case WM_CREATE:
        // The base control has to set itself up before it can take a font; -1 means that creation
        // failed.
        result = DefWindowProc(message, wParam, lParam);
        handled = true;
        if (result != -1)
            CreateFonts();
        return;
    case WM_WINDOWPOSCHANGED:
        // The default handling runs first, so that the tab rows are measured at the new size.
        result = DefWindowProc(message, wParam, lParam);
        handled = true;
        MoveCurrentPage();
        return;
    case OCM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->code != TCN_SELCHANGE)
            return;
        // Read before SelectPage changes it; the handler needs both pages.
        IApplicationView* previous = CurrentPage();
        SelectPage(::TabControl(Hwnd()).GetCurSel());
        if (m_handler)
            m_handler->OnTabChanged(CurrentPage(), previous);
        // The page may have been hidden during a resize, so it still needs its place.
        MoveCurrentPage();
        result = 0;
        handled = true;
        return;
    }
    case WM_DESTROY:
        // The message stays unhandled, so the control's own clean-up follows.
        DestroyPages();
        return;
    default:
        return;
    }
}

CTabbedApplicationViewBase::CTabbedApplicationViewBase() {
    m_tabs.SetHandler(this);
}

CTabbedApplicationViewBase::~CTabbedApplicationViewBase() {
    // Destroying the dialog takes the tab control with it, whose WM_DESTROY ends the pages while
    // m_tabs still exists.
    if (IsWindow())
        DestroyWindow();
}

HWND CTabbedApplicationViewBase::Create(HWND parent, LPARAM initParam) {
    return DialogObject::Create(parent, &kTabbedPageDialog, initParam);
}

void CTabbedApplicationViewBase::AddPage(const std::wstring& title, std::unique_ptr<IApplicationView> page) {
    m_tabs.AddTab(title, std::move(page));
}

void CTabbedApplicationViewBase::Activate() {
    m_active = true;
    // With no old page, this activates the current one and reports it to the controller.
    // Deactivate passes no new page, so it raises no event.
    OnTabChanged(m_tabs.CurrentPage(), nullptr);
}

void CTabbedApplicationViewBase::Deactivate() {
    m_active = false;
    OnTabChanged(nullptr, m_tabs.CurrentPage());
}

void CTabbedApplicationViewBase::UpdateControlData(const std::wstring& viewData) {
    // Data and notifications reach the current page alone and are dropped if there is none.
    // RefreshControlStates goes to the hidden pages too.
    if (IApplicationView* page = m_tabs.CurrentPage())
        page->UpdateControlData(viewData);
}

void CTabbedApplicationViewBase::UpdateControlData(const XmlDocument& viewData) {
    if (IApplicationView* page = m_tabs.CurrentPage())
        page->UpdateControlData(viewData);
}

void CTabbedApplicationViewBase::OnUpdateUI(LONG code, const std::wstring& text) {
    if (IApplicationView* page = m_tabs.CurrentPage())
        page->OnUpdateUI(code, text);
}

std::wstring CTabbedApplicationViewBase::GetControlList() {
    if (IApplicationView* page = m_tabs.CurrentPage())
        return page->GetControlList();
    // Without a page the answer is an empty list under this view's own id: 12 gives
    // <ListOfControls id="12"/>.
    return L"<ListOfControls id=\"" + CGlobalUtilities::ToString(m_viewId) + L"\"/>";
}

void CTabbedApplicationViewBase::RefreshControlStates() {
    for (const std::unique_ptr<IApplicationView>& page : m_tabs.Pages())
        page->RefreshControlStates();
}

void CTabbedApplicationViewBase::OnTabChanged(IApplicationView* newPage, IApplicationView* oldPage) {
    // The old page is deactivated before the new one is activated, and the event comes last, so
    // the controller hears of a page that is already active.
    if (oldPage)
        oldPage->Deactivate();
    if (!newPage)
        return;
    newPage->Activate();
    if (m_controller) {
        CViewActivatedEventImpl activated(static_cast<LONG>(newPage->GetViewId()));
        m_controller->HandleEvent(&activated);
    }
}

void CTabbedApplicationViewBase::ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM lParam,
                                                      LRESULT& result, bool& handled) {
    switch (message) {
    case WM_INITDIALOG:
        m_tabs.Create(Hwnd(), RECT{0, 0, 0, 0}, nullptr,
                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP);
        result = TRUE;
        handled = true;
        return;
    case WM_SIZE:
        // A size message can come before the tab control exists. Once it does, the new size makes
        // it move its current page as well.
        if (m_tabs.IsWindow())
            m_tabs.SetWindowPos(nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam),
                                SWP_NOZORDER | SWP_NOSENDCHANGING);
        handled = true;
        return;
    case WM_ERASEBKGND:
        // Reported as erased, which avoids flicker: the tab control covers the whole client area.
        result = TRUE;
        handled = true;
        return;
    default:
        return;
    }
}

void CGenericTabbedApplicationView::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam,
                                                         LPARAM lParam, LRESULT& result, bool& handled) {
    CTabbedApplicationViewBase::ProcessWindowMessage(hwnd, message, wParam, lParam, result, handled);
    // Sends notifications back to the control they came from. This is how the tab control gets its
    // own TCN_SELCHANGE as OCM_NOTIFY; without it a click would not change the page.
    if (!handled)
        handled = ReflectNotifications(hwnd, message, wParam, lParam, result);
}

CGenericTabbedPage::CGenericTabbedPage() : CGenericApplicationView(kTabbedPageDialog) {}
