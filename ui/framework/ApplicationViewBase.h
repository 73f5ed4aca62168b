#pragma once
// The shared base of the application views: a child dialog of parameter
// controls that scrolls when they do not fit, with one tooltip window for
// the controls' texts, the controls by id and the layout manager that
// places them. The generic view adds only the reflection of its children's
// notifications; the online views add windows of their own.
// Thread: the control's window thread. Owner: the UI controller once
// registered; the view owns its controls, layout manager and tooltip.
#include "platform/windowing/Dialog.h"
#include "platform/windowing/controls/ScrollView.h"
#include "platform/windowing/controls/ToolTipControl.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IApplicationViewLayout.h"

#include <map>
#include <memory>

class IFdtControl;
class ILayoutManager;
class ITextResource;

class CApplicationViewBase : public DialogObject, public IApplicationView, public IApplicationViewLayout {
public:
    explicit CApplicationViewBase(const DialogTemplate& dialog);
    ~CApplicationViewBase() override;

    // The window from the view's template, hidden, as a child of the parent.
    HWND Create(HWND parent, LPARAM initParam = 0);

    virtual void SetViewId(ULONG viewId) { m_viewId = viewId; }
    void SetTextResource(ITextResource* texts) { m_texts = texts; }
    // Takes the control; one whose id is taken is destroyed and refused (false).
    bool AddControl(std::unique_ptr<IFdtControl> control);

    ULONG GetViewId() override { return m_viewId; }
    HWND GetWindow() override { return Hwnd(); }
    bool IsActive() override { return m_active; }
    void Activate() override;
    void Deactivate() override;
    void UpdateControlData(const std::wstring& viewData) override;
    void UpdateControlData(const XmlDocument& viewData) override;
    void SetController(IUIController* controller) override { m_controller = controller; }
    void SetToolTip(HWND window, const std::wstring& text) override;
    void RemoveToolTip(HWND window) override;
    void UpdateViewState(LONG ignored) override;
    LONG GetViewState() override { return m_viewState; }
    void OnUpdateUI(LONG, const std::wstring&) override {}
    std::wstring GetControlList() override;
    void RefreshControlStates() override;

    ILayoutManager* GetLayoutManager() override { return m_layoutManager.get(); }
    void SetLayoutManager(ILayoutManager* manager) override;
    void SetScrollSize(int width, int height) override;
    SIZE GetScrollSize() const { return m_scroll.GetScrollSize(); }

    // The size tooltips are registered with; the record this layer defines.
    static constexpr UINT kToolInfoSize = sizeof(TOOLINFOW);
    HWND GetToolTipWindow() const { return m_toolTip; }

    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

protected:
    IUIController* Controller() const { return m_controller; }
    ITextResource* TextResource() const { return m_texts; }

private:
    void OnInitDialog();
    void CreateToolTip();
    void DestroyControls();

    const DialogTemplate& m_dialog;
    IUIController* m_controller = nullptr; // not owned
    ULONG m_viewId = 0;
    std::unique_ptr<ILayoutManager> m_layoutManager;
    ITextResource* m_texts = nullptr; // not owned
    std::map<ULONG, std::unique_ptr<IFdtControl>> m_controls;
    HWND m_toolTip = nullptr;
    bool m_active = false;
    LONG m_viewState = 0;
    UINT m_toolInfoSize = 0;
    ScrollView m_scroll;
};

// The view the layout description builds for every generic view element:
// the base on dialog 106, reflecting its children's notifications back to them.
class CGenericApplicationView : public CApplicationViewBase {
public:
    CGenericApplicationView();
    void ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              bool& handled) override;

protected:
    explicit CGenericApplicationView(const DialogTemplate& dialog) : CApplicationViewBase(dialog) {}
};

// The major version of the browser whose tooltips the views imitate, read
// from the registry; 0 when it is missing or unreadable. 5 and above give
// balloon tooltips.
ULONG BrowserMajorVersion();
