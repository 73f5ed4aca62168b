#pragma once
// Why work with the device failed, and the name each cause has in a write's
// outcome (WriteFailed, 552): the one list the DTM and its user interfaces
// share. It sits here, below both, as the notification codes do: the DTM's
// table of what each cause means (framework/foundation/FailureCause.h) and
// the online control's texts of each both name their causes from it.
// Thread: any; values only.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

enum class FailureCause {
    None,
    Cancelled,         // taken off the queue by a cancel
    Released,          // the release of the communication came before anything was sent
    ConnectionLost,    // no connection to send on
    NoCommunication,   // no communication to connect through: none given by the frame, or released
    DeviceNotChecked,  // the device on the connection is not confirmed
    FrameRefused,      // the frame's request call failed or was refused: nothing went out
    ValuesNotRead,     // what the device holds for the other values a write carries could not be read
    NoAnswer,          // sent, and no answer came in time (the DTM's or the frame's time-out)
    ConnectionAborted, // sent, and the connection ended before its answer came
    ReleasedOnItsWay,  // sent, and the release of the communication ended the wait for its answer
    AnswerLost,        // sent, and the answer was lost on its way back
    IncompleteReply,   // a write's reply lacks the value the device set
    ReplyCut,          // a read's reply lacks some of the values it carries
    Refused,           // the device refused it with a code its command does not list
    // The device refused it with a code its command lists: the response
    // code's notification describes it, the reason is its description.
    RefusedByListedCode,
    Failed, // any other failure
};

struct FailureCauseName {
    FailureCause cause;
    const wchar_t* name;
};

// Both refusals are the device's: one name.
inline constexpr FailureCauseName kFailureCauseNames[] = {
    {FailureCause::None, L""},
    {FailureCause::Cancelled, L"cancelled"},
    {FailureCause::Released, L"released"},
    {FailureCause::ConnectionLost, L"connectionLost"},
    {FailureCause::NoCommunication, L"noCommunication"},
    {FailureCause::DeviceNotChecked, L"deviceNotChecked"},
    {FailureCause::FrameRefused, L"frameRefused"},
    {FailureCause::ValuesNotRead, L"valuesNotRead"},
    {FailureCause::NoAnswer, L"noAnswer"},
    {FailureCause::ConnectionAborted, L"connectionAborted"},
    {FailureCause::ReleasedOnItsWay, L"releasedOnItsWay"},
    {FailureCause::AnswerLost, L"answerLost"},
    {FailureCause::IncompleteReply, L"incomplete"},
    {FailureCause::ReplyCut, L"replyCut"},
    {FailureCause::Refused, L"refused"},
    {FailureCause::RefusedByListedCode, L"refused"},
    {FailureCause::Failed, L"failed"},
};

// The cause's name; "failed" for one the list lacks.
constexpr const wchar_t* NameOf(FailureCause cause) {
    const auto* found = std::ranges::find(kFailureCauseNames, cause, &FailureCauseName::cause);
    return found != std::end(kFailureCauseNames) ? found->name : L"failed";
}

// The cause of the name, the first the list gives it; none for a name it lacks.
inline std::optional<FailureCause> CauseNamed(std::wstring_view name) {
    if (name.empty())
        return std::nullopt;
    const auto* found = std::ranges::find_if(kFailureCauseNames,
                                             [&](const FailureCauseName& row) { return row.name == name; });
    if (found == std::end(kFailureCauseNames))
        return std::nullopt;
    return found->cause;
}
