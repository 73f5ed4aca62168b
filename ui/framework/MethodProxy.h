#pragma once
// Runs the pages of a device method, or of a pre- or post-edit action, inside
// the control: the frame is locked while the method runs, each page is shown
// as view 999999, the user's input goes into the page's Value elements and the
// page goes back when one of its buttons is pressed; the frame, the view and
// the user level of the start come back when the method or action ends, the
// action buttons as the window's own rules say.
// Thread: the control's window thread. Owner: the edit model (a member).
#include "platform/com/ComPtr.h"
#include "platform/satellite/IMethodInteraction.h"
#include "platform/xml/XmlDocument.h"

#include <optional>
#include <string>

class CUIEventBase;
class IMethodWindow;
class IUIController;
struct IDTMBaseServices;

class CMethodProxy {
public:
    static constexpr LONG kMethodViewId = 999999;

    // The window's rules give back its buttons at a method's end; without
    // one every button comes back. Not owned.
    explicit CMethodProxy(IMethodWindow* window = nullptr);
    virtual ~CMethodProxy();
    CMethodProxy(const CMethodProxy&) = delete;
    CMethodProxy& operator=(const CMethodProxy&) = delete;

    // A DTM without method interaction leaves the proxy unable to run
    // methods; another failed query raises ComError.
    void Initialize(IUIController* controller, IDTMBaseServices* services);
    // The window's address its methods are asked and cancelled under.
    void SetCaller(const std::wstring& caller) { m_caller = caller; }

    // Nothing while a method runs or when the DTM did not queue the method.
    void CallMethod(const std::wstring& methodName);
    // After the DTM accepted a pre- or post-edit action: lock the frame for its pages.
    void ExpectEditActionPage();
    // True: the notification is the proxy's. A method page while no method
    // runs starts the method's run here: it was asked under this window's
    // address by another (the frame).
    bool UpdateUI(LONG code, const std::wstring& text);
    // True: the event of the method view was the proxy's.
    bool HandleEvent(CUIEventBase* event);
    // 1 while a method or edit action runs, else 0.
    LONG GetMethodState() const { return m_methodState; }
    // The window stops: its method is cancelled, and it runs none any more.
    void CancelMethod();
    // The window's layout was built anew, by whatever road, while a method
    // runs: the frame is locked again and the page the method waits on (or
    // the answered one, until the next comes) shown again, built anew from
    // the page when the load took its view away; the new layout's views
    // would hide it for good.
    void LayoutLoadedAgain();
    bool HasButtons() const;
    // The page shown waits for the user's answer: its controls take input.
    bool AwaitsAnswer() const { return m_pageState == PageState::AwaitsAnswer; }

private:
    // The frame locked for a method: what the user typed and did not
    // confirm in the shown view is first handed on, as when navigating away.
    void Start();
    void LockFrame(bool lock);
    // The method or edit action no longer holds the frame: the frame, the
    // view and the level of the start come back.
    void Restore();
    // The page's view built from the page as the proxy holds it; false without a page.
    bool BuildPageView();
    void ShowMethodPage(const std::wstring& page);
    void SetResponseValue(const std::wstring& tag, const std::wstring& value);
    void Respond(const std::wstring& clicked);
    void FocusView(LONG viewId);

    IMethodWindow* m_window = nullptr;     // not owned
    IUIController* m_controller = nullptr; // not owned
    ComPtr<IMethodInteraction> m_methods;
    LONG m_methodState = 0;
    LONG m_editAction = 0;
    std::optional<XmlDocument> m_page;
    // What became of the page shown: none shown, shown and waiting for the
    // user's answer, or answered (the next page or the end comes).
    enum class PageState { None, AwaitsAnswer, Answered };
    PageState m_pageState = PageState::None;
    LONG m_savedViewId = 0;
    bool m_savedNavigationHidden = false;
    std::wstring m_caller;
    // The level of the start, restored exactly at the end.
    std::wstring m_savedUserLevel;
};
