#pragma once
// CUserInteraction: IMethodInteraction and IUserInteraction of the user
// interfaces. A device method runs on the worker as a queued request; its
// pages reach the asking user interface as notifications, and the answer or
// cancel comes back here on the frame's thread while the worker waits. Every
// method taken ends with 5001 to its caller, also one that never ran.
// The method the worker has taken is owned here, from its taking (while its
// device is checked) to its end, with its stage: every cancel (a window's
// stop, the window's loss, the release, the DTM's end) marks it whatever
// its stage, and one that lands before its body starts keeps the body from
// starting and ends it as not started (TakenMethod).
// Messages and questions go through the frame's dialog service.
// Thread: the frame's apartment thread; EndMethodNotStarted on whichever
// thread takes the method off the queue, TakenMethod on the worker, the
// cancels on any thread. m_takenLock guards m_taken; the runner's cancel is
// called under it, which takes only the method's own locks.
// Owner: the DTM core, by value.
#include "DeviceModel/parameters/Attendance.h"
#include "framework/dtmcore/CommandRequest.h"
#include "framework/foundation/FailureCause.h"
#include "platform/com/Bstr.h"
#include "platform/system/Mutex.h"

#include <optional>
#include <string>

class CDTMCoreImpl;
class IOperations;

class CUserInteraction {
public:
    explicit CUserInteraction(CDTMCoreImpl& core) : m_core(core) {}

    // TRUE only when the queue took the method: a refused one never runs
    // and its 5001 would never come. A name the runner knows no method by is
    // refused.
    HRESULT CallMethod(BSTR caller, BSTR methodName, VARIANT_BOOL* result);
    // A method taken off the queue before it ran ends all the same: its
    // caller hears 5001 saying why it was not started, and shows its views
    // again. Any thread.
    void EndMethodNotStarted(const CommandRequest& request, FailureCause why);
    // A window's cancel (`caller` its name) ends its own methods only: the
    // ones still queued end as cancelled, the taken one is cancelled unless
    // it is another window's; a window with no method of its own ends an edit
    // action a window asked for (EditActionRuns), whose page every window
    // shows, and nothing else. Without a name, whatever runs is cancelled.
    HRESULT CancelMethod(BSTR caller, VARIANT_BOOL* result);
    // The window (its address, the invoke id, and its name) is gone: its
    // queued methods end as cancelled, and its taken one is cancelled
    // unattended, whatever its stage (Window says which are its).
    void EndMethodsOfWindowGone(const std::wstring& invokeId, const std::wstring& controlName);
    // The queue hands the method out to the worker: from here on it is the
    // taken one, in the same step, so that no cancel finds it neither queued
    // nor taken. Under the queue's lock; takes only m_takenLock.
    void MethodTaken(const CommandRequest& request);
    // The release or the DTM's end: the taken method is cancelled for `why`
    // whatever its stage; without one, the action that runs.
    void CancelTakenOrAction(FailureCause why);
    HRESULT RespondToMethod(BSTR answer, VARIANT_BOOL* result);
    HRESULT ShowMessage(LONG messageType, BSTR title, BSTR text);
    HRESULT ShowDialog(LONG messageType, BSTR title, BSTR text, LONG buttonSet, LONG defaultButton,
                       LONG* pressed);

    // The method the worker has taken off the queue, for the scope's length
    // (the worker's run of it). It ends once: by its body (TellEnd); by a cancel that
    // came before the body started (CancelTaken); or, when the body never
    // started otherwise (its device not confirmed, no body to run), at the
    // scope's end as not started, with why.
    class TakenMethod {
    public:
        explicit TakenMethod(CUserInteraction& owner);
        ~TakenMethod();
        TakenMethod(const TakenMethod&) = delete;
        TakenMethod& operator=(const TakenMethod&) = delete;

        // Whether a cancel has already ended it.
        bool IsCancelled();
        // Its device was not confirmed: its end says so in `text`.
        void DeviceNotConfirmed(std::wstring text);
        // The runner's gate, asked once the method is the running one: false
        // when a cancel came first; else its body runs and a cancel from now
        // on goes to the runner.
        bool Starts();
        // The runner's end of the body that ran: told once to each window,
        // by its address, or, when that window went while it ran, to the
        // windows of its name; a cancel or a window's loss from now on finds
        // it ended.
        void TellEnd(const std::wstring& text);

    private:
        CUserInteraction& m_owner;
        // The end's text when the device was not confirmed.
        std::optional<std::wstring> m_notConfirmed;
    };

    // A pre- or post-edit action a window asked for runs on the worker for
    // the scope's length. Its page goes to every window (1600), so a window's
    // stop may end it. The action a write or read runs within its own work
    // is no window's: only an unnamed cancel, the release or the DTM's end
    // reach it.
    class EditActionRuns {
    public:
        explicit EditActionRuns(CUserInteraction& owner);
        ~EditActionRuns();
        EditActionRuns(const EditActionRuns&) = delete;
        EditActionRuns& operator=(const EditActionRuns&) = delete;

    private:
        CUserInteraction& m_owner;
    };

private:
    // How far the taken method got.
    enum class Stage {
        CheckingDevice, // taken; its device is checked, its body not started
        Cancelled,      // a cancel came before its body started: it never starts, and has ended
        Running,        // its body runs; a cancel goes to the runner
        Ended,          // its body told its end: nothing is left to cancel or tell
    };
    struct Window;
    // Whose the taken method is.
    enum class Asker {
        Window, // the window its caller names
        Gone,   // nobody's: that window went while it ran (LetGoOfAskerGone)
    };
    struct Taken {
        std::wstring caller;
        CommandRequest::NamedBy namedBy = CommandRequest::NamedBy::Kind;
        Stage stage = Stage::CheckingDevice;
        // Its window went while it ran: the windows of that name left hear its end.
        std::optional<std::wstring> twinsToTell;
        Asker asker = Asker::Window;
        // The window the caller names, while the method is its.
        bool OwnedBy(const Window& window) const { return asker == Asker::Window && window.Owns(caller); }
    };
    // A window as its stop or its loss names it. Its methods: those kept by
    // its address (the invoke id), and those kept by its bare name (asked
    // while no window of the name was registered, or by a window without
    // invoke id) while no other window of the name shows them. Windows of
    // the name that stay when it goes hear the ends of its methods whose call
    // named only the kind: one of them may have asked.
    struct Window {
        std::wstring address;
        std::optional<std::wstring> name;
        std::optional<std::wstring> twins;
        bool Owns(const std::wstring& caller) const;
    };
    // What the worker runs while it holds no window's method.
    enum class Action {
        NoWindows,        // nothing, or the action of a read's or write's own work
        WindowsEditAction // a pre- or post-edit action a window asked for
    };
    // Whom a cancel is for: one window's methods, or the taken one whoever asked for it.
    using Whose = std::optional<Window>;
    enum class Reached { NoneTaken, AnotherWindows, Taken };

    // The address a method asked under the window's name is kept by (CUIManager::WindowAddressOf).
    std::wstring WindowOf(const std::wstring& caller);
    // Whether the caller names a registered window by its own address, not by a kind.
    bool NamesAnAddress(const std::wstring& caller);
    // Ends the window's queued methods as cancelled; true when there were any.
    bool EndQueuedMethodsOf(const Window& window);
    // 5001 to the windows of the name left, for a method of a window that went.
    void TellTwins(const std::optional<std::wstring>& twins, const std::wstring& text);
    // Marks the taken method (when `whose` matches) cancelled for `why`:
    // before its body started it never starts and ends now, as not started
    // for `why`; after, the runner cancels it, its abort methods attended
    // or not as `attendance` says.
    Reached CancelTaken(const Whose& whose, FailureCause why, Attendance attendance, IOperations& operations);
    // The window went while its method runs: the method is nobody's from now on.
    void LetGoOfAskerGone(const Window& gone);
    // A window's stop that found no method of its own: the edit action a
    // window asked for ends, if that is what runs.
    void CancelWindowsEditAction(IOperations& operations);
    // 5001 to the caller: the method was not started, `reason` says why.
    void TellNotStarted(const std::wstring& caller, const std::wstring& reason);
    IOperations* Operations();

    // Without a device model or its operations: E_FAIL with FALSE; a
    // failure of `act` is logged and answers E_FAIL with FALSE too.
    template <class Act> HRESULT WithOperations(const wchar_t* method, VARIANT_BOOL* result, Act act);

    CDTMCoreImpl& m_core;
    Mutex m_takenLock;
    // None while the worker holds no window's method (an action of a read or write may run).
    std::optional<Taken> m_taken ZELMAR_GUARDED_BY(m_takenLock);
    Action m_action ZELMAR_GUARDED_BY(m_takenLock) = Action::NoWindows;
};
