#pragma once
// CUserInteraction: IMethodInteraction and IUserInteraction of the user
// interfaces. A device method runs on the worker as a queued request; its
// pages reach the asking user interface as notifications, and the answer or
// cancel comes back here on the frame's thread while the worker waits. Every
// method taken ends with 5001 to its caller, also one that never ran.
// Messages and questions go through the frame's dialog service.
// Thread: the frame's apartment thread; EndMethodNotStarted on whichever
// thread takes the method off the queue, RunningMethod on the worker.
// m_runningLock guards m_runningFor. Owner: the DTM core, by value.
#include "framework/foundation/FailureCause.h"
#include "platform/com/Bstr.h"
#include "platform/system/Mutex.h"

#include <optional>
#include <string>

class CDTMCoreImpl;
class IOperations;
struct CommandRequest;

class CUserInteraction {
public:
    explicit CUserInteraction(CDTMCoreImpl& core) : m_core(core) {}

    // TRUE only when the queue took the method: a refused one never runs
    // and its 5001 would never come.
    HRESULT CallMethod(BSTR caller, BSTR methodName, VARIANT_BOOL* result);
    // A method taken off the queue before it ran ends all the same: its
    // caller hears 5001 saying why it was not started, and shows its views
    // again. Any thread.
    void EndMethodNotStarted(const CommandRequest& request, FailureCause why);
    // A window's cancel (`caller` its name) ends its own methods only: the
    // ones still queued end as cancelled, the running one is cancelled
    // unless another window's runs. Without a name, whatever runs is cancelled.
    HRESULT CancelMethod(BSTR caller, VARIANT_BOOL* result);
    HRESULT RespondToMethod(BSTR answer, VARIANT_BOOL* result);
    HRESULT ShowMessage(LONG messageType, BSTR title, BSTR text);
    HRESULT ShowDialog(LONG messageType, BSTR title, BSTR text, LONG buttonSet, LONG defaultButton,
                       LONG* pressed);

    // Names the window whose method the worker runs, for the scope's length.
    class RunningMethod {
    public:
        RunningMethod(CUserInteraction& owner, const std::wstring& caller);
        ~RunningMethod();
        RunningMethod(const RunningMethod&) = delete;
        RunningMethod& operator=(const RunningMethod&) = delete;

    private:
        CUserInteraction& m_owner;
    };

private:
    // Ends the caller's queued methods as cancelled; true when there were any.
    bool EndQueuedMethodsOf(const std::wstring& caller);
    // The window whose method runs; none while no window's method runs.
    std::optional<std::wstring> RunningFor();

    // Without a device model or its operations: E_FAIL with FALSE; a
    // failure of `act` is logged and answers E_FAIL with FALSE too.
    template <class Act> HRESULT WithOperations(const wchar_t* method, VARIANT_BOOL* result, Act act);

    CDTMCoreImpl& m_core;
    Mutex m_runningLock;
    // None while no window's method runs (an action of a read or write may).
    std::optional<std::wstring> m_runningFor ZELMAR_GUARDED_BY(m_runningLock);
};
