#pragma once
// CUIManager: the user interfaces open on this DTM instance and the only way
// the DTM talks to them. It records each control that registers, keeps its
// control interface in the global interface table, delivers notifications to
// one control or to all of them on a notification thread of its own, asks the
// frame to open a control for a function or to close one, and closes every
// open control when the DTM is prepared for release.
// Thread: any. m_lock (manager lock) guards the records, the
// open-control count, the close requests and the closing flag's changes; it is taken before the
// queue's locks. The notification thread never takes it. Deliveries reach a
// control in its own apartment through the global interface table.
// Owner: the DTM's framework object; the container services and the
// notification target are not owned.
#include "DeviceModel/parameters/IUIManager.h"
#include "framework/core/WorkerQueue.h"
#include "framework/dtmdata/IUIManagerServices.h"
#include "platform/system/Mutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IContainerServices;
class IDTMNotification;
struct IDtmActiveXControl;
class _Notification;
class _RegisteredUserControl;

class CUIManager : public IUIManager, public IUIManagerServices {
public:
    CUIManager();
    CUIManager(const CUIManager&) = delete;
    CUIManager& operator=(const CUIManager&) = delete;
    // Stops the notification thread, once the queued ends of work reached
    // their controls, and revokes what controls left registered.
    ~CUIManager() override;

    // Starts the notification thread; std::runtime_error when it cannot start.
    void Initialize(IContainerServices* containerServices, IDTMNotification* notification);

    // Lists the control; a null interface is listed and counted but gets no
    // notification. CBaseException 548 when the table refuses the interface;
    // 551 when a registered window holds the invoke id (ignoring case): no
    // call (a method, a stop, the unregistration) could tell two windows of
    // one invoke id apart, so the second is refused and nothing is listed.
    void RegisterControl(const std::wstring& controlName, const std::wstring& invokeId,
                         IDtmActiveXControl* control);
    // The first control of that invoke id, ignoring case; an unknown id is ignored.
    void UnregisterControl(const std::wstring& invokeId);

    // The control a method's window address names (its invoke id), else the
    // first control registered under exactly this name; nothing while closing.
    void Notify(const std::wstring& controlName, std::int32_t kind, const std::wstring& text) override;
    // Every control, in registration order; nothing while closing.
    void NotifyAll(std::int32_t kind, const std::wstring& text) override;
    // Every control registered under exactly this name, in registration
    // order; nothing while closing.
    void NotifyAllNamed(const std::wstring& controlName, std::int32_t kind, const std::wstring& text);
    bool IsControlRegistered(const std::wstring& controlName) override;
    // A window's hold of its address: from its registration under an invoke
    // id until it goes; each hold has a number of its own, never given again,
    // so that what was kept for one hold never reaches a window registered
    // under that invoke id after it. A window without invoke id holds an
    // address of its own.
    using Hold = std::uint64_t;
    // A registered window: its invoke id, its name and its hold.
    struct RegisteredWindow {
        std::wstring invokeId;
        std::wstring controlName;
        Hold hold = 0;
    };
    // The first control of that invoke id, ignoring case; none when unknown.
    std::optional<RegisteredWindow> RegisteredWindowOf(const std::wstring& invokeId);
    // The first control registered under exactly this name; none when unknown.
    std::optional<RegisteredWindow> FirstWindowNamed(const std::wstring& controlName);
    // Every control registered under exactly this name, in registration order.
    std::vector<RegisteredWindow> WindowsNamed(const std::wstring& controlName);
    // Whether a window of the hold is still registered.
    bool IsHeld(Hold hold);
    // The window of the hold, while it is registered; nothing while closing.
    void NotifyHold(Hold hold, std::int32_t kind, const std::wstring& text);
    // Where a method asked under the name is told from: the window the name's
    // notifications go to now, by its invoke id, so that its pages reach no
    // twin of that window after it went; the name itself when none is registered.
    std::wstring WindowAddressOf(const std::wstring& controlName);
    // None queued and none on its way: each posted one has returned from its control.
    bool AllNotificationsDelivered() { return m_queue.IsIdle(); }
    bool HasOpenControls();

    // Asks the frame to open the function's user interface.
    bool OpenActiveXRequest(IFunction& function) override;
    // Passes a control's close request to the frame from a thread of its own
    // (the control's call returns first); true when that thread started,
    // false once the DTM's end took the requests.
    bool CloseActiveXRequest(const std::wstring& invokeId);
    // At the DTM's end, before what the requests use goes: waits for the
    // close requests running; later ones are refused.
    void EndCloseRequests();
    // Asks the frame to close every control and waits about 100 ms for them.
    void CloseAll();
    // Once: no more notifications, pending ones removed once the ends of
    // work among them reached their controls, controls closed, notification
    // thread stopped.
    void PrepareToRelease();

private:
    void DestroyControl(std::unique_ptr<_RegisteredUserControl> control);
    // Cookie 0 removes every pending notification.
    void RemoveNotifications(DWORD cookie);
    void RemoveNotifications(Threading::CPredicateBase<_Notification>& predicate);
    // Whether this thread may wait for the notification thread to pause or deliver.
    bool CanWaitForNotificationThread();
    // At the closing: everything but the queued ends of work removed, and the
    // ends delivered (those a control held past the limit are left to the stop).
    void TellEndsDropTheRest();
    _RegisteredUserControl* FindControl(const std::wstring& controlName) ZELMAR_REQUIRES(m_lock);
    // The control of that invoke id, ignoring case.
    _RegisteredUserControl* FindInvokeId(const std::wstring& invokeId) ZELMAR_REQUIRES(m_lock);
    _RegisteredUserControl* FindAddressee(const std::wstring& address) ZELMAR_REQUIRES(m_lock);
    _RegisteredUserControl* FindHold(Hold hold) ZELMAR_REQUIRES(m_lock);
    // Posts to every control the name matches, an empty one matching all.
    void PostToEach(const std::wstring& controlName, std::int32_t kind, const std::wstring& text)
        ZELMAR_EXCLUDES(m_lock);
    std::vector<std::wstring> GetInvokeIds();
    void Post(DWORD cookie, std::int32_t kind, const std::wstring& text);
    void ExecuteNotification(_Notification* notification);

    IContainerServices* m_containerServices = nullptr; // not owned
    IDTMNotification* m_notification = nullptr;        // not owned

    Mutex m_lock;
    // In registration order.
    std::vector<std::unique_ptr<_RegisteredUserControl>> m_controls ZELMAR_GUARDED_BY(m_lock);
    std::int32_t m_openControls ZELMAR_GUARDED_BY(m_lock) = 0;
    Hold m_lastHold ZELMAR_GUARDED_BY(m_lock) = 0;
    std::atomic<bool> m_closing{false}; // set under m_lock
    // Whether close requests are taken; refused once the DTM's end took them.
    enum class CloseRequests { Taken, Refused };
    CloseRequests m_closeRequests ZELMAR_GUARDED_BY(m_lock) = CloseRequests::Taken;
    // The threads of the close requests taken, until they are joined.
    std::vector<HANDLE> m_closeRequestThreads ZELMAR_GUARDED_BY(m_lock);
    Threading::CWorkerQueue<CUIManager, _Notification> m_queue;
};
