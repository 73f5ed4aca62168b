#pragma once
// The hub of one control's user interface: keeps the views by id and shows
// one in the splitter's right pane, hands UI events to the edit model with
// the in-event flag up, fans the DTM's notifications out to the frame areas,
// the edit model and the current view, and keeps the control-wide settings.
// Every road that builds views or the navigation anew passes here: the edit
// model hears of it once, when the outermost call under way ends.
// Thread: the control's window thread. Owner: the control shell (a member);
// it owns the registered views, not the areas, splitter or edit model.
#include "ui/framework/IUIController.h"

#include <functional>
#include <map>
#include <memory>

class IInternalUpdateUI;
class IUIEditModel;
class IWindowVisibility;
class CFocusCycle;
class SplitterWindow;
class Window;

class CUIController : public IUIController {
public:
    CUIController();
    ~CUIController() override;
    CUIController(const CUIController&) = delete;
    CUIController& operator=(const CUIController&) = delete;

    bool HandleEvent(CUIEventBase* event) override;
    void ShowView(LONG viewId) override;
    void UpdateView(LONG viewId, const std::wstring& controlData) override;
    void UpdateView(LONG viewId, const XmlDocument& viewData) override;
    void LoadLayout(const std::wstring& layoutDescription) override;
    bool AddView(LONG viewId, IApplicationView* view) override;
    HWND GetApplicationAreaWindow() override;
    void TakeFocus(HWND window) override;
    void EndTyping() override;
    void RemoveAllViews() override;
    void DestroyView(IApplicationView* view) override;
    void RemoveView(LONG viewId) override;
    LONG GetCurrentViewId() override { return m_currentViewId; }
    IIdentificationArea* GetIdentificationArea() override { return m_identificationArea; }
    IActionArea* GetActionArea() override { return m_actionArea; }
    IStatusArea* GetStatusArea() override { return m_statusArea; }
    IToolbarArea* GetToolbarArea() override { return m_toolbarArea; }
    INavigationArea* GetNavigationArea() override { return m_navigationArea; }
    IApplicationView* GetView(LONG viewId) override;
    void HideActionArea(bool hide) override;
    void HideToolbar(bool hide) override;
    void HideNavigationArea(bool hide) override;
    bool IsNavigationAreaHidden() override;
    bool IsDataSetLocked() override { return m_dataSetLocked; }
    void SetDataSetLocked(bool locked) override { m_dataSetLocked = locked; }
    bool IsPrivateDialogEnabled() override { return m_privateDialogEnabled; }
    void SetPrivateDialogEnabled(bool enabled) override { m_privateDialogEnabled = enabled; }
    void SetNavigationPaneWidth(int pixels) override { m_navigationPaneWidth = pixels; }
    void SetNavigationPaneRatio(double ratio) override { m_navigationPaneRatio = ratio; }
    void ShowHelp(LONG viewId, LONG helpContextId) override;
    void SetUserLevel(const std::wstring& userLevel) override;
    std::wstring GetUserLevel() override { return m_userLevel; }
    bool IsEditable() override;
    bool AcceptsInput(LONG viewId) override;
    void RefreshAllViews() override;
    void SetControlName(const std::wstring& name) override { m_controlName = name; }
    std::wstring GetControlName() override { return m_controlName; }
    void SetViewState(LONG viewId, LONG state) override;
    void SetTextResource(ITextResource* texts) override { m_texts = texts; }
    ITextResource* GetTextResource() override { return m_texts; }
    void SetNotifyAllViews(bool notifyAll) override { m_notifyAllViews = notifyAll; }
    bool IsHandlingEvent() override { return m_inEvent; }

    // A notification of the DTM: status settings first (code 1), then the
    // areas, the edit model and the current view. A status text that is no
    // XML raises ComError.
    void UpdateUI(LONG code, const std::wstring& text);
    // Not owned; null detaches.
    void SetEditModel(IUIEditModel* editModel) { m_editModel = editModel; }
    // Builds navigation entries and views from a layout description; the
    // control library that carries the parser sets it.
    void SetLayoutLoader(std::function<void(const std::wstring&)> loader) {
        m_layoutLoader = std::move(loader);
    }
    // Called when the outermost UI event has been handled (also after a failure).
    void SetEventEndHandler(std::function<void()> handler) { m_eventEnded = std::move(handler); }

    // The frame, set by the shell before the child windows exist; none is owned.
    void SetFocusCycle(CFocusCycle* focusCycle) { m_focusCycle = focusCycle; }
    void SetSplitter(SplitterWindow* splitter) { m_splitter = splitter; }
    void SetActionArea(IActionArea* area, IInternalUpdateUI* updates, IWindowVisibility* visibility,
                       Window* window);
    void SetIdentificationArea(IIdentificationArea* area, IInternalUpdateUI* updates);
    void SetStatusArea(IStatusArea* area, IInternalUpdateUI* updates);
    void SetToolbarArea(IToolbarArea* area, IInternalUpdateUI* updates, IWindowVisibility* visibility);
    void SetNavigationArea(INavigationArea* area) { m_navigationArea = area; }
    // An area object that is all of these at once.
    template <class Area> void SetActionArea(Area* area) { SetActionArea(area, area, area, area); }
    template <class Area> void SetIdentificationArea(Area* area) { SetIdentificationArea(area, area); }
    template <class Area> void SetStatusArea(Area* area) { SetStatusArea(area, area); }
    template <class Area> void SetToolbarArea(Area* area) { SetToolbarArea(area, area, area); }

    int GetNavigationPaneWidth() const { return m_navigationPaneWidth; }
    double GetNavigationPaneRatio() const { return m_navigationPaneRatio; }
    // The registered view owning the window (the last in id order), or null.
    IApplicationView* FindViewByWindow(HWND window);
    // On the control window's destruction: every view deactivated and
    // destroyed, a failing one skipped; the frame references cleared.
    void DestroyAllViews();

private:
    // One call of the controller (an event, a notification, a layout load, a
    // removal, a view shown), maybe inside another; the outermost one's end
    // tells the edit model of a layout built anew under it.
    class Call;
    // What the calls under way did to the views and the navigation.
    enum class Layout { AsItWas, BuiltAnew };

    void ApplyStatus(const std::wstring& text);
    void PostLayoutToControlWindow();

    CFocusCycle* m_focusCycle = nullptr;
    int m_navigationPaneWidth = -1;
    double m_navigationPaneRatio = 0.0;
    std::map<LONG, std::unique_ptr<IApplicationView>> m_views;
    SplitterWindow* m_splitter = nullptr;
    IActionArea* m_actionArea = nullptr;
    IInternalUpdateUI* m_actionUpdates = nullptr;
    IWindowVisibility* m_actionVisibility = nullptr;
    Window* m_actionWindow = nullptr;
    IIdentificationArea* m_identificationArea = nullptr;
    IInternalUpdateUI* m_identificationUpdates = nullptr;
    IStatusArea* m_statusArea = nullptr;
    IInternalUpdateUI* m_statusUpdates = nullptr;
    INavigationArea* m_navigationArea = nullptr;
    std::function<void(const std::wstring&)> m_layoutLoader;
    IToolbarArea* m_toolbarArea = nullptr;
    IInternalUpdateUI* m_toolbarUpdates = nullptr;
    IWindowVisibility* m_toolbarVisibility = nullptr;
    IUIEditModel* m_editModel = nullptr;
    bool m_dataSetLocked = false;
    bool m_privateDialogEnabled = false;
    LONG m_currentViewId = -1;
    ITextResource* m_texts = nullptr;
    std::wstring m_userLevel;
    std::wstring m_controlName;
    bool m_notifyAllViews = false;
    bool m_inEvent = false;
    std::function<void()> m_eventEnded;
    int m_callsUnderWay = 0;
    Layout m_layout = Layout::AsItWas;
};
