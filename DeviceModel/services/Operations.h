#pragma once
// COperations: runs the device methods, one at a time, by id or by name, and
// routes the user's answers and cancel requests to the method that runs. A
// call while a method runs is refused: an error from a user interface, a
// warning from inside the method layer (a parameter action calling another
// method). Owns the method store, which owns the methods.
// Thread: CallMethod on the caller's thread (the DTM core's worker), blocking
// it for the whole method; the others on the user interface's thread. The
// running method is atomic; every method lives as long as this object, so a
// reader that sees it just before it is cleared still calls a valid method.
// A cancel that ends the work the method serves (the release) names its
// cause, which an action's run ends for.
// Owner: the device model; the environment is borrowed.
#include <atomic>
#include <memory>

#include "DeviceModel/parameters/IOperations.h"
#include "framework/foundation/LogLevel.h"

class CMethodEnvironment;
class CMethodStore;

class COperations : public IOperations {
public:
    explicit COperations(CMethodEnvironment* environment);
    ~COperations() override;
    COperations(const COperations&) = delete;
    COperations& operator=(const COperations&) = delete;

    // An exception out of preparing the run reaches the caller, after the
    // running method is cleared.
    bool CallMethod(std::int32_t methodId, const std::wstring& controlName) override;
    bool CallMethodByName(const std::wstring& name, const std::wstring& controlName) override;
    bool RunMethodByName(const std::wstring& name, const std::wstring& controlName, const StartGate& mayStart,
                         const EndTeller& tellEnd) override;
    FailureCause CallAction(std::int32_t methodId) override;
    bool CancelMethod() override;
    bool CancelMethodFor(FailureCause why, Attendance attendance) override;
    bool IsFreeOfAbortMethods() override;
    bool RespondToMethod(const std::wstring& answer) override;
    IMethod* GetMethod(std::int32_t methodId) override;
    IMethod* GetMethodByName(const std::wstring& name) override;
    bool IsMethodRunning() override { return m_runningMethod.load() != nullptr; }
    bool IsAwaitingAnswer() override;

    CMethodStore& GetMethodStore() { return *m_store; }

private:
    void Log(LogLevel level, const std::wstring& title, const std::wstring& detail) const;
    // An error for a user interface's call, a warning for one from inside the method layer.
    void LogRefusedCall(const std::wstring& controlName) const;
    std::int32_t IdForName(const std::wstring& name) const;
    // Runs the method: None when it completed, or nothing ran (the gate,
    // when given, refused it); else the cause it was cancelled for, else
    // Failed. Its end goes to `tellEnd` when given.
    FailureCause Run(std::int32_t methodId, const std::wstring& controlName, const StartGate& mayStart = {},
                     const EndTeller& tellEnd = {});

    CMethodEnvironment* m_environment; // not owned
    std::unique_ptr<CMethodStore> m_store;
    std::atomic<IMethod*> m_runningMethod{nullptr}; // not owned: the store's
    // The cause the running method was cancelled for, the first one given;
    // None for none, or a cancel without one. Set on the cancelling thread.
    std::atomic<FailureCause> m_cancelledFor{FailureCause::None};
};
