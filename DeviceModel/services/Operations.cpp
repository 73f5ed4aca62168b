/*
 * Runs one device method at a time and lets other threads cancel or answer it. Every call by id or
 * name ends in Run, which claims the atomic running pointer, clears old cancel state, asks the
 * optional gate, executes the method and turns its end into a cause. Cancels and answers load that
 * same pointer, so they reach whichever method holds it. Scope objects undo the claim on every way
 * out.
 */
#include "DeviceModel/services/Operations.h"

#include "DeviceModel/methods/IMethod.h"
#include "DeviceModel/methods/MethodBase.h"
#include "DeviceModel/methods/MethodEnvironment.h"
#include "DeviceModel/methods/MethodStore.h"
#include "DeviceModel/parameters/ICommonServices.h"
#include "DeviceModel/parameters/IDeviceModelLogger.h"
#include "DeviceModel/parameters/INameLookup.h"
#include "framework/foundation/BaseException.h"
#include "framework/foundation/SourceLocation.h"

namespace {} // namespace

// The environment must not be null, as it is used at once, and must outlive this object, whose
// destructor calls it again.
COperations::COperations(CMethodEnvironment* environment)
    : m_environment(environment), m_store(std::make_unique<CMethodStore>(environment->GetCommonServices())) {
    m_environment->SetMethodStore(m_store.get());
}

COperations::~COperations() {
    // Taken back before the members are destroyed, so the environment does not keep a pointer to a
    // deleted store.
    m_environment->SetMethodStore(nullptr);
}

void COperations::Log(LogLevel level, const std::wstring& title, const std::wstring& detail) const {
    ICommonServices* services = m_environment->GetCommonServices();
    if (services && services->GetLogger())
        services->GetLogger()->Log(level, title, detail);
}

void COperations::LogRefusedCall(const std::wstring& controlName) const {
    constexpr const wchar_t* kWhileRunning = L"There is a method call while another method is running. ";
    // An empty control name marks a call from an action, since CallAction passes none.
    if (controlName.empty())
        Log(LogLevel::Warning, L"Possible endless recursion in Method Layer. The Method is not executed!",
            std::wstring(kWhileRunning) + L"This is probably an Action which is calling another action");
    else
        Log(LogLevel::Error, L"Possible Corruption in Method Layer.",
            std::wstring(kWhileRunning) + L"The Method is not executed!");
}

bool COperations::CallMethod(std::int32_t methodId, const std::wstring& controlName) {
    // Run also gives None when nothing ran, so true does not prove that the method was executed: a
    // refused call and an unknown id return true as well.
    return Run(methodId, controlName) == FailureCause::None;
}

FailureCause COperations::CallAction(std::int32_t methodId) {
    return Run(methodId, L"");
}

FailureCause COperations::Run(std::int32_t methodId, const std::wstring& controlName,
                              const StartGate& mayStart, const EndTeller& tellEnd) {
    // An early way out that saves the lookup; the exchange further down is what really decides
    // between two callers.
    if (m_runningMethod.load()) {
        LogRefusedCall(controlName);
        return FailureCause::None;
    }
    IMethod* method = m_store->GetMethod(methodId);
    if (!method)
        return FailureCause::None;
    // Two callers at once: only one becomes the running method.
    IMethod* idle = nullptr;
    if (!m_runningMethod.compare_exchange_strong(idle, method)) {
        LogRefusedCall(controlName);
        return FailureCause::None;
    }
    // Declared before the gate is asked, so a refusal or an exception from there on frees the slot
    // for the next method.
    struct RunningScope {
        std::atomic<IMethod*>& running;
        ~RunningScope() { running = nullptr; }
    } scope{m_runningMethod};
    // What a cancel of an earlier run left is forgotten here, once the method
    // is the running one, and never after: a cancel that lands from now on
    // ends this run, also before its body begins.
    m_cancelledFor = FailureCause::None;
    CMethodBase::ForgetCancelOf(method);
    // Asked while the slot is already taken: other calls are refused and a cancel reaches this
    // method even while the gate decides.
    if (mayStart && !mayStart())
        return FailureCause::None;
    // Destroyed before the scope above, so the end teller is removed while the method still counts
    // as running and no next run can have set its own.
    struct EndScope {
        IMethod* method;
        ~EndScope() { CMethodBase::TellEndOfThrough(method, {}); }
    } ends{method};
    CMethodBase::TellEndOfThrough(method, tellEnd);
    method->Execute(L"", controlName, nullptr);
    // Takes the cause and resets it in one step, so no cancel can slip in between the two.
    const FailureCause cancelledFor = m_cancelledFor.exchange(FailureCause::None);
    // Completion outranks a cancel: a method that finished although a cancel came late still gives
    // None.
    if (CMethodBase::CompletedLastRun(method))
        return FailureCause::None;
    return cancelledFor != FailureCause::None ? cancelledFor : FailureCause::Failed;
}

std::int32_t COperations::IdForName(const std::wstring& name) const {
    ICommonServices* services = m_environment->GetCommonServices();
    INameLookup* lookup = services ? services->GetLookupService() : nullptr;
    // Thrown before Run is entered, so a call by name fails here without claiming the running
    // slot.
    if (!lookup)
        throw CBaseException(ZELMAR_HERE(), ErrorCode::kClassNotInitialized, L"");
    return lookup->GetIDForName(name);
}

bool COperations::CallMethodByName(const std::wstring& name, const std::wstring& controlName) {
    return CallMethod(IdForName(name), controlName);
}

bool COperations::RunMethodByName(const std::wstring& name, const std::wstring& controlName,
                                  const StartGate& mayStart, const EndTeller& tellEnd) {
    return Run(IdForName(name), controlName, mayStart, tellEnd) == FailureCause::None;
}

bool COperations::CancelMethod() {
    // Passing None leaves the cause open: a later cancel of the same run can still name one, and
    // without it an incomplete run ends as Failed.
    return CancelMethodFor(FailureCause::None, Attendance::Attended);
}

bool COperations::CancelMethodFor(FailureCause why, Attendance attendance) {
    IMethod* method = m_runningMethod.load();
    if (!method) {
        Log(LogLevel::Warning, L"Corruption in Method Layer", L"There is a cancel but no method is running.");
        return false;
    }
    // Named before the run hears of it, so that its end finds the cause.
    FailureCause none = FailureCause::None;
    // Stores the cause only while none is set, so a second cancel does not replace the first one's
    // cause, though the method is still told again.
    m_cancelledFor.compare_exchange_strong(none, why);
    if (attendance == Attendance::Unattended)
        CMethodBase::CancelUnattendedOf(method, why);
    else
        method->Cancel();
    return true;
}

bool COperations::IsFreeOfAbortMethods() {
    IMethod* method = m_runningMethod.load();
    // True as well when no method runs.
    return !method || !method->HasAbortMethods();
}

bool COperations::RespondToMethod(const std::wstring& answer) {
    // Loaded once into a local, so the check and the call use the same method even if the run ends
    // in between.
    IMethod* method = m_runningMethod.load();
    if (!method) {
        Log(LogLevel::Error, L"There was a response for a method which is not running", answer);
        return false;
    }
    method->HandleResponse(answer);
    return true;
}

IMethod* COperations::GetMethod(std::int32_t methodId) {
    // The store keeps ownership, so the pointer is good only as long as this object lives.
    return m_store->GetMethod(methodId);
}

IMethod* COperations::GetMethodByName(const std::wstring& name) {
    return m_store->GetMethod(IdForName(name));
}

bool COperations::IsAwaitingAnswer() {
    const IMethod* running = m_runningMethod.load();
    return CMethodBase::AwaitsAnswer(running);
}
