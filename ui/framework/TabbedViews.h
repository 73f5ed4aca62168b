#pragma once
// A view that shows several pages under a tab control: the tabbed view, its
// tab control (which owns the pages), the page class and the callback the
// tab control reports page changes to. Nothing in the libraries builds
// them yet; the layout description builds generic views only.
// Thread: the control's window thread. Owner: the UI controller owns a
// registered tabbed view; the view owns its tab control, which owns the pages.
#include "platform/windowing/Dialog.h"
#include "platform/windowing/Gdi.h"
#include "platform/windowing/WindowObject.h"
#include "ui/framework/ApplicationViewBase.h"
#include "ui/framework/IApplicationView.h"

#include <memory>
#include <vector>

class ITabChangedHandler {
public:
    virtual ~ITabChangedHandler() = default;
    // Either page may be null.
    virtual void OnTabChanged(IApplicationView* newPage, IApplicationView* oldPage) = 0;
};

// The part of a tab control's client rectangle that shows the pages: the
// strip of tabs (rows times the first tab's extent plus 5) off the side that
// carries them and 3 pixels off the other three; an empty rectangle stays.
RECT TabDisplayRect(const RECT& client, DWORD style, int rows, const RECT& firstTab);

class CTabbedControl : public WindowObject {
public:
    static constexpr int kMargin = 3;
    static constexpr int kStripSpacing = 5;

    CTabbedControl() = default;
    ~CTabbedControl() override;

    void SetHandler(ITabChangedHandler* handler) { m_handler = handler; }
    // Takes the page; the first page added, or one added with select, becomes current.
    void AddTab(const std::wstring& title, std::unique_ptr<IApplicationView> page, bool select = false,
                int image = -1, LPARAM data = 0);
    // Ignores an index outside the pages or the current one.
    void SelectPage(int index);
    IApplicationView* CurrentPage() const;
    int CurrentIndex() const { return m_current; }
    const std::vector<std::unique_ptr<IApplicationView>>& Pages() const { return m_pages; }
    RECT DisplayRect() const;

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

protected:
    WindowClassInfo GetWindowClassInfo() const override;

private:
    struct FontDeleter {
        void operator()(HFONT__* font) const { DeleteObject(reinterpret_cast<HGDIOBJ>(font)); }
    };
    using Font = std::unique_ptr<HFONT__, FontDeleter>;

    void CreateFonts();
    void MoveCurrentPage();
    void DestroyPages();

    std::vector<std::unique_ptr<IApplicationView>> m_pages;
    int m_current = -1;
    Font m_upright;
    Font m_turnedLeft;                       // 90 degrees, for tabs on the left
    Font m_turnedRight;                      // 270 degrees, for tabs on the right
    ITabChangedHandler* m_handler = nullptr; // the owning view
};

class CTabbedApplicationViewBase : public DialogObject, public IApplicationView, public ITabChangedHandler {
public:
    CTabbedApplicationViewBase();
    ~CTabbedApplicationViewBase() override;

    HWND Create(HWND parent, LPARAM initParam = 0);
    virtual void AddPage(const std::wstring& title, std::unique_ptr<IApplicationView> page);
    virtual void SetViewId(ULONG viewId) { m_viewId = viewId; }
    CTabbedControl& TabControl() { return m_tabs; }

    ULONG GetViewId() override { return m_viewId; }
    HWND GetWindow() override { return Hwnd(); }
    bool IsActive() override { return m_active; }
    void Activate() override;
    void Deactivate() override;
    void UpdateControlData(const std::wstring& viewData) override;
    void UpdateControlData(const XmlDocument& viewData) override;
    void SetController(IUIController* controller) override { m_controller = controller; }
    void SetToolTip(HWND, const std::wstring&) override {}
    void RemoveToolTip(HWND) override {}
    void UpdateViewState(LONG) override {}
    LONG GetViewState() override { return 0; }
    void OnUpdateUI(LONG code, const std::wstring& text) override;
    // Without a page: an empty list with the tabbed view's own id.
    std::wstring GetControlList() override;
    void RefreshControlStates() override;

    void OnTabChanged(IApplicationView* newPage, IApplicationView* oldPage) override;

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

private:
    IUIController* m_controller = nullptr; // not owned
    bool m_active = false;
    ULONG m_viewId = 0;
    CTabbedControl m_tabs;
};

class CGenericTabbedApplicationView : public CTabbedApplicationViewBase {
public:
    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;
};

// A page of a tabbed view: a generic view on the page template.
class CGenericTabbedPage : public CGenericApplicationView {
public:
    CGenericTabbedPage();
};
