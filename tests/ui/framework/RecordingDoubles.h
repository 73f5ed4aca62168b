/*
 * Stands in for the partners of the UI controller and the control shell, so that tests can check
 * who was called, with what and in which order. The doubles given the same Log append to one
 * vector, which keeps the order across objects. Calls that tests don't follow do nothing or give a
 * fixed answer and leave no line. The edit model can also run a test's function in the middle of a
 * call, while the controller and the probe control keep what they receive in public lists instead
 * of the log.
 */
#pragma once
// Doubles of what the UI controller and the control shell talk to: frame
// areas, views and an edit model that record each call as one line in a
// shared log, and answer as scripted.
#include "platform/windowing/Window.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "ui/framework/EditModelBase.h"
#include "ui/framework/IActionArea.h"
#include "ui/framework/IApplicationView.h"
#include "ui/framework/IFdtControl.h"
#include "ui/framework/IIdentificationArea.h"
#include "ui/framework/IInternalUpdateUI.h"
#include "ui/framework/ILayoutItem.h"
#include "ui/framework/INavigationArea.h"
#include "ui/framework/IStatusArea.h"
#include "ui/framework/IToolbarArea.h"
#include "ui/framework/IUIController.h"
#include "ui/framework/IWindowVisibility.h"
#include "ui/framework/UIController.h"
#include "ui/framework/UIEvents.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace doubles {

using Log = std::shared_ptr<std::vector<std::wstring>>;

// Copies of the pointer share one vector, so the log can still be read after a double that wrote
// to it is gone.
inline Log NewLog() {
    return std::make_shared<std::vector<std::wstring>>();
}

// Notifications recorded as "<who> <code> <text>".
class RecordingUpdates : public IInternalUpdateUI {
public:
    RecordingUpdates(Log log, std::wstring name) : m_log(std::move(log)), m_name(std::move(name)) {}
    // A blank follows the name here, while Record puts a dot, so "status 5 Ready" is a
    // notification and "status.SetText Ready" a direct call.
    void UpdateUI(LONG code, const std::wstring& text) override {
        m_log->push_back(m_name + L" " + std::to_wstring(code) + L" " + text);
    }

protected:
    void Record(const std::wstring& what) { m_log->push_back(m_name + L"." + what); }

private:
    Log m_log;
    std::wstring m_name;
};

// Remembers the flag without logging it; an area counts as visible until told otherwise.
class RecordingVisibility : public IWindowVisibility {
public:
    void SetVisible(bool visible) override { m_visible = visible; }
    bool IsVisible() const override { return m_visible; }

private:
    bool m_visible = true;
};

// Is a Window by type, but only default-constructed: nothing here creates a window for it.
class RecordingActionArea final : public Window,
                                  public RecordingUpdates,
                                  public RecordingVisibility,
                                  public IActionArea {
public:
    explicit RecordingActionArea(Log log) : RecordingUpdates(std::move(log), L"action") {}
    void EnableButton(UINT id, bool enable) override {
        // to_wstring turns the bool into a number, so enabling button 7 logs "action.EnableButton
        // 7 1".
        Record(L"EnableButton " + std::to_wstring(id) + L" " + std::to_wstring(enable));
    }
    void EnableAllButtons(bool) override {}
    // The setters that aren't logged report success, so a caller that checks the answer carries
    // on.
    bool AddButton(UINT, const std::wstring&, Alignment) override { return true; }
    bool RemoveButton(UINT) override { return true; }
    bool SetBackgroundImage(const std::wstring&) override { return true; }
    bool SetCaption(const std::wstring&, const LOGFONT&, COLORREF) override { return true; }
    void RemoveAllButtons() override {}
    bool SetButtonText(const std::wstring&, UINT) override { return true; }
};

class RecordingIdentificationArea final : public RecordingUpdates, public IIdentificationArea {
public:
    explicit RecordingIdentificationArea(Log log) : RecordingUpdates(std::move(log), L"identification") {}
    // The only setter here that is logged; category and manufacturer succeed without a line.
    bool SetName(const std::wstring& text) override {
        Record(L"SetName " + text);
        return true;
    }
    bool SetCategory(const std::wstring&) override { return true; }
    bool SetManufacturer(const std::wstring&) override { return true; }
    void SetDeviceImage(HBITMAP) override {}
    void SetDeviceImageFromResource(UINT) override {}
    void SetDeviceImageFromFile(const std::wstring&) override {}
    void SetLogo(HBITMAP) override {}
    void SetLogoFromResource(UINT) override {}
    void SetLogoFromFile(const std::wstring&) override {}
};

class RecordingStatusArea final : public RecordingUpdates, public IStatusArea {
public:
    explicit RecordingStatusArea(Log log) : RecordingUpdates(std::move(log), L"status") {}
    // Logged and kept, so a test can check either the call or the text left at the end.
    void SetText(const std::wstring& text) override {
        Record(L"SetText " + text);
        m_text = text;
    }
    std::wstring GetText() const override { return m_text; }
    void SetOnlineState(LONG state) override { Record(L"SetOnlineState " + std::to_wstring(state)); }
    void SetDataSetState(LONG state) override { Record(L"SetDataSetState " + std::to_wstring(state)); }
    // From here on the setters leave no line, so a test can't tell from the log whether they were
    // called.
    void SetLockState(LONG) override {}
    void SetDeviceStatus(LONG) override {}
    void SetCommunicating(bool) override {}
    void SetModifiedInDevice(bool) override {}
    void SetDirectMode(bool) override {}

private:
    std::wstring m_text;
};

// Only notifications reach the log; button calls are dropped and visibility is kept as a flag.
class RecordingToolbarArea final : public RecordingUpdates, public RecordingVisibility, public IToolbarArea {
public:
    explicit RecordingToolbarArea(Log log) : RecordingUpdates(std::move(log), L"toolbar") {}
    void AddButton(UINT, HICON, BYTE, const std::wstring&) override {}
    void AddButtonFromResource(UINT, UINT, BYTE, const std::wstring&) override {}
    void AddButtonFromFile(UINT, const std::wstring&, BYTE, const std::wstring&) override {}
    void RemoveButton(UINT) override {}
    void EnableButton(UINT, bool) override {}
    void AddSeparator() override {}
    LRESULT GetToolTipText(UINT, NMTTDISPINFOW*) override { return 0; }
};

// Takes no notifications, so it holds the log itself and writes its prefix by hand.
class RecordingNavigationArea final : public INavigationArea {
public:
    explicit RecordingNavigationArea(Log log) : m_log(std::move(log)) {}
    void ExpandAll() override {}
    void CollapseAll() override {}
    void ShowStateIcons(bool) override {}
    // View 3 with state 2 gives "navigation.SetItemState 3 2".
    void SetItemState(LONG viewId, LONG state) override {
        m_log->push_back(L"navigation.SetItemState " + std::to_wstring(viewId) + L" " +
                         std::to_wstring(state));
    }
    void RemoveAllItems() override {}
    bool RemoveItem(HTREEITEM) override { return false; }
    // No tree stands behind this, so insertions and lookups answer null and callers must not use
    // the result unchecked.
    NavigationItem* InsertItem(LONG, const std::wstring&, HTREEITEM, HTREEITEM) override { return nullptr; }
    void RemoveChildItems(HTREEITEM) override {}
    NavigationItem* FindItemByTag(const std::wstring&) override { return nullptr; }
    HTREEITEM GetItem(LONG) override { return nullptr; }
    NavigationItem* GetItemData(HTREEITEM) override { return nullptr; }
    bool SelectView(LONG) override { return false; }
    void RefreshItemStates() override {}
    LONG GetHighestState() override { return 0; }

private:
    Log m_log;
};

// A view with an optional window; records under "view<id>".
class RecordingView final : public IApplicationView {
public:
    // The window may be left out; GetWindow then answers null.
    RecordingView(Log log, LONG id, HWND window = nullptr)
        : m_log(std::move(log)), m_id(id), m_window(window) {}
    // The log prefix uses the signed id, so a negative one reads differently there than in this
    // answer.
    ULONG GetViewId() override { return static_cast<ULONG>(m_id); }
    HWND GetWindow() override { return m_window; }
    bool IsActive() override { return m_active; }
    // The flag changes before the line is written, so IsActive already agrees with the log.
    void Activate() override {
        m_active = true;
        Record(L"Activate");
    }
    void Deactivate() override {
        m_active = false;
        Record(L"Deactivate");
    }
    // Logs the text as it came; the overload for documents adds "parsed", so a test can tell which
    // one was called.
    void UpdateControlData(const std::wstring& data) override { Record(L"UpdateControlData " + data); }
    // Recorded apart: view data its sender parsed already.
    void UpdateControlData(const XmlDocument& data) override {
        Record(L"UpdateControlData parsed " + data.Xml());
    }
    // The controller is not kept, so the view never calls back.
    void SetController(IUIController*) override {}
    void SetToolTip(HWND, const std::wstring&) override {}
    void RemoveToolTip(HWND) override {}
    void UpdateViewState(LONG) override {}
    LONG GetViewState() override { return 0; }
    void OnUpdateUI(LONG code, const std::wstring& text) override {
        Record(L"OnUpdateUI " + std::to_wstring(code) + L" " + text);
    }
    std::wstring GetControlList() override { return L""; }
    void RefreshControlStates() override { Record(L"RefreshControlStates"); }
    // Lets a test see when its view is deleted and what was logged before that. The members are
    // still alive in the destructor body, so Record may be used.
    ~RecordingView() override { Record(L"destroyed"); }

private:
    void Record(const std::wstring& what) { m_log->push_back(L"view" + std::to_wstring(m_id) + L"." + what); }

    Log m_log;
    LONG m_id;
    HWND m_window;
    bool m_active = false;
};

// An edit model that records its life and notifications and can run
// scripted work inside the handling of an action or view request.
class RecordingEditModel final : public CEditModelBase {
public:
    // Starts with a log of its own, so calls before SetLog have somewhere to write. Those lines
    // stay in the first log and are not carried over.
    RecordingEditModel() : m_log(NewLog()) {}
    void SetLog(Log log) { m_log = std::move(log); }

    // Only records; the base class is not called.
    void UpdateUI(LONG code, const std::wstring& text) override {
        m_log->push_back(L"model " + std::to_wstring(code) + L" " + text);
    }
    void Initialize(IUIController* controller, ITextResource* texts, IDtm* dtm, const std::wstring& invokeId,
                    const std::wstring& controlName) override {
        // The base is set up first, so the line appears only when that returned without throwing.
        CEditModelBase::Initialize(controller, texts, dtm, invokeId, controlName);
        m_log->push_back(L"model.Initialize " + invokeId + L" " + controlName);
    }
    // The line is written before the hook runs, so it is there even when the hook throws, and
    // ahead of whatever the hook logs.
    void Start() override {
        m_log->push_back(L"model.Start");
        if (onStart)
            onStart();
    }
    void Stop() override {
        // The base stops before the hook can throw, so a failing onStop still leaves the base part
        // stopped.
        CEditModelBase::Stop();
        m_log->push_back(L"model.Stop");
        if (onStop)
            onStop();
    }
    void SetFunctionCall(const std::wstring& functionCall) override {
        // The base receives the call itself; the log only notes that it came, without its text.
        CEditModelBase::SetFunctionCall(functionCall);
        m_log->push_back(L"model.SetFunctionCall");
    }
    void SetUserLevel(const std::wstring& level) override {
        m_log->push_back(L"model.SetUserLevel " + level);
    }
    bool CanClose() override {
        m_log->push_back(L"model.CanClose");
        // Runs before the answer is read, so the hook can still change m_canClose or throw in its
        // place.
        if (onCanClose)
            onCanClose();
        return m_canClose;
    }
    // The event must not be null, as its id is read at once. The hook runs inside the call, so
    // lines from nested calls follow this one, and it gets the event by reference. The answer is
    // true whatever the hook did.
    bool OnAction(CActionEvent* event) override {
        m_log->push_back(L"model.OnAction " + std::to_wstring(event->GetActionId()));
        if (onAction)
            onAction(*event);
        return true;
    }
    // Works like OnAction, with the view id in the line.
    bool OnViewRequest(CViewRequestEvent* event) override {
        m_log->push_back(L"model.OnViewRequest " + std::to_wstring(event->GetViewId()));
        if (onViewRequest)
            onViewRequest(*event);
        return true;
    }
    // Has no hook: the activation is only recorded.
    bool OnViewActivated(CViewActivatedEvent* event) override {
        m_log->push_back(L"model.OnViewActivated " + std::to_wstring(event->GetViewId()));
        return true;
    }
    void OnPrintRequest() { m_log->push_back(L"model.OnPrintRequest"); }

    bool m_canClose = true;
    // An empty function means no scripted work; each one is tested before it is called.
    std::function<void(CActionEvent&)> onAction;
    // Run inside Start, CanClose and Stop: a model that fails there.
    std::function<void()> onStart;
    std::function<void()> onCanClose;
    std::function<void()> onStop;
    std::function<void(CViewRequestEvent&)> onViewRequest;

private:
    Log m_log;
};

// A controller as the views and controls see it: the real one, recording
// the view states and help requests it is given and answering the edit
// permission as scripted.
class RecordingController final : public CUIController {
public:
    // The defaulted comparison lets a test compare a whole list of recorded pairs at once.
    struct ViewState {
        LONG viewId;
        LONG state;
        bool operator==(const ViewState&) const = default;
    };
    // Replaces the real handling: the pair is only stored and the base class does not see it.
    void SetViewState(LONG viewId, LONG state) override { viewStates.push_back({viewId, state}); }
    // Borrows ViewState for its two numbers, so `state` holds the help context id here.
    void ShowHelp(LONG viewId, LONG helpContextId) override { helps.push_back({viewId, helpContextId}); }
    bool IsEditable() override { return editable; }
    // Follows the same switch as IsEditable, whichever view is asked about.
    bool AcceptsInput(LONG) override { return editable; }

    std::vector<ViewState> viewStates;
    std::vector<ViewState> helps; // view id and help context id
    bool editable = true;
};

// A control of one static window in its view, with the state the test
// sets; it keeps the value of every ControlData element it is given.
class ProbeControl final : public IFdtControl, public ILayoutItem {
public:
    // The window is made here, visible from the start, which is why Create has nothing to do. Its
    // text is read from m_tag, because the parameter has already been moved from.
    ProbeControl(ULONG id, std::wstring tag, HWND parent, EControlState state = eNormal)
        : m_id(id), m_tag(std::move(tag)), m_state(state) {
        m_window = CreateWindowEx(0, L"STATIC", m_tag.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, parent,
                                  nullptr, nullptr, nullptr);
    }
    ~ProbeControl() override { Destroy(); }
    void Create() override {}
    // May run more than once, since the destructor calls it again. IsWindow skips a handle that is
    // already gone, whether through an earlier call or together with its parent.
    void Destroy() override {
        if (IsWindow(m_window))
            DestroyWindow(m_window);
    }
    void SetLabel(const std::wstring&) override {}
    std::wstring GetTypeName() override { return L"Probe"; }
    ULONG GetControlId() override { return m_id; }
    std::wstring GetTag() override { return m_tag; }
    // The parameter hides the member of the same name, so this-> is needed.
    void SetViewId(LONG viewId) override { this->viewId = viewId; }
    void UpdateFromControlData(const XmlNode& data) override {
        // "?" marks an element without a value attribute, so it can be told from one whose value
        // is empty.
        values.push_back(data.GetAttribute(L"value").value_or(L"?"));
    }
    EControlState GetState() override { return m_state; }
    // Only counted, so a test can check how often it was called.
    void UpdateEditState() override { ++editStateUpdates; }
    // The same 100 by 20 as the window made in the constructor.
    SIZE GetSize() override { return {100, 20}; }
    POINT GetPosition() override { return m_position; }
    // Only the numbers are stored; the window itself does not move.
    void SetPosition(int x, int y) override { m_position = {x, y}; }

    // Tells nobody about the change; the new state is seen when GetState is next called.
    void SetState(EControlState state) { m_state = state; }
    HWND Hwnd() const { return m_window; }

    std::vector<std::wstring> values;
    // Stays at -1 until SetViewId is called.
    LONG viewId = -1;
    int editStateUpdates = 0;

private:
    ULONG m_id;
    std::wstring m_tag;
    EControlState m_state;
    HWND m_window = nullptr;
    POINT m_position{0, 0};
};

} // namespace doubles
