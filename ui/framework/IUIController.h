#pragma once
// The hub of one control's user interface as its parts see it: views by id,
// UI events to the edit model, the frame areas, and control-wide settings.
// Thread: the control's window thread. Owner: the control shell.
#include "platform/windowing/WindowTypes.h"

#include <string>

class CUIEventBase;
class IApplicationView;
class IIdentificationArea;
class IActionArea;
class IStatusArea;
class IToolbarArea;
class INavigationArea;
class ITextResource;
class XmlDocument;

class IUIController {
public:
    virtual ~IUIController() = default;
    // The in-event flag is up while the edit model handles the event.
    virtual bool HandleEvent(CUIEventBase* event) = 0;
    virtual void ShowView(LONG viewId) = 0;
    virtual void UpdateView(LONG viewId, const std::wstring& controlData) = 0;
    // The same for view data its caller has parsed already.
    virtual void UpdateView(LONG viewId, const XmlDocument& viewData) = 0;
    // A load, like a removal of views, is told to the edit model once the
    // outermost call of the controller under way has ended
    // (IUIEditModel::OnLayoutLoaded).
    virtual void LoadLayout(const std::wstring& layoutDescription) = 0;
    // False when the id is taken: the caller keeps the view.
    virtual bool AddView(LONG viewId, IApplicationView* view) = 0;
    virtual HWND GetApplicationAreaWindow() = 0;
    // Gives the keyboard focus to a window of this control, unless a window
    // outside the control holds it: what the control does on its own (a
    // layout loaded, a page shown) never takes the keyboard from where the
    // user works, which would cancel a button press under way there.
    virtual void TakeFocus(HWND window) = 0;
    // A field of the shown view that holds the keyboard gives it up to its
    // view, which hands what was typed there to the edit model, as when the
    // user navigates away.
    virtual void EndTyping() = 0;
    virtual void RemoveAllViews() = 0;
    // Destroys the view's window and the view; the registry is not touched.
    virtual void DestroyView(IApplicationView* view) = 0;
    virtual void RemoveView(LONG viewId) = 0;
    virtual LONG GetCurrentViewId() = 0;
    virtual IIdentificationArea* GetIdentificationArea() = 0;
    virtual IActionArea* GetActionArea() = 0;
    virtual IStatusArea* GetStatusArea() = 0;
    virtual IToolbarArea* GetToolbarArea() = 0;
    virtual INavigationArea* GetNavigationArea() = 0;
    virtual IApplicationView* GetView(LONG viewId) = 0;
    virtual void HideActionArea(bool hide) = 0;
    virtual void HideToolbar(bool hide) = 0;
    virtual void HideNavigationArea(bool hide) = 0;
    virtual bool IsNavigationAreaHidden() = 0;
    virtual bool IsDataSetLocked() = 0;
    virtual void SetDataSetLocked(bool locked) = 0;
    virtual bool IsPrivateDialogEnabled() = 0;
    virtual void SetPrivateDialogEnabled(bool enabled) = 0;
    virtual void SetNavigationPaneWidth(int pixels) = 0;
    virtual void SetNavigationPaneRatio(double ratio) = 0;
    virtual void ShowHelp(LONG viewId, LONG helpContextId) = 0;
    // Refreshes every view when the level changes.
    virtual void SetUserLevel(const std::wstring& userLevel) = 0;
    virtual std::wstring GetUserLevel() = 0;
    virtual bool IsEditable() = 0;
    // Whether the controls of the view take the user's input, as the edit
    // model decides (IUIEditModel::AcceptsInput); every control asks this.
    virtual bool AcceptsInput(LONG viewId) = 0;
    virtual void RefreshAllViews() = 0;
    virtual void SetControlName(const std::wstring& name) = 0;
    virtual std::wstring GetControlName() = 0;
    virtual void SetViewState(LONG viewId, LONG state) = 0;
    virtual void SetTextResource(ITextResource* texts) = 0;
    virtual ITextResource* GetTextResource() = 0;
    virtual void SetNotifyAllViews(bool notifyAll) = 0;
    virtual bool IsHandlingEvent() = 0;
};
