#pragma once
// IOperations: the device model's method runner. Runs one device method at a
// time, by id or by name; a second call while one runs is refused and logged
// by the runner. Answers and cancel requests of the user interface go to the
// method that runs.
// Thread: CallMethod on the caller's (the DTM core's worker); the others on
// the user interface's while a method runs. Owner: the device model.
#include "DeviceModel/parameters/Attendance.h"
#include "framework/foundation/FailureCause.h"

#include <cstdint>
#include <functional>
#include <string>

class IMethod;

class IOperations {
public:
    virtual ~IOperations() = default;
    // False when the method ran and ended cancelled, aborted or failed; a
    // refused call or an unknown id is logged and answers true.
    virtual bool CallMethod(std::int32_t methodId, const std::wstring& controlName) = 0;
    // Throws CBaseException 512 for a name without id.
    virtual bool CallMethodByName(const std::wstring& name, const std::wstring& controlName) = 0;
    // Asked once the method is the running one, so that every cancel from
    // then on reaches its run: false runs nothing, and the asker ends it.
    using StartGate = std::function<bool()>;
    // Tells the end of the run (the text of its 5001) in the runner's place.
    using EndTeller = std::function<void(const std::wstring& end)>;
    // As CallMethodByName; the gate is not asked when nothing would run (an
    // id without method, a call refused while another runs). The run's end
    // goes to `tellEnd` rather than to its caller; a runner whose methods tell
    // their ends themselves ignores it.
    virtual bool RunMethodByName(const std::wstring& name, const std::wstring& controlName,
                                 const StartGate& mayStart, const EndTeller& /*tellEnd*/) {
        return mayStart() ? CallMethodByName(name, controlName) : true;
    }
    // Runs the method as the action of a read or write, as CallMethod does:
    // None when it completed (or was refused), else why it did not: the
    // cause it was cancelled for (CancelMethodFor), else Failed.
    virtual FailureCause CallAction(std::int32_t methodId) {
        return CallMethod(methodId, L"") ? FailureCause::None : FailureCause::Failed;
    }
    // True when a running method was told to cancel.
    virtual bool CancelMethod() = 0;
    // The same, for a cause that ends the work the method serves (the
    // release): an action's run cancelled so ends for it. Unattended when
    // nobody is left to answer its abort methods' pages.
    virtual bool CancelMethodFor(FailureCause /*why*/, Attendance /*attendance*/) { return CancelMethod(); }
    // False only while the running method has abort methods listed.
    virtual bool IsFreeOfAbortMethods() = 0;
    // True when a running method received the answer.
    virtual bool RespondToMethod(const std::wstring& answer) = 0;
    // Null for an unknown id.
    virtual IMethod* GetMethod(std::int32_t methodId) = 0;
    virtual IMethod* GetMethodByName(const std::wstring& name) = 0;
    virtual bool IsMethodRunning() = 0;
    // A method runs and waits for the user's answer to the page it has shown; on any thread.
    virtual bool IsAwaitingAnswer() = 0;
};
