#pragma once
// CBuiltInAbortException: how a HART send built-in ends its method: a code
// (1 wrong protocol, 2 abort mask hit, 3 retries exceeded, 5 execution failed)
// and a message; an execution failure carries the command's failure as it
// was decided where it happened, a mask hit and the retries' end the failure
// of what the masks took of the reply they were for (the failure the reply
// tells, or the device status the device reported), each with the road it
// is told on. The method frame treats
// every code alike: the run ends as aborted. A plain value, thrown by value
// and caught by reference.
#include "framework/foundation/FailureCause.h"

#include <cstdint>
#include <string>
#include <utility>

// A method's command that could not be exchanged: why, and the road its
// words are told on (a command that only reads says nothing of what became
// of it).
struct CommandFailure {
    Failure why;
    FailureRoad road = FailureRoad::Method;
    // The words of what a way back to the device's own control that failed
    // may have left (a loop current still fixed); empty: nothing to add.
    std::wstring notGivenBack = {};
};

class CBuiltInAbortException {
public:
    static constexpr std::int32_t kWrongProtocol = 1;
    static constexpr std::int32_t kMaskHit = 2;
    static constexpr std::int32_t kRetriesExceeded = 3;
    // The command could not be exchanged: the device may or may not have run it.
    static constexpr std::int32_t kExecutionFailed = 5;

    CBuiltInAbortException(std::wstring message, std::int32_t code, CommandFailure failure = {})
        : m_code(code), m_message(std::move(message)), m_failure(std::move(failure)) {}
    virtual ~CBuiltInAbortException() = default;

    std::int32_t GetCode() const { return m_code; }
    const std::wstring& GetMessage() const { return m_message; }
    // Why the command failed: not exchanged, or answered with a failure; None for any other end.
    const CommandFailure& GetFailure() const { return m_failure; }

private:
    std::int32_t m_code;
    std::wstring m_message;
    CommandFailure m_failure;
};
