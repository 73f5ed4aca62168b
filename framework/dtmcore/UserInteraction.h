#pragma once
// CUserInteraction: IMethodInteraction and IUserInteraction of the user
// interfaces. A device method runs on the worker as a queued request; its
// pages reach the asking user interface as notifications, and the answer or
// cancel comes back here on the frame's thread while the worker waits. Every
// method taken ends with 5001 to its caller, also one that never ran.
// Whose a method is, is decided when it is asked (CommandRequest::Asker).
// The method the worker has taken is owned here, from its taking (while its
// device is checked) to its end, with its stage and whether its window is
// still there: every cancel (a window's stop, the window's loss, the
// release, the DTM's end) marks it whatever its stage, and one that lands
// before its body starts keeps the body from starting and ends it as not
// started (TakenMethod). A window's loss is one step under m_takenLock
// (EndMethodsOfWindowGone); a method taken after its window went finds that
// at its start (TakenMethod::AskerStays), the same step seen from the worker.
// Messages and questions go through the frame's dialog service.
// Thread: the frame's apartment thread; EndMethodNotStarted on whichever
// thread takes the method off the queue, TakenMethod on the worker, the
// cancels on any thread. m_takenLock guards m_taken; the runner's cancel is
// called under it, which takes only the method's own locks, and so is the
// UI manager's record of the windows (lock order: m_takenLock, then the UI
// manager's lock).
// Owner: the DTM core, by value.
#include "DeviceModel/parameters/Attendance.h"
#include "framework/core/UIManager.h"
#include "framework/dtmcore/CommandRequest.h"
#include "framework/foundation/FailureCause.h"
#include "platform/com/Bstr.h"
#include "platform/system/Mutex.h"

#include <optional>
#include <string>
#include <utility>

class CDTMCoreImpl;
class IOperations;

class CUserInteraction {
public:
    explicit CUserInteraction(CDTMCoreImpl& core) : m_core(core) {}

    // TRUE only when the queue took the method: a refused one never runs
    // and its 5001 would never come. A name the runner knows no method by is
    // refused, and so is a call whose text names no registered window (its
    // invoke id or its kind's name), the empty text too: nobody would see
    // its pages, and no window registered later takes it over.
    HRESULT CallMethod(BSTR caller, BSTR methodName, VARIANT_BOOL* result);
    // A method taken off the queue before it ran ends all the same: its
    // caller hears 5001 saying why it was not started, and shows its views
    // again. Any thread.
    void EndMethodNotStarted(const CommandRequest& request, FailureCause why);
    // A window's cancel (`caller` its address or kind) ends its own methods only: the
    // ones still queued end as cancelled, the taken one is cancelled unless
    // it is another window's; a window with no method of its own ends an edit
    // action a window asked for (EditActionRuns), whose page every window
    // shows, and nothing else. Without a name, whatever runs is cancelled.
    HRESULT CancelMethod(BSTR caller, VARIANT_BOOL* result);
    // The window is gone: its queued methods end, not started, and its
    // taken one becomes nobody's and is cancelled unattended, whatever its
    // stage, in one step (Window says which are its); each ends for the
    // window's loss (WindowGone), which its words say.
    void EndMethodsOfWindowGone(const CUIManager::RegisteredWindow& gone);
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

        // False when a cancel has already ended it, or when its window went
        // (before it was taken, or since); it ends then as not started, told once.
        bool AskerStays();
        // Its device was not confirmed: its end says so in `text`.
        void DeviceNotConfirmed(std::wstring text);
        // It finds nothing to reach its device through (`why`): its end says that.
        void NotStarted(FailureCause why);
        // The runner's gate, asked once the method is the running one: false
        // when a cancel came first or nobody is there (AskerStays); else its
        // body runs and a cancel from now on goes to the runner.
        bool Starts();
        // The runner's end of the body that ran, told once (TellRunEnd); a
        // cancel or a window's loss from now on finds it ended.
        void TellEnd(const std::wstring& text);
        // Its body failed before the runner told its end: the end names the
        // failure (nothing more when an end was told).
        void RunFailed(const Failure& failure);

    private:
        CUserInteraction& m_owner;
        // The end's text when the device was not confirmed or not reached.
        std::optional<std::wstring> m_notStarted;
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
    // Whether the taken method's window is still there: the one state that
    // says who hears its end (TellRunEnd).
    enum class Asker {
        Window, // the window it was asked for
        Gone,   // nobody's: that window went (EndMethodsOfWindowGone)
    };
    struct Taken {
        CommandRequest::Asker asked;
        Stage stage = Stage::CheckingDevice;
        Asker asker = Asker::Window;
        // The method is the window's, while its window is there.
        bool OwnedBy(const Window& window) const { return asker == Asker::Window && window.Owns(asked); }
    };
    // A window as its stop or its loss names it: its methods are those kept
    // for its hold of its address (never nobody's); none when the stop named
    // no window.
    struct Window {
        std::optional<CUIManager::Hold> hold;
        bool Owns(const CommandRequest::Asker& asked) const;
    };
    // What the worker runs while it holds no window's method.
    enum class Action {
        NoWindows,        // nothing, or the action of a read's or write's own work
        WindowsEditAction // a pre- or post-edit action a window asked for
    };
    // Whom a cancel is for: one window's methods, or the taken one whoever asked for it.
    using Whose = std::optional<Window>;
    enum class Reached { NoneTaken, AnotherWindows, Taken };

    // Whose a method asked under the text is, and where its pages go:
    // decided here, once, when it is asked; none when no registered window
    // holds the text.
    std::optional<std::pair<std::wstring, CommandRequest::Asker>> AskerOf(const std::wstring& asked);
    // The window a stop names: the first of that name, else the one of that
    // address; a text no window holds names none.
    Window StopperOf(const std::wstring& named);
    // Whether anyone is there to see the pages of the method asked so.
    bool IsThere(const CommandRequest::Asker& asked) ZELMAR_REQUIRES(m_takenLock);
    // Ends the window's queued methods, not started for `why`; true when there were any.
    bool EndQueuedMethodsOf(const Window& window, FailureCause why);
    // Whether a method kept for the hold waits in the queue or runs (its own,
    // or one it shows): the window waits on that method's end, not another's.
    bool WaitsOnItsOwnMethod(CUIManager::Hold hold) ZELMAR_EXCLUDES(m_takenLock);
    // Marks the taken method (when `whose` matches) cancelled for `why`:
    // before its body started it never starts and ends now, as not started
    // for `why`; after, the runner cancels it, its abort methods attended
    // or not as `attendance` says. With `gone`, the method is nobody's from
    // now on, in the same step.
    Reached CancelTaken(const Whose& whose, FailureCause why, Attendance attendance, IOperations* operations,
                        Asker after = Asker::Window);
    // A window's stop that found no method of its own: the edit action a
    // window asked for ends, if that is what runs.
    void CancelWindowsEditAction(IOperations& operations);
    // A method's 5001 (`text`, whole) to the windows that show it or may
    // have asked it, and to no other: a window's own call (its address) to
    // that window while it holds its address; a kind's call to the window
    // it was kept for, which shows its pages, and to each other window of
    // the kind that may have asked it, that is, that waits on no method of
    // its own (WaitsOnItsOwnMethod) whose page the end would close.
    void TellWhoAsked(const CommandRequest::Asker& asked, const std::wstring& text);
    // The end of a body that ran, as TellWhoAsked; once its window went,
    // only a kind's call has anyone left to hear it.
    void TellRunEnd(const Taken& taken, const std::wstring& text);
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
